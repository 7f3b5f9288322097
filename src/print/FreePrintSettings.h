#pragma once

#include <QString>
#include <QVector>

// The options of free print as print.ini keeps them (section "高级表格打印"), and what they mean
// for the sheet. Texts stay as typed; the numbers are read from them when the sheet is built.
struct FreePrintOptions {
    QString title = QStringLiteral("高级表格自由打印");
    QString font = QStringLiteral("黑体,22");
    int paperIndex = 1;       // 0 … 7: A3, A4, A5, B4, B5, 四开, 十六开, 三十二开
    int orientationIndex = 1; // 0 portrait, 1 landscape
    QString rowsPerPage;      // empty: by the paper's height
    QString rowHeight = QStringLiteral("100");
    int lineStyle = 1; // 1 … 4
    QString textSize;  // empty: the template's 40
    bool saveSettings = false;
    bool selectAll = false;
    QString columnFlags; // "1,0,1": one flag per column, empty when never saved

    bool operator==(const FreePrintOptions& o) const = default;
};

namespace FreePrintSettings {

inline const QString kSection = QStringLiteral("高级表格打印");
inline const QString kTitle = QStringLiteral("标题");
inline const QString kFont = QStringLiteral("字体");
inline const QString kPaper = QStringLiteral("纸型");
inline const QString kOrientation = QStringLiteral("打印方向");
inline const QString kRowsPerPage = QStringLiteral("行数");
inline const QString kRowHeight = QStringLiteral("行高");
inline const QString kLineStyle = QStringLiteral("线型");
inline const QString kTextSize = QStringLiteral("字体大小");
inline const QString kSaveSettings = QStringLiteral("保存配置");
inline const QString kSelectAll = QStringLiteral("全选");
inline const QString kColumns = QStringLiteral("打印字段");

inline const QString kTrue = QStringLiteral("真");
inline const QString kFalse = QStringLiteral("假");

// Every key, with the defaults for missing ones; a missing or unreadable file gives the defaults.
// Paper and orientation outside their lists fall back to A4 and landscape.
FreePrintOptions read(const QString& path);
// Every key ("保存配置" checked); false when the file could not be written.
bool writeAll(const QString& path, const FreePrintOptions& options);
// Only "保存配置" = "假"; the other keys stay as they are.
bool writeSaveOff(const QString& path);

// Which of count columns are checked by saved flags: all, unless there is one flag per column,
// then those whose flag is not "0".
QVector<bool> checkedColumns(const QString& flags, int count);
// "1,0,1" for the checked columns.
QString columnFlags(const QVector<bool>& checked);

} // namespace FreePrintSettings
