#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class Database;

// What the "添加账户" tab asks for. validate() cleans some fields in place.
struct NewLedgerForm {
    QString name;
    QString password;
    QString confirmation;
    QString question;
    QString answer;
};

enum class AddLedgerResult { Added, NameExists, Failed };

struct RecoveryResult {
    enum class Status { NoMatch, Updated, Failed };
    Status status = Status::NoMatch;
    QString password; // the new password when Updated
};

// The ledgers of admin_zvrk, before anybody is signed in: listing, sign-in check, creation and
// password recovery. Safe to use from a worker thread over a connection of its own.
class LedgerStore {
public:
    // Longest name, password, and question or answer, in GBK bytes.
    static constexpr int kMaxNameBytes = 20;
    static constexpr int kMaxPasswordBytes = 16;
    static constexpr int kMaxSecurityBytes = 30;

    explicit LedgerStore(Database& db) : m_db(db) {}

    // All ledger names, ordered by name.
    QStringList ledgerNames();
    // Id of the ledger with this name and password digest; none when there is no such ledger.
    std::optional<qint64> signIn(const QString& name, const QString& digest);
    // Refuses a name that exists (exact, case-sensitive); stores the digest of the confirmation.
    AddLedgerResult addLedger(const NewLedgerForm& form);
    // Name, question and answer must match exactly; then every ledger of that name gets a new
    // random password.
    RecoveryResult recoverPassword(const QString& name, const QString& question, const QString& answer);

    // Removes the spaces from name, password and answer, then checks the fields in the order the
    // user sees them. The message of the first failing check, or empty when all pass.
    static QString validate(NewLedgerForm& form);
    // The text without half-width and full-width (U+3000) spaces.
    static QString withoutSpaces(const QString& text);
    // "orvinta" followed by three random digits.
    static QString newRandomPassword();
    // The security questions offered for choice; the owner may type another.
    static QStringList suggestedQuestions();

private:
    Database& m_db;
};
