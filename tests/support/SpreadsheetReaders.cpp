#include "support/SpreadsheetReaders.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Debian's own python3 carries python3-xlrd; a python3 earlier on PATH may not.
QString python() {
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo::exists(debian) ? debian : QStringLiteral("python3");
}

const char kXlrdScript[] = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
rows = [[str(sheet.cell_value(r, c)) for c in range(sheet.row_len(r))] for r in range(sheet.nrows)]
print(json.dumps({'rows': rows}))
)";

const char kXlsxScript[] = R"(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
M = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    sst = ET.fromstring(z.read('xl/sharedStrings.xml'))
    shared = [''.join(t.text or '' for t in si.iter(M + 't')) for si in sst.findall(M + 'si')]
styles = ET.fromstring(z.read('xl/styles.xml'))
fonts = styles.find(M + 'fonts').findall(M + 'font')
xfs = styles.find(M + 'cellXfs').findall(M + 'xf')
def bold(s):
    return fonts[int(xfs[s].get('fontId', '0'))].find(M + 'b') is not None
def column(ref):
    n = 0
    for ch in re.match('[A-Z]+', ref).group(0):
        n = n * 26 + ord(ch) - 64
    return n - 1
rows, title_bold = [], []
for row in sheet.find(M + 'sheetData').findall(M + 'row'):
    r = int(row.get('r')) - 1
    while len(rows) <= r:
        rows.append([])
    for c in row.findall(M + 'c'):
        i, t = column(c.get('r')), c.get('t')
        if t == 'inlineStr':
            v = ''.join(x.text or '' for x in c.iter(M + 't'))
        elif t == 's':
            v = shared[int(c.find(M + 'v').text)]
        else:
            v = c.find(M + 'v').text if c.find(M + 'v') is not None else ''
        # Control characters travel as _xHHHH_, which spreadsheet programs turn back.
        v = re.sub('_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), v)
        while len(rows[r]) <= i:
            rows[r].append('')
        rows[r][i] = v
        if r == 0:
            title_bold.append(bold(int(c.get('s', '0'))))
widths = []
cols = sheet.find(M + 'cols')
for col in (cols.findall(M + 'col') if cols is not None else []):
    for i in range(int(col.get('min')), int(col.get('max')) + 1):
        while len(widths) < i:
            widths.append(0.0)
        widths[i - 1] = float(col.get('width'))
print(json.dumps({'rows': rows, 'titleBold': bool(title_bold) and all(title_bold), 'widths': widths}))
)";

SheetContents run(const char* script, const QString& path) {
    SheetContents contents;
    QProcess process;
    process.start(python(), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        contents.error = QString::fromUtf8(process.readAllStandardError());
        return contents;
    }
    const QJsonObject object = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    for (const QJsonValue& row : object.value(QStringLiteral("rows")).toArray()) {
        QStringList texts;
        for (const QJsonValue& cell : row.toArray())
            texts.append(cell.toString());
        contents.rows.append(texts);
    }
    contents.titleRowBold = object.value(QStringLiteral("titleBold")).toBool();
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
