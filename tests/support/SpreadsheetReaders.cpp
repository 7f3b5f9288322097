/*
 * Hands a spreadsheet to a python3 child process and turns the JSON it prints into SheetContents.
 * Both readers share run(): the script goes in through -c, the path arrives as sys.argv[1], and
 * one JSON object comes back on standard output. The xlrd script prints rows alone, so after it
 * the XLSX fields hold what a missing JSON key converts to: false, empty text or an empty list.
 */
#include "support/SpreadsheetReaders.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Debian's own python3 carries python3-xlrd and python3-openpyxl; a python3 earlier on PATH may not.
QString python() {
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo::exists(debian) ? debian : QStringLiteral("python3");
}

// xlrd hands number cells over as floats, so a 7 in the file reads "7.0" here, while the XLSX
// script below gives "7".
const char kXlrdScript[] = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
rows = [[str(sheet.cell_value(r, c)) for c in range(sheet.row_len(r))] for r in range(sheet.nrows)]
print(json.dumps({'rows': rows}))
)";

// In Python a bool is also an int, so it is tested before the numbers and ends up as "s:True". The
// number 1234.5 with the format 0.00 gives "n:1234.5|0.00". Trailing empty cells are cut from both
// lists together, which keeps their indexes in step. Empty title cells do not count in the bold
// check. One column entry may span several columns, and gaps are filled with 0.0: a width set on
// column 3 alone gives two zeros before it.
const char kXlsxScript[] = R"(
import datetime, json, re, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
rows, typed, title_bold = [], [], []
for row in sheet.iter_rows():
    texts, types = [], []
    for cell in row:
        v = cell.value
        if v is None:
            texts.append('')
            types.append('')
            continue
        if isinstance(v, datetime.datetime):
            text, kind = v.strftime('%Y-%m-%d %H:%M:%S'), 'd'
        elif isinstance(v, bool) or not isinstance(v, (int, float)):
            text, kind = str(v), 's'
        else:
            text, kind = (str(int(v)) if float(v).is_integer() else repr(float(v))), 'n'
        # Control characters travel as _xHHHH_, which spreadsheet programs turn back.
        text = re.sub('_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), text)
        texts.append(text)
        fmt = '' if cell.number_format == 'General' else '|' + cell.number_format
        types.append(kind + ':' + text + fmt)
        if cell.row == 1:
            title_bold.append(bool(cell.font and cell.font.b))
    while texts and texts[-1] == '':
        texts.pop()
        types.pop()
    rows.append(texts)
    typed.append(types)
widths = []
for letter, dim in sheet.column_dimensions.items():
    for i in range(dim.min, dim.max + 1):
        while len(widths) < i:
            widths.append(0.0)
        widths[i - 1] = float(dim.width or 0)
print(json.dumps({'rows': rows, 'typed': typed, 'titleBold': bool(title_bold) and all(title_bold),
                  'frozen': sheet.freeze_panes or '', 'autofilter': sheet.auto_filter.ref or '',
                  'widths': widths}))
)";

SheetContents run(const char* script, const QString& path) {
    SheetContents contents;
    QProcess process;
    process.start(python(), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    // A process that never started also makes waitForFinished() return false. If the two minutes
    // run out, the QProcess destructor kills the child on return. A Python exception ends with a
    // non-zero exit code, and its traceback becomes the error text.
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        contents.error = QString::fromUtf8(process.readAllStandardError());
        return contents;
    }
    // json.dumps() escapes everything outside ASCII, so Chinese cell texts do not depend on the
    // output encoding of the child.
    const QJsonObject object = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    for (const QJsonValue& row : object.value(QStringLiteral("rows")).toArray()) {
        QStringList texts;
        for (const QJsonValue& cell : row.toArray())
            texts.append(cell.toString());
        contents.rows.append(texts);
    }
    for (const QJsonValue& row : object.value(QStringLiteral("typed")).toArray()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells.append(cell.toString());
        contents.typed.append(cells);
    }
    contents.titleRowBold = object.value(QStringLiteral("titleBold")).toBool();
    contents.frozenAt = object.value(QStringLiteral("frozen")).toString();
    contents.autofilter = object.value(QStringLiteral("autofilter")).toString();
    for (const QJsonValue& width : object.value(QStringLiteral("widths")).toArray())
        contents.widths.append(width.toDouble());
    contents.ok = true;
    return contents;
}

} // namespace

SheetContents readXlsWithXlrd(const QString& path) {
    return run(kXlrdScript, path);
}

SheetContents readXlsx(const QString& path) {
    return run(kXlsxScript, path);
}
