/*
 * Keeps one record of report settings in a small SQLite file and refuses to touch a file with a
 * different layout. Reading, writing and deleting first compare the table's columns with kFields,
 * which also serves to create the table. A new file is built under another name and renamed into
 * place; later writes update the first row. Texts are cut to their GBK width on the way in and on
 * the way out.
 */
#include "print/ReportSettingsStore.h"

#include "storage/Database.h"
#include "storage/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString kTable = QStringLiteral("dy");

// Both strings go into CREATE TABLE as they are, and the name is also what hasOurTable() compares:
// renaming or moving an entry makes existing files count as foreign.
struct Field {
    const char* name;
    const char* type;
};

// The record's fields, in their stored order.
constexpr Field kFields[] = {
    {"标题", "TEXT(40)"},      {"单位", "TEXT(40)"},      {"制表人", "TEXT(20)"},    {"备注", "TEXT(200)"},
    {"页号位置", "INTEGER"},   {"纸张", "INTEGER"},       {"字体大小", "TEXT(10)"},  {"每页行数", "TEXT(10)"},
    {"增加序号", "BOOLEAN"},   {"线条类别", "INTEGER"},   {"纸张方向", "INTEGER"},   {"合计及统计", "INTEGER"},
    {"默认色", "BOOLEAN"},     {"自配色", "BOOLEAN"},     {"自定义行", "BOOLEAN"},   {"自定义列", "BOOLEAN"},
    {"行标", "INTEGER"},       {"奇行", "INTEGER"},       {"偶行", "INTEGER"},       {"列标", "INTEGER"},
    {"奇列", "INTEGER"},       {"偶列", "INTEGER"},
};

// The fields the settings window writes, in this order in every update.
const QStringList kWritten = {
    QStringLiteral("标题"),     QStringLiteral("备注"),     QStringLiteral("页号位置"), QStringLiteral("纸张"),
    QStringLiteral("字体大小"), QStringLiteral("每页行数"), QStringLiteral("增加序号"), QStringLiteral("纸张方向"),
    QStringLiteral("默认色"),   QStringLiteral("自配色"),   QStringLiteral("自定义行"), QStringLiteral("自定义列"),
    QStringLiteral("行标"),     QStringLiteral("奇行"),     QStringLiteral("偶行"),     QStringLiteral("列标"),
    QStringLiteral("奇列"),     QStringLiteral("偶列"),
};

// The values are matched to kWritten by position alone, so a field added or moved in one must
// change in the other. Texts are cut here because SQLite does not enforce the width in TEXT(40).
QVariantList writtenValues(const ReportSettingsRecord& r) {
    using S = ReportSettingsStore;
    return {S::cutToBytes(r.title, 40),
            S::cutToBytes(r.remark, 200),
            r.pageNumberPosition,
            r.paper,
            S::cutToBytes(r.fontSize, 10),
            S::cutToBytes(r.rowsPerPage, 10),
            int(r.serial),
            r.orientation,
            int(r.defaultColour),
            int(r.ownColours),
            int(r.customRows),
            int(r.customColumns),
            r.rowHeaderColour,
            r.oddRowColour,
            r.evenRowColour,
            r.columnHeaderColour,
            r.oddColumnColour,
            r.evenColumnColour};
}

// Walks the table's columns beside kFields and wants the same names in the same order, no more and
// no fewer; types are not compared. A file without the table yields no rows, so i stays 0 and the
// answer is false. ok() tells a finished list from a query that broke off.
bool hasOurTable(Database& db) {
    Query info = db.query(QStringLiteral("PRAGMA table_info(") + kTable + u')');
    int i = 0;
    while (info.next()) {
        if (i >= int(std::size(kFields)) || info.text("name") != QString::fromUtf8(kFields[i].name))
            return false;
        ++i;
    }
    return info.ok() && i == int(std::size(kFields));
}

// Leaves one row of defaults behind, '' for texts and 0 for the rest, so that an UPDATE finds a
// row. db goes out of scope on return, before write() renames the file.
bool createFile(const QString& path) {
    Database db;
    if (!db.openOrCreate(path))
        return false;
    QStringList columns;
    for (const Field& f : kFields) {
        const bool text = QByteArray(f.type).startsWith("TEXT");
        columns << QStringLiteral("%1 %2 NOT NULL DEFAULT %3")
                       .arg(QString::fromUtf8(f.name), QString::fromLatin1(f.type),
                            text ? QStringLiteral("''") : QStringLiteral("0"));
    }
    return db.exec(QStringLiteral("CREATE TABLE ") + kTable + u'(' + columns.join(u',') + u')') &&
           db.exec(QStringLiteral("INSERT INTO ") + kTable + QStringLiteral(" DEFAULT VALUES"));
}

} // namespace

QString ReportSettingsStore::pathIn(const QString& runDir) {
    return QDir(runDir).filePath(kFileName);
}

// A directory at the path does not count here, though QFileInfo::exists() is true for it; read()
// therefore calls it Unreadable and not Missing.
bool ReportSettingsStore::exists() const {
    return QFileInfo(m_path).isFile();
}

