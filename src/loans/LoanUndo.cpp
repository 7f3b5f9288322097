/*
 * Takes one recorded loan change back and words the texts that go with it. Each function visits
 * the LoanChange variant with one lambda per alternative, so a new kind of change does not compile
 * until it is handled here. undoLoanChange picks the store or the bin for the work and returns an
 * UndoResult. Its counts feed loanUndoneText, its outcome loanUndoRefusal.
 */
#include "loans/LoanUndo.h"

#include "recycle/RecycleBin.h"
#include "recycle/UndoHistory.h"
#include "storage/Database.h"

namespace {

// The name of the other party as stored before the edit.
QString loanName(const StoredLoan& loan) {
    // Index 0 is the name, as StoredLoan keeps its columns in a fixed order that starts with it.
    return loan.values.text(0);
}

} // namespace

UndoResult undoLoanChange(Database& db, qint64 ledgerId, const LoanChange& change) {
    LoanStore store(db, ledgerId);
    return std::visit(Visitor{
                          [&](const LoansAdded& added) {
                              UndoResult result;
                              result.outcome = store.takeBackInsert(added.time, added.loans, added.ids, &result.moved);
                              return result;
                          },
                          [&](const LoanEdited& edited) {
                              UndoResult result;
                              // after is what must still be stored, before is what is written
                              // back; swapped, the check would compare with the wrong state. An
                              // edit touches no bin entry, so moved and restored keep their
                              // defaults.
                              result.outcome = store.takeBackUpdate(edited.before, edited.after);
                              return result;
                          },
                          [&](const LoanDeleted& deleted) {
                              // The deleted loan lives in the bin, so the bin restores it and the
                              // store is not used.
                              const RecycleBin::Result restored = RecycleBin(db, ledgerId).restoreBatch(deleted.batch);
                              UndoResult result;
                              result.outcome = restored.outcome;
                              result.restored = restored.counts;
                              return result;
                          },
                      },
                      change);
}

QString loanChangeText(const LoanChange& change) {
    return std::visit(
        Visitor{
            [](const LoansAdded& added) { return QStringLiteral("添加的 %1 笔借款").arg(added.ids.size()); },
            [](const LoanEdited& edited) {
                return QStringLiteral("对[%1]这笔借款的修改").arg(loanName(edited.before));
            },
            [](const LoanDeleted& deleted) { return QStringLiteral("删除[%1]的借款").arg(deleted.name); },
        },
        change);
}

QString loanUndoneText(const LoanChange& change, const UndoResult& result) {
    return std::visit(
        Visitor{
            [&](const LoansAdded&) {
                // The counts are those of the bin entry the undo made, as LoansAdded knows nothing
                // of repayments.
                return QStringLiteral("已撤销添加借款：%1已移到回收站")
                    .arg(binContentText(0, result.moved.count, result.moved.repayments));
            },
            [](const LoanEdited& edited) {
                return QStringLiteral("已撤销修改借款：[%1]的借款已恢复为修改前的内容").arg(loanName(edited.before));
            },
            [&](const LoanDeleted& deleted) {
                QString text = QStringLiteral("已撤销删除借款：[%1]的借款已恢复").arg(deleted.name);
                // Above 0 when an old id was taken meanwhile, so that the loan came back under
                // another one.
                if (result.restored.newIds > 0)
                    text += QStringLiteral("，原编号已被占用，使用了新编号");
                return text;
            },
        },
        change);
}

QString loanUndoRefusal(const LoanChange& change, ChangeOutcome outcome) {
    // Outcomes that read the same for every kind of change return here; Changed leaves the switch,
    // as its reason depends on the kind.
    switch (outcome) {
    case ChangeOutcome::Done:
        return {};
    case ChangeOutcome::LedgerGone:
        return QStringLiteral("当前账本已不存在，无法撤销。");
    case ChangeOutcome::Busy:
        return QStringLiteral("撤销失败，") + kDatabaseBusyText;
    case ChangeOutcome::Failed:
        return QStringLiteral("撤销失败，借款信息没有改动，请检查数据库是否可写。");
    case ChangeOutcome::Changed:
        break;
    }
    return std::visit(
        Visitor{
            [](const LoansAdded&) {
                return QStringLiteral(
                    "无法撤销这次添加：添加的借款之后又被修改、还款或删除了，为免覆盖之后的改动，没有撤销。");
            },
            [](const LoanEdited&) {
                return QStringLiteral(
                    "无法撤销这次修改：这笔借款之后又被修改、还款或删除了，为免覆盖之后的改动，没有撤销。");
            },
            [](const LoanDeleted&) {
                return QStringLiteral("无法撤销这次删除：这笔借款已在回收站中被还原或彻底删除了。");
            },
        },
        change);
}
