/*
 * Converts the print options to and from the texts of one ini section, and the column checks to
 * and from a comma-separated flag text. read() replaces unusable indexes and line styles, so that
 * the window can select its entries with them directly. The column flags pass through read() and
 * writeAll() as plain text, because only checkedColumns(), which is given the number of columns,
 * can tell whether they fit.
 */
#include "print/FreePrintSettings.h"

#include "storage/IniFile.h"
#include "storage/Settings.h"

#include <QStringList>

namespace FreePrintSettings {

namespace {

// Equals the number of entries in the window's paper list and must change with it, since an
// accepted index is selected there unchecked.
constexpr int kPaperCount = 8;

// Accepts 0 to count - 1: with 8 papers "7" is kept, while "8" gives the fallback.
int listIndex(const QString& text, int count, int fallback) {
    const int value = Settings::readInteger(text);
    return value >= 0 && value < count ? value : fallback;
}

} // namespace

FreePrintOptions read(const QString& path) {
    const IniFile ini(path);
    const FreePrintOptions defaults;
    FreePrintOptions o;
    o.title = ini.value(kSection, kTitle, defaults.title);
    o.font = ini.value(kSection, kFont, defaults.font);
    o.paperIndex = listIndex(ini.value(kSection, kPaper, QStringLiteral(" 1")), kPaperCount, defaults.paperIndex);
    o.orientationIndex =
        listIndex(ini.value(kSection, kOrientation, QStringLiteral("1")), 2, defaults.orientationIndex);
    o.rowsPerPage = ini.value(kSection, kRowsPerPage);
    o.rowHeight = ini.value(kSection, kRowHeight, defaults.rowHeight);
    // Trimmed because writeAll() stores style 1 with a leading space. The comparison is between
    // texts, so whatever is not exactly "2", "3" or "4" ends as style 1.
    const QString style = ini.value(kSection, kLineStyle, QStringLiteral("1")).trimmed();
    o.lineStyle = 1;
    for (int n = 2; n <= 4; ++n) {
        if (style == QString::number(n))
            o.lineStyle = n;
    }
    o.textSize = ini.value(kSection, kTextSize);
    o.saveSettings = ini.value(kSection, kSaveSettings, kFalse) == kTrue;
    o.selectAll = ini.value(kSection, kSelectAll, kFalse) == kTrue;
    o.columnFlags = ini.value(kSection, kColumns);
    return o;
}

bool writeAll(const QString& path, const FreePrintOptions& o) {
    IniFile ini(path);
    // Typed texts are trimmed on the way out, so options read back can differ from those written
    // by their outer spaces.
    const QList<QPair<QString, QString>> values = {
        {kTitle, o.title.trimmed()},
        {kFont, o.font.trimmed()},
        {kPaper, QString::number(o.paperIndex)},
        {kOrientation, QString::number(o.orientationIndex)},
        {kRowsPerPage, o.rowsPerPage.trimmed()},
        {kRowHeight, o.rowHeight.trimmed()},
        {kLineStyle, o.lineStyle == 1 ? QStringLiteral(" 1") : QString::number(o.lineStyle)},
        {kTextSize, o.textSize.trimmed()},
        {kSaveSettings, o.saveSettings ? kTrue : kFalse},
        {kSelectAll, o.selectAll ? kTrue : kFalse},
        {kColumns, o.columnFlags},
    };
    // setValue() stands left of &&, so the remaining keys are still attempted after one has
    // failed, and a single failure makes the result false.
    bool ok = true;
    for (const auto& [key, value] : values)
        ok = ini.setValue(kSection, key, value) && ok;
    return ok;
}

bool writeSaveOff(const QString& path) {
    return IniFile::write(path, kSection, kSaveSettings, kFalse);
}

QVector<bool> checkedColumns(const QString& flags, int count) {
    QVector<bool> checked(count, true);
    if (flags.isEmpty())
        return checked;
    const QStringList parts = flags.split(QLatin1Char(','));
    // Flags belong to columns by position. "1,0" for three columns cannot be assigned, so all
    // three stay checked; "1,0,1" unchecks the second.
    if (parts.size() != count)
        return checked;
    for (int i = 0; i < count; ++i)
        checked[i] = parts.at(i) != QStringLiteral("0");
    return checked;
}

// No columns give an empty text, which checkedColumns() treats like flags never saved.
QString columnFlags(const QVector<bool>& checked) {
    QStringList parts;
    for (bool on : checked)
        parts.append(on ? QStringLiteral("1") : QStringLiteral("0"));
    return parts.join(QLatin1Char(','));
}

} // namespace FreePrintSettings
