// Feeds seeded random and mutated inputs to the four readers of outside text: the INI reader, the
// choice-list reader, the password unscrambler and the amount evaluator. Ends without a crash, a
// hang (no input over 10 ms of the thread's processor time, measured twice) or, when built with
// -DORVINTA_SANITIZE=ON, a sanitizer report.
// Prints per reader the inputs fed, the slowest input and what came back.
//
//     fuzz_inputs [inputs per reader] [seed]     (default 1000000, seed 20240305)
//
// Exit status 1 when an input took longer than 10 ms; the first few such inputs are printed.

#include "expr/AmountExpression.h"
#include "ledger/PasswordScrambler.h"
#include "storage/AppState.h"
#include "storage/ChoiceList.h"
#include "storage/Gbk.h"
#include "storage/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr qint64 kSlowNanoseconds = 10'000'000;

// Pieces that reach the readers' special paths: brackets, signs, functions, exponents, huge
// numbers, section and key syntax, quotes, line ends, GBK lead bytes, the scrambler's alphabet.
const std::vector<QByteArray>& dictionary() {
    static const std::vector<QByteArray> words = [] {
        std::vector<QByteArray> w = {"(",
                                     ")",
                                     "((",
                                     "))",
                                     "+",
                                     "-",
                                     "*",
                                     "/",
                                     "^",
                                     "*-",
                                     "/-",
                                     "^-",
                                     "--",
                                     ".",
                                     "..",
                                     "0.",
                                     "1e308",
                                     "1e-320",
                                     "sin(",
                                     "cos(",
                                     "tg(",
                                     "ctg(",
                                     "\\",
                                     ",",
                                     "元",
                                     "0",
                                     "9",
                                     "00000000000000000001",
                                     QByteArray(400, '9'),
                                     QByteArray(60, '('),
                                     QByteArray(60, ')'),
                                     "[",
                                     "]",
                                     "[设置]",
                                     "[set]",
                                     "=",
                                     "==",
                                     "\"",
                                     "\"\"",
                                     " ",
                                     "\t",
                                     "\r\n",
                                     "\r",
                                     "\n",
                                     "\r\r\n",
                                     ";",
                                     "m6=是",
                                     "表格行数=50",
                                     "key=\"value\"",
                                     QByteArray("\x81"),
                                     QByteArray("\xFE"),
                                     QByteArray("\xB0\xA1"),
                                     QByteArray("\xFF\xFF"),
                                     QByteArray(1, '\0'),
                                     QByteArray(10300, 'v'),
                                     "Sm",
                                     "v2",
                                     "q\x80",
                                     "Smv2Vf3u9ZGLEYrcQeKy1AJo4bXBWCHdtgnlUNhTOR7zk5ji6sPpw80DMxaIFq"};
        return w;
    }();
    return words;
}

QByteArray randomBytes(QRandomGenerator& rng, int maxLength) {
    QByteArray bytes(rng.bounded(maxLength + 1), Qt::Uninitialized);
    for (char& c : bytes) {
        // Mostly printable ASCII, some GBK lead/trail bytes and control bytes.
        const quint32 kind = rng.bounded(10);
        c = char(kind < 6 ? 0x20 + rng.bounded(0x5F) : kind < 9 ? 0x80 + rng.bounded(0x80) : rng.bounded(0x20));
    }
    return bytes;
}

// One to eight changes of a seed: overwrite, insert, delete, duplicate, or splice in a word.
QByteArray mutate(QRandomGenerator& rng, QByteArray input) {
    const int changes = 1 + int(rng.bounded(8));
    for (int i = 0; i < changes; ++i) {
        const qsizetype at = input.isEmpty() ? 0 : qsizetype(rng.bounded(quint32(input.size() + 1)));
        switch (rng.bounded(5)) {
        case 0:
            if (at < input.size())
                input[at] = char(rng.bounded(256));
            break;
        case 1:
            input.insert(at, char(rng.bounded(256)));
            break;
        case 2:
            input.remove(at, rng.bounded(8));
            break;
        case 3:
            input.insert(at, input.mid(at, rng.bounded(16)));
            break;
        default:
            input.insert(at, dictionary()[rng.bounded(quint32(dictionary().size()))]);
            break;
        }
    }
    // Keeps the inputs small enough for a million of them; the long dictionary words still get in.
    if (input.size() > 16384)
        input.truncate(16384);
    return input;
}

struct Target {
    const char* name;
    std::vector<QByteArray> seeds;
    int maxRandomLength;
    // Feeds one input; returns true when it gave a non-empty result, for the counts.
    std::function<bool(const QByteArray&)> feed;

    qint64 inputs = 0;
    qint64 nonEmpty = 0;
    qint64 slow = 0;
    qint64 slowestNs = 0;
    qint64 remeasured = 0;
};

// The thread's own processor time: what other programs take of the machine does not count.
qint64 threadNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool timed(Target& target, const QByteArray& input, qint64* ns) {
    const qint64 start = threadNanoseconds();
    const bool nonEmpty = target.feed(input);
    *ns = threadNanoseconds() - start;
    return nonEmpty;
}

