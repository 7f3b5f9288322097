/*
 * Takes back one recorded journal change and words the messages around it. The kind of change held
 * in the variant picks the store that does the work, and that store's outcome and counts come back
 * in an UndoResult. After Done, journalUndoneText turns the counts into a status text; for the
 * other outcomes journalUndoRefusal gives the reason. journalChangeText needs only the change
 * itself, so it can be used before anything is undone.
 */
#include "journal/JournalUndo.h"

#include "recycle/RecycleBin.h"
#include "recycle/UndoHistory.h"
#include "storage/Database.h"

namespace {

// Time and category of an edited record as they were: which record the texts speak of.
QString recordName(const StoredRecord& record) {
    // Without a category the time stands alone, so no blank is left at its end.
    const QString category = record.values.text(1);
    return category.isEmpty() ? record.values.text(0) : record.values.text(0) + QLatin1Char(' ') + category;
}

} // namespace

UndoResult undoJournalChange(Database& db, qint64 ledgerId, const JournalChange& change) {
    RecordStore store(db, ledgerId);
    // Each kind of change needs its own branch here and in the visits below, and all branches of
    // one visit must return the same type.
    return std::visit(Visitor{
                          [&](const RecordsAdded& added) {
                              UndoResult result;
                              // The store writes its counts straight into result.moved, which
                              // journalUndoneText reads later.
                              result.outcome =
                                  store.takeBackInsert(added.addtime, added.rows, added.ids, &result.moved);
                              return result;
                          },
                          [&](const RecordEdited& edited) {
                              UndoResult result;
                              // The record must still match after; before holds the values it gets
                              // back.
                              result.outcome = store.takeBackUpdate(edited.before, edited.after);
                              return result;
                          },
                          [&](const RecordsDeleted& deleted) {
                              // The bin has its own result type. Its counts go into restored,
                              // because moved is for records that go the other way, into the bin.
                              const RecycleBin::Result restored = RecycleBin(db, ledgerId).restoreBatch(deleted.batch);
                              UndoResult result;
                              result.outcome = restored.outcome;
                              result.restored = restored.counts;
                              return result;
                          },
                          [&](const RecordsImported& imported) {
                              UndoResult result;
                              // Imported records are taken back by the import store, but are
                              // reported through moved just like added ones.
                              result.outcome = ImportStore(db, ledgerId).takeBack(imported.records, &result.moved);
                              return result;
                          },
                      },
                      change);
}

QString journalChangeText(const JournalChange& change) {
    return std::visit(
        Visitor{
            [](const RecordsAdded& added) { return QStringLiteral("添加的 %1 个记录").arg(added.count); },
            [](const RecordEdited& edited) {
                // Named by the values before the edit, so the tip and the later status text speak
                // of the record in the same way.
                return QStringLiteral("对记录（%1）的修改").arg(recordName(edited.before));
            },
            [](const RecordsDeleted& deleted) { return QStringLiteral("删除的 %1 个记录").arg(deleted.batch.count); },
            [](const RecordsImported& imported) {
                return QStringLiteral("导入的 %1 个记录").arg(imported.records.count);
            },
        },
        change);
}

QString journalUndoneText(const JournalChange& change, const UndoResult& result) {
    return std::visit(
        Visitor{
            [&](const RecordsAdded&) {
                // Shows how many records the undo moved, not the count noted when they were added.
                return QStringLiteral("已撤销添加收支：%1 个记录已移到回收站").arg(result.moved.count);
            },
            [](const RecordEdited& edited) {
                return QStringLiteral("已撤销修改收支：记录（%1）已恢复为修改前的内容").arg(recordName(edited.before));
            },
            [&](const RecordsDeleted&) {
                QString text = QStringLiteral("已撤销删除记录：%1 个记录已恢复").arg(result.restored.records);
                // The extra clause appears only when some records could not get their old ids
                // back: with 3 restored and 1 renumbered, both numbers are shown.
                if (result.restored.newIds > 0)
                    text +=
                        QStringLiteral("，其中 %1 个的原编号已被新记录占用，使用了新编号").arg(result.restored.newIds);
                return text;
            },
            [&](const RecordsImported&) {
                return QStringLiteral("已撤销导入账目：%1 个记录已移到回收站").arg(result.moved.count);
            },
        },
        change);
}

// Gone, busy and failed read the same for every kind of change, so they are answered before the
// change is looked at.
QString journalUndoRefusal(const JournalChange& change, ChangeOutcome outcome) {
    switch (outcome) {
    // Nothing was refused, so the text is empty.
    case ChangeOutcome::Done:
        return {};
    case ChangeOutcome::LedgerGone:
        return QStringLiteral("当前账本已不存在，无法撤销。");
    case ChangeOutcome::Busy:
        return QStringLiteral("撤销失败，") + kDatabaseBusyText;
    case ChangeOutcome::Failed:
        return QStringLiteral("撤销失败，记录没有改动，请检查数据库是否可写。");
    // Leaves the switch because this wording depends on the kind of change.
    case ChangeOutcome::Changed:
        break;
    }
    return std::visit(Visitor{
                          [](const RecordsAdded&) {
                              return QStringLiteral(
                                  "无法撤销这次添加：添加的记录之后又被修改或删除了，为免覆盖之后的改动，没有撤销。");
                          },
                          [](const RecordEdited&) {
                              return QStringLiteral(
                                  "无法撤销这次修改：这个记录之后又被修改或删除了，为免覆盖之后的改动，没有撤销。");
                          },
                          [](const RecordsDeleted&) {
                              // A deletion is refused over its entries in the bin; the other three
                              // kinds are refused over later changes to the records themselves.
                              return QStringLiteral("无法撤销这次删除：删除的记录已在回收站中被还原或彻底删除了。");
                          },
                          [](const RecordsImported&) {
                              return QStringLiteral(
                                  "无法撤销这次导入：导入的记录之后又被修改或删除了，为免覆盖之后的改动，没有撤销。");
                          },
                      },
                      change);
}
