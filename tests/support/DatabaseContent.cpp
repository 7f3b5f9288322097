/*
 * Turns a database file into one text, first the schema and then the rows of its tables, so that
 * two files can be compared by content whatever their page layout. Empty text means that opening
 * or reading failed.
 */
#include "support/DatabaseContent.h"

#include "storage/Database.h"

#include <QStringList>

QString databaseContent(const QString& path) {
    Database db;
    if (!db.openReadOnly(path))
        return {};
    QStringList text;
    QStringList tables;
    // The fixed order makes equal databases give equal text.
    Query schema = db.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
    while (schema.next()) {
        text << schema.text(0) + QLatin1Char(' ') + schema.text(1) + QLatin1Char(' ') + schema.text(2);
        if (schema.text(0) == QLatin1String("table"))
            tables << schema.text(1);
    }
    if (!schema.ok())
        return {};
    for (const QString& table : tables) {
        QString quoted = table;
        // Inside a quoted SQL name a double quote is written twice.
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        Query rows = db.query(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(quoted));
        while (rows.next()) {
            QString row = table;
            // NULL is spelled out to differ from empty text.
            for (int c = 0; c < rows.columnCount(); ++c)
                row += QLatin1Char('|') + (rows.isNull(c) ? QStringLiteral("NULL") : rows.text(c));
            text << row;
        }
        if (!rows.ok())
            return {};
    }
    return text.join(QLatin1Char('\n'));
}