QString printable(const QByteArray& input) {
    QString text = Gbk::decode(input.left(80));
    for (QChar& c : text)
        if (c.unicode() < 0x20)
            c = QLatin1Char('.');
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 count = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1'000'000;
    const quint32 seed = argc > 2 ? QByteArray(argv[2]).toUInt() : 20240305u;
    if (count <= 0) {
        std::fprintf(stderr, "usage: fuzz_inputs [inputs per reader] [seed]\n");
        return 2;
    }

    // Files go to memory where it is there: two million small writes.
    QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/fuzz_inputs-XXXXXX") : QString());
    if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("data"))) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    AppState state;
    state.setRunDir(dir.path());
    const QString iniPath = state.dataDir + QStringLiteral("set.ini");
    const QString listPath = ChoiceList::filePath(state, ChoiceList::kRemarks);
    auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };

    std::vector<Target> targets;
    targets.push_back(
        {"INI reader",
         {"[设置]\r\n表格行数=50\r\n关闭方式=a\r\nm6=是\r\n", "[set]\r\n key = \"quoted\" \r\n[other]\r\nk=\r\n",
          "\xEF\xBB\xBF[设置]\r\n备份位置=D:\\备份\\\r\n", "[[]]\r\n=\r\n==\r\n[设置\r\nx"},
         512,
         [&](const QByteArray& input) {
             if (!writeFile(iniPath, input))
                 return false;
             IniFile ini(iniPath);
             // A key and section taken from the input reach the matching paths too.
             const QString word = Gbk::decode(input.left(input.indexOf('=') < 0 ? 8 : input.indexOf('=')));
             ini.contains(word, word);
             const bool known = !ini.value(QStringLiteral("设置"), QStringLiteral("表格行数")).isEmpty();
             const bool quoted = !ini.value(QStringLiteral("set"), QStringLiteral("key")).isEmpty();
             const bool own = !ini.value(word, word).isEmpty();
             return known || quoted || own;
         }});
    targets.push_back({"choice-list reader",
                       {"工资\r\n奖金\r\n\r\n餐饮\r\n", "  现金 \t\r\n\r\n\r\n银行卡\r\n银行卡\r\n　微信　",
                        "a\rb\nc\r\n\r\nd", "\xB0\xA1\r\n\x81\r\n\xFF"},
                       512,
                       [&](const QByteArray& input) {
                           if (!writeFile(listPath, input))
                               return false;
                           const QStringList items = readChoiceList(state, ChoiceList::kRemarks);
                           // What the list editor does with the same text on saving.
                           const QString cleaned = ChoiceList::secondCleaning(
                               ChoiceList::firstCleaning(ChoiceList::readText(state, ChoiceList::kRemarks)));
                           return !items.isEmpty() || !cleaned.isEmpty();
                       }});
    targets.push_back({"password unscrambler",
                       {scramblePassword(QStringLiteral("123456")).toLatin1(),
                        scramblePassword(QStringLiteral("密码Abc")).toLatin1(), "Smv2Vf3u9Z", "S", "??"},
                       128,
                       [](const QByteArray& input) { return !unscramblePassword(Gbk::decode(input)).isEmpty(); }});
    targets.push_back({"amount evaluator",
                       {"12.5*3+4", "(120-15)/3", "2*sin(30)", "1+-2*-3", "1+2*-3*-4", "-3^2", "2^3^2", "1/3*3",
                        "ctg(45)+tg(30)-cos(60)", "1+(1-3)*(2-5)", "12元", "1,000", "5/0.00000011", "((2))"},
                       64,
                       [](const QByteArray& input) { return !EvaluateAmount(Gbk::decode(input)).isEmpty(); }});

    int printedSlow = 0;
    bool anySlow = false;
    QElapsedTimer total;
    total.start();
    for (Target& target : targets) {
        QRandomGenerator rng(seed);
        for (qint64 i = 0; i < count; ++i) {
            // Half of the inputs are mutated seeds, half random bytes.
            const QByteArray input = (i % 2 == 0) ? mutate(rng, target.seeds[rng.bounded(quint32(target.seeds.size()))])
                                                  : randomBytes(rng, target.maxRandomLength);
            qint64 ns = 0;
            const bool nonEmpty = timed(target, input, &ns);
            ++target.inputs;
            target.nonEmpty += nonEmpty ? 1 : 0;
            // The machine may have been busy elsewhere (or the sanitizer's allocator at work): only an
            // input that is slow twice counts, and the slowest is the time of the second run.
            if (ns > kSlowNanoseconds) {
                ++target.remeasured;
                timed(target, input, &ns);
            }
            target.slowestNs = std::max(target.slowestNs, ns);
            if (ns > kSlowNanoseconds) {
                ++target.slow;
                anySlow = true;
                if (printedSlow++ < 10)
                    std::printf("  !! %s: %.1f ms for input %lld «%s»\n", target.name, double(ns) / 1e6,
                                static_cast<long long>(i), qPrintable(printable(input)));
            }
        }
        std::printf("%s: %lld inputs, %lld with a result, %lld over 10 ms, slowest %.3f ms (%lld over 10 ms only on "
                    "their first run)\n",
                    target.name, static_cast<long long>(target.inputs), static_cast<long long>(target.nonEmpty),
                    static_cast<long long>(target.slow), double(target.slowestNs) / 1e6,
                    static_cast<long long>(target.remeasured - target.slow));
        std::fflush(stdout);
    }
    std::printf("all readers: %lld inputs in %.1f s, seed %u\n", static_cast<long long>(count * qint64(targets.size())),
                double(total.elapsed()) / 1000.0, seed);
    return anySlow ? 1 : 0;
}
