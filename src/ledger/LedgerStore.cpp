#include "ledger/LedgerStore.h"

#include "storage/Database.h"
#include "storage/Gbk.h"
#include "storage/PasswordDigest.h"

#include <QRandomGenerator>

namespace {

bool lengthWithin(const QString& text, int maxBytes) {
    const int length = Gbk::byteLength(text);
    return length >= 1 && length <= maxBytes;
}

} // namespace

QStringList LedgerStore::ledgerNames() {
    QStringList names;
    Query q = m_db.query(QStringLiteral("SELECT name FROM admin_zvrk ORDER BY name"));
    while (q.next())
        names.append(q.text(0));
    return names;
}

std::optional<qint64> LedgerStore::signIn(const QString& name, const QString& digest) {
    Query q = m_db.query(QStringLiteral("SELECT id FROM admin_zvrk WHERE name = ? AND pass = ?"), {name, digest});
    if (!q.next())
        return std::nullopt;
    return q.integer(0);
}

AddLedgerResult LedgerStore::addLedger(const NewLedgerForm& form) {
    if (m_db.exists(QStringLiteral("SELECT id FROM admin_zvrk WHERE name = ?"), {form.name}))
        return AddLedgerResult::NameExists;
    const bool inserted = m_db.exec(QStringLiteral("INSERT INTO admin_zvrk (name, pass, wt, da) VALUES (?, ?, ?, ?)"),
                                    {form.name, passwordDigest(form.confirmation), form.question, form.answer});
    return inserted ? AddLedgerResult::Added : AddLedgerResult::Failed;
}

RecoveryResult LedgerStore::recoverPassword(const QString& name, const QString& question, const QString& answer) {
    RecoveryResult result;
    if (!m_db.exists(QStringLiteral("SELECT id FROM admin_zvrk WHERE name = ? AND wt = ? AND da = ?"),
                     {name, question, answer}))
        return result;
    const QString password = newRandomPassword();
    if (!m_db.exec(QStringLiteral("UPDATE admin_zvrk SET pass = ? WHERE name = ?"), {passwordDigest(password), name})) {
        result.status = RecoveryResult::Status::Failed;
        return result;
    }
    result.status = RecoveryResult::Status::Updated;
    result.password = password;
    return result;
}

QString LedgerStore::validate(NewLedgerForm& form) {
    form.name = withoutSpaces(form.name);
    form.password = withoutSpaces(form.password);
    form.answer = withoutSpaces(form.answer);
    if (!lengthWithin(form.name, kMaxNameBytes))
        return QStringLiteral("账户名长度要求1到20个字符！");
    if (!lengthWithin(form.password, kMaxPasswordBytes))
        return QStringLiteral("密码的长度要求1到16个字符！");
    if (form.confirmation != form.password)
        return QStringLiteral("两次输入的密码不一样！");
    if (!lengthWithin(form.question, kMaxSecurityBytes))
        return QStringLiteral("密保问题的长度要求1到30个字符！");
    if (!lengthWithin(form.answer, kMaxSecurityBytes))
        return QStringLiteral("密保答案的长度要求1到30个字符！");
    return {};
}

QString LedgerStore::withoutSpaces(const QString& text) {
    QString result = text;
    result.remove(QLatin1Char(' '));
    result.remove(QChar(0x3000));
    return result;
}

QString LedgerStore::newRandomPassword() {
    const int digits = int(QRandomGenerator::system()->bounded(1000));
    return QStringLiteral("orvinta") + QStringLiteral("%1").arg(digits, 3, 10, QLatin1Char('0'));
}

QStringList LedgerStore::suggestedQuestions() {
    return {QStringLiteral("Orvinta记账本的作者是谁"), QStringLiteral("Orvinta记账本的官网是多少"),
            QStringLiteral("我的出生地是哪里"), QStringLiteral("我最喜欢听的歌")};
}
