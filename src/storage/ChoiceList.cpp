/*
 * Reads and writes word lists as whole GBK files and cleans their text in two passes. The first
 * pass works on raw characters, the second on whole items split at CR LF, so a text should go
 * through them in that order before it is written.
 */
#include "storage/ChoiceList.h"

#include "storage/AppState.h"
#include "storage/Gbk.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QChar(0x3000);
}

QString trimBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

namespace ChoiceList {

QString filePath(const AppState& state, const QString& name) {
    return state.dataDir + name + QStringLiteral(".qv");
}

QString readText(const AppState& state, const QString& name) {
    QFile file(filePath(state, name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Gbk::decode(file.readAll());
}

// Each round about halves a run of equal breaks, so ten rounds reduce up to 1024 to one: a run of
// 5 becomes 3, 2, then 1. Repeated CR LF pairs do not match and stay for the second cleaning.
QString firstCleaning(const QString& input) {
    QString text = input;
    text.remove(QLatin1Char('\t'));
    for (int i = 0; i < 10; ++i) {
        text.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
        text.replace(QStringLiteral("\r\r"), QStringLiteral("\r"));
    }
    return trimBlanks(text);
}

QString secondCleaning(const QString& input) {
    const QStringList pieces = input.split(kCrLf, Qt::SkipEmptyParts);
    QStringList kept;
    QSet<QString> seen; // a search through the kept items takes seconds once a list has 100,000 lines
    // Items are compared exactly, blanks included, and the first of equal ones keeps its place.
    for (const QString& piece : pieces) {
        if (seen.contains(piece))
            continue;
        seen.insert(piece);
        kept.append(piece);
    }
    return trimBlanks(kept.join(kCrLf));
}

// QSaveFile writes to a temporary file and replaces the list on commit, so an early return leaves
// the old content in place.
bool writeText(const AppState& state, const QString& name, const QString& text) {
    QSaveFile file(filePath(state, name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = Gbk::encode(text);
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace ChoiceList

QStringList readChoiceList(const AppState& state, const QString& name) {
    return ChoiceList::readText(state, name).split(kCrLf, Qt::SkipEmptyParts);
}
