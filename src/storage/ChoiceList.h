#pragma once

#include <QString>
#include <QStringList>

struct AppState;

// The four user-edited word lists, one item per line in dataDir + name + ".qv" (GBK, CR LF).
namespace ChoiceList {

inline const QString kCategories = QStringLiteral("收支类别");
inline const QString kAccounts = QStringLiteral("收支账户");
inline const QString kHandlers = QStringLiteral("经手人");
inline const QString kRemarks = QStringLiteral("备注");

QString filePath(const AppState& state, const QString& name);
// The whole file as text; empty when missing.
QString readText(const AppState& state, const QString& name);
// First cleaning of the editor's save: tabs out, runs of equal line breaks collapsed,
// half- and full-width spaces trimmed off the whole text.
QString firstCleaning(const QString& text);
// Second cleaning: split at CR LF, drop empty and repeated items, join with CR LF, trim.
QString secondCleaning(const QString& text);
// Writes the text as GBK bytes, replacing the file; false when it could not be written.
bool writeText(const AppState& state, const QString& name, const QString& text);

} // namespace ChoiceList

// The non-empty lines of a list, in file order; a missing file is an empty list.
QStringList readChoiceList(const AppState& state, const QString& name);
