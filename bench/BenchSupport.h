#pragma once

// What both benchmarks share: a throw-away installation and a journal of realistic records.

#include "storage/AppState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>

class Database;
class JournalModel;

namespace bench {

extern const char* const kCategories[];
extern const int kCategoryCount;
extern const char* const kAccounts[];
extern const int kAccountCount;
extern const char* const kHandlers[];
extern const int kHandlerCount;
extern const char16_t kRemarkChars[];
extern const int kRemarkCharCount;
// A word that one remark in twenty holds, for the field search.
extern const QString kSearchWord;

double seconds(const QElapsedTimer& t);

// Resident memory of the process: heap and the large blocks mapped outside it.
size_t residentBytes();

// A remark of 0 to maxLength characters.
QString randomRemark(QRandomGenerator& rng, int maxLength);

// Appends count records of the ledger: times over ten years, ~30 categories, ~10 accounts,
// handlers (one in ten NULL), remarks of 0-40 characters. The caller holds the transaction.
void fillJournal(Database& db, qint64 ledger, int count, QRandomGenerator& rng);

// A prepared installation over a temporary run directory.
struct Installation {
    QTemporaryDir dir;
    AppState state;
    bool ok = false;

    Installation();
    qint64 addLedger(const QString& name);
};

// The opening of a benchmark: the offscreen platform unless another is set, the
// application, the record count of the first argument (default a million, at least 1000) and a
// prepared installation (check installation.ok).
struct Run {
    Run(int& argc, char** argv);

    QApplication app;
    const int records;
    Installation installation;
};

// The journal every benchmark reads: the run's record count in the ledger "家庭账本", made the
// signed-in one, and a tenth of that in "第二账本", from a fixed seed in one transaction.
void fillTwoLedgers(Run& run);

// Fills model as the main window does after a load of every record of the ledger.
void loadWholeJournal(AppState& state, JournalModel& model);

} // namespace bench
