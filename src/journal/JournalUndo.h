#pragma once

#include "import/ImportStore.h"
#include "journal/RecordStore.h"
#include "recycle/RecycleBatch.h"

#include <QString>
#include <QVector>
#include <variant>

class Database;

// The changes of the journal that the main window can take back.

// A saved grid of new records: the rows as saved and the ids they got (0 for a row not stored).
struct RecordsAdded {
    QString addtime;
    QVector<RecordTexts> rows;
    QVector<qint64> ids;
    int count = 0; // records stored
};
// An edit of one record.
struct RecordEdited {
    StoredRecord before;
    StoredRecord after;
};
// A deletion: the entries it moved into the recycle bin.
struct RecordsDeleted {
    BinBatch batch;
};
// An import: the records it stored.
struct RecordsImported {
    ImportedRecords records;
};
using JournalChange = std::variant<RecordsAdded, RecordEdited, RecordsDeleted, RecordsImported>;

// Takes the change back, in one transaction, when its records are still as the change left them:
// new or imported records go into the recycle bin, an edit gets its earlier values back, deleted records come
// back from the bin. Anything else changes nothing.
UndoResult undoJournalChange(Database& db, qint64 ledgerId, const JournalChange& change);

// The change in a few words, for the undo entry's tip: "添加的 3 个记录".
QString journalChangeText(const JournalChange& change);
// Status bar part 0 after the change was taken back.
QString journalUndoneText(const JournalChange& change, const UndoResult& result);
// The message when it was not.
QString journalUndoRefusal(const JournalChange& change, ChangeOutcome outcome);
