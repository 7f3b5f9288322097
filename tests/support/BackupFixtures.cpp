/*
 * Prepares database files for backup tests: one function fills the journal with predictable rows,
 * the other ruins a page directly in the file, past SQLite.
 */
#include "support/BackupFixtures.h"

#include "storage/Database.h"

#include <QFile>

bool addJournalRows(Database& db, qint64 ledger, int count, const QString& label) {
    Transaction transaction(db);
    if (!transaction.active())
        return false;
    for (int i = 0; i < count; ++i) {
        // The cached statement is bound anew for each row. Minute and second come from i: 125
        // gives 08:02:05, and the times repeat after 3600 rows.
        Query insert = db.cachedQuery(QStringLiteral("INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) "
                                                     "VALUES (?, ?, ?, 0, '现金', ?, ?, '小王')"),
                                      {QStringLiteral("2024-06-01 08:%1:%2")
                                           .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                           .arg(i % 60, 2, 10, QLatin1Char('0')),
                                       QStringLiteral("类别%1").arg(i % 30), double(i % 1000) + 0.5,
                                       label + QStringLiteral("的第%1行").arg(i), ledger});
        // An INSERT returns no row, so success is read from ok().
        insert.next();
        if (!insert.ok())
            return false;
    }
    return transaction.commit();
}

bool damagePage(const QString& path, int page) {
    QFile file(path);
    // Page 3 starts at byte 8192; 64 bytes are overwritten there and 512 more from byte 10240.
    constexpr qint64 kPage = 4096;
    if (!file.open(QIODevice::ReadWrite) || file.size() < page * kPage)
        return false;
    // The page header's type byte and cell pointers: 0xFF is no page type.
    return file.seek((page - 1) * kPage) && file.write(QByteArray(64, '\xFF')) == 64 &&
           file.seek((page - 1) * kPage + 2048) && file.write(QByteArray(512, '\x5A')) == 512;
}