bool ReportSettingsStore::isOurs() const {
    if (!exists())
        return false;
    Database db;
    return db.open(m_path) && hasOurTable(db);
}

ReportSettingsStore::ReadResult ReportSettingsStore::read() const {
    ReadResult result;
    if (!QFileInfo::exists(m_path))
        return result;
    Database db;
    if (!exists() || !db.open(m_path) || !hasOurTable(db)) {
        result.status = Status::Unreadable;
        return result;
    }
    Query q = db.query(QStringLiteral("SELECT * FROM ") + kTable + QStringLiteral(" ORDER BY rowid LIMIT 1"));
    if (!q.next()) {
        // No row without an error means an empty table, which counts as Missing; a failed query
        // means the file cannot be used.
        result.status = q.ok() ? Status::Missing : Status::Unreadable;
        return result;
    }
    ReportSettingsRecord& r = result.record;
    // Cut again on reading, since the stored text may be longer than the field's declared width.
    r.title = cutToBytes(q.text("标题"), 40);
    r.unit = cutToBytes(q.text("单位"), 40);
    r.maker = cutToBytes(q.text("制表人"), 20);
    r.remark = cutToBytes(q.text("备注"), 200);
    r.pageNumberPosition = int(q.integer("页号位置"));
    r.paper = int(q.integer("纸张"));
    r.fontSize = cutToBytes(q.text("字体大小"), 10);
    r.rowsPerPage = cutToBytes(q.text("每页行数"), 10);
    r.serial = q.integer("增加序号") != 0;
    r.lineStyle = int(q.integer("线条类别"));
    r.orientation = int(q.integer("纸张方向"));
    r.totals = int(q.integer("合计及统计"));
    r.defaultColour = q.integer("默认色") != 0;
    r.ownColours = q.integer("自配色") != 0;
    r.customRows = q.integer("自定义行") != 0;
    r.customColumns = q.integer("自定义列") != 0;
    r.rowHeaderColour = int(q.integer("行标"));
    r.oddRowColour = int(q.integer("奇行"));
    r.evenRowColour = int(q.integer("偶行"));
    r.columnHeaderColour = int(q.integer("列标"));
    r.oddColumnColour = int(q.integer("奇列"));
    r.evenColumnColour = int(q.integer("偶列"));
    result.status = Status::Ok;
    return result;
}

bool ReportSettingsStore::write(const ReportSettingsRecord& record) const {
    if (!QFileInfo::exists(m_path)) {
        // Built aside and moved in whole, so that a failed creation leaves no half file.
        const QString building = m_path + QStringLiteral(".new");
        // A leftover from an interrupted creation would already hold the table and make CREATE
        // TABLE fail.
        QFile::remove(building);
        // QFile::rename() does not overwrite, so a file that has appeared at the path in the
        // meantime stays and the write fails.
        if (!createFile(building) || !QFile::rename(building, m_path)) {
            QFile::remove(building);
            return false;
        }
    }
    Database db;
    if (!exists() || !db.open(m_path) || !hasOurTable(db))
        return false;
    // UPDATE changes existing rows only, so an emptied table first gets a row of defaults.
    if (!db.exists(QStringLiteral("SELECT 1 FROM ") + kTable) &&
        !db.exec(QStringLiteral("INSERT INTO ") + kTable + QStringLiteral(" DEFAULT VALUES")))
        return false;
    QStringList assignments;
    for (const QString& name : kWritten)
        assignments << name + QStringLiteral(" = ?");
    // Addresses the row with the lowest rowid, the same one read() takes. Fields not named in the
    // statement keep their stored values.
    const QString sql = QStringLiteral("UPDATE ") + kTable + QStringLiteral(" SET ") + assignments.join(u',') +
                        QStringLiteral(" WHERE rowid = (SELECT min(rowid) FROM ") + kTable + u')';
    return db.run(sql, writtenValues(record)).rows == 1;
}

bool ReportSettingsStore::remove() const {
    if (!QFileInfo::exists(m_path))
        return true;
    return isOurs() && QFile::remove(m_path);
}

QString ReportSettingsStore::moveAside() const {
    if (!exists() || isOurs())
        return {};
    QString aside = m_path + QStringLiteral(".bak");
    // exists() is false for a link whose target is gone, so links are tested separately and their
    // names skipped too. The names tried are .bak, .bak2, .bak3 and so on.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = m_path + QStringLiteral(".bak") + QString::number(n);
    return QFile::rename(m_path, aside) ? aside : QString();
}

// Adds up characters until the next one would pass the limit. With 10 bytes "12345六七八" becomes
// "12345六七": five digits and two characters make 9, and the third would make 11.
QString ReportSettingsStore::cutToBytes(const QString& text, int maxBytes) {
    if (Gbk::byteLength(text) <= maxBytes)
        return text;
    int bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is measured and kept as one character, so the cut cannot fall between
        // its halves.
        const qsizetype length = text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const int characterBytes = Gbk::byteLength(text.mid(end, length));
        if (bytes + characterBytes > maxBytes)
            break;
        bytes += characterBytes;
        end += length;
    }
    return text.left(end);
}
