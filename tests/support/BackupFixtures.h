#pragma once

#include <QString>

class Database;

// Adds count journal records of the ledger in one transaction; the remarks carry the label, so
// that two fills give different content. False when the transaction failed.
bool addJournalRows(Database& db, qint64 ledger, int count, const QString& label);
// Overwrites the middle of the page (1-based, 4096 bytes) with bytes no b-tree page holds, as a
// failing disk or a stray write leaves it; false when the file has no such page.
bool damagePage(const QString& path, int page);
