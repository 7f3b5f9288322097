/*
 * Builds the data that the benchmarks measure against: a temporary installation, ledgers filled
 * with pseudo-random records, and a journal model loaded from them. A Run sets up the application
 * and then the installation; fillTwoLedgers adds the ledgers and drives fillJournal, which writes
 * through a bare SQLite statement. loadWholeJournal then reads the ledger that state.ledgerId
 * names, so that id has to be set first. One generator is passed through all the random draws, so
 * adding, dropping or reordering a draw changes every record after it.
 */
#include "BenchSupport.h"

#include "journal/JournalFilter.h"
#include "journal/JournalLoader.h"
#include "journal/JournalModel.h"
#include "journal/JournalPeriods.h"
#include "journal/JournalQuery.h"
#include "journal/JournalSort.h"
#include <QEventLoop>

#include "app/Startup.h"
#include "storage/Database.h"
#include "storage/EngineAccess.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <unistd.h>

namespace {

// Runs before the application is made, which reads the platform once.
int& offscreenByDefault(int& argc) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps the reference to argc, so the caller's own variable is handed on, not a
    // copy.
    return argc;
}

} // namespace

namespace bench {

const char* const kCategories[] = {"餐饮",   "交通", "购物",     "工资", "奖金",     "房租",     "水电费", "通讯费",
                                   "医疗",   "教育", "娱乐",     "旅游", "服装",     "日用品",   "零食",   "水果",
                                   "蔬菜",   "肉类", "人情往来", "红包", "理财收益", "兼职收入", "保险",   "汽车加油",
                                   "停车费", "宠物", "运动健身", "书籍", "数码产品", "家居维修"};
const char* const kAccounts[] = {"现金",   "工商银行卡", "建设银行卡", "支付宝", "微信钱包",
                                 "信用卡", "招商银行卡", "公交卡",     "饭卡",   "储蓄罐"};
const char* const kHandlers[] = {"张三", "李四", "王五", "赵六", "本人"};
const char16_t kRemarkChars[] =
    u"今天和同事一起去吃午餐晚饭早点买菜超市商场网购快递打车地铁公交加油朋友聚会生日礼物孩子学费"
    u"老人看病药店水费电费燃气物业话费宽带电影门票健身房会员书店咖啡奶茶水果零食";

const int kCategoryCount = int(std::size(kCategories));
const int kAccountCount = int(std::size(kAccounts));
const int kHandlerCount = int(std::size(kHandlers));
// Leaves out the terminating null, which a random index could otherwise pick.
const int kRemarkCharCount = int(std::size(kRemarkChars)) - 1;
const QString kSearchWord = QStringLiteral("午餐");

double seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

size_t residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field counts resident pages: 25000 pages of 4096 bytes give 102400000. An
    // unreadable file gives 0.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? size_t(fields[1].toULongLong()) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

QString randomRemark(QRandomGenerator& rng, int maxLength) {
    QString remark;
    // The upper bound of bounded() is exclusive, hence the + 1; a length of 0 gives an empty
    // remark.
    const int length = rng.bounded(maxLength + 1);
    for (int c = 0; c < length; ++c)
        remark += QChar(kRemarkChars[rng.bounded(kRemarkCharCount)]);
    return remark;
}

void fillJournal(Database& db, qint64 ledger, int count, QRandomGenerator& rng) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(EngineAccess::connection(db),
                       "INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?,?,?,?,?,?,?,?)", -1,
                       &stmt, nullptr);
    const QDateTime end = QDateTime::currentDateTime();
    // Ten years with two leap days. Times count back from the current clock, so the same seed
    // gives other dates on another day.
    const qint64 span = qint64(3652) * 86400;
    for (int i = 0; i < count; ++i) {
        const QDateTime t = end.addSecs(-qint64(rng.bounded(quint64(span))));
        const QByteArray time = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        const bool income = rng.bounded(10) < 3;
        // 1 to 49999 hundredths, so 0.01 to 499.99 and never zero.
        const double amount = double(rng.bounded(1, 50000)) / 100.0;
        QString remark = randomRemark(rng, 40);
        // The word comes on top of the random characters, so a remark of 40 grows to 42. Position
        // 0 is valid for an empty one.
        if (rng.bounded(20) == 0)
            remark.insert(rng.bounded(int(remark.size()) + 1), kSearchWord);
        const QByteArray remarkUtf8 = remark.toUtf8();
        // SQLite copies the text because the buffer dies with this iteration; the constant arrays
        // below outlive the statement and need no copy.
        sqlite3_bind_text(stmt, 1, time.constData(), int(time.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, kCategories[rng.bounded(kCategoryCount)], -1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, 3, income ? amount : 0.0);
        sqlite3_bind_double(stmt, 4, income ? 0.0 : amount);
        sqlite3_bind_text(stmt, 5, kAccounts[rng.bounded(kAccountCount)], -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 6, remarkUtf8.constData(), int(remarkUtf8.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 7, ledger);
        // A reset keeps the old bindings, so without an explicit NULL the row would inherit the
        // previous handler.
        if (rng.bounded(10) == 0)
            sqlite3_bind_null(stmt, 8);
        else
            sqlite3_bind_text(stmt, 8, kHandlers[rng.bounded(kHandlerCount)], -1, SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

Installation::Installation() {
    state.setRunDir(dir.path());
    // The data is prepared only if the temporary directory exists, and after the run directory is
    // set.
    ok = dir.isValid() && Startup::prepareData(state);
}

qint64 Installation::addLedger(const QString& name) {
    return state.mainDb.run(QStringLiteral("INSERT INTO admin_zvrk (name, pass) VALUES (?, '')"), {name}).id;
}

void fillTwoLedgers(Run& run) {
    AppState& state = run.installation.state;
    const qint64 other = run.installation.addLedger(QStringLiteral("第二账本"));
    state.ledgerId = run.installation.addLedger(QStringLiteral("家庭账本"));
    QElapsedTimer timer;
    timer.start();
    QRandomGenerator rng(20240601);
    {
        // One transaction spares a commit for each insert.
        Transaction t(state.mainDb);
        fillJournal(state.mainDb, state.ledgerId, run.records, rng);
        fillJournal(state.mainDb, other, run.records / 10, rng);
        t.commit();
    }
    std::printf("filled %d + %d records in %.1f s\n", run.records, run.records / 10, seconds(timer));
    std::fflush(stdout);
}

// Text that is not a number reads as 0 and so becomes 1000, as does 250.
Run::Run(int& argc, char** argv)
    : app(offscreenByDefault(argc), argv), records(argc > 1 ? std::max(1000, atoi(argv[1])) : 1000000) {}

void loadWholeJournal(AppState& state, JournalModel& model) {
    JournalFilter filter;
    filter.applyPeriod(periodSelection(JournalPeriod::All, QDateTime::currentDateTime()));
    JournalSort sort;
    model.setTitles(journalColumnTitles(sort));
    JournalLoader loader;
    QEventLoop loop;
    // Both connections are made before the start, so no batch or end signal is missed.
    QObject::connect(&loader, &JournalLoader::batchReady, &model,
                     [&](JournalBatch* batch) { model.appendBatch(*batch); });
    QObject::connect(&loader, &JournalLoader::finished, &loop, [&] { loop.quit(); });
    loader.start(state.mainDb, buildJournalStatement(filter, sort, state.ledgerId, false));
    // Blocks until the loader finishes, which also keeps the local loader alive while batches
    // arrive.
    loop.exec();
}

} // namespace bench
