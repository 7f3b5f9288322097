#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a column of a table to import holds.
enum class ImportField : quint8 {
    None,
    Time,
    Income,    // an income amount
    Expense,   // an expense amount
    Amount,    // one amount: signed, or read with the 收/支 column
    Direction, // 收/支: "收入", "支出", anything else neither
    Category,
    Account,
    Handler,
    Remark, // several remark columns are joined with a blank
    Number  // a bill's transaction number, for finding bills imported before
};

// How the columns of a table become records: by column, plus fixed texts for what no column holds.
struct ImportMapping {
    QString layoutName;     // the recognised layout; empty for a table the user mapped
    QList<ImportField> columns; // by column of the table
    QString fixedCategory, fixedAccount, fixedHandler;
    bool bill = false; // rows of a payment bill: 收/支 decides, and "neither" rows are not imported

    bool has(ImportField field) const { return columns.contains(field); }
    // Whether the mapping can give a record its time and its amounts.
    bool isComplete() const;
};

namespace ImportLayout {
// The header row's cells as compared: trimmed, without the sort mark (" ↑", " ↓") of our lists.
QString headerKey(const QString& cell);
// The layout whose header this row is, mapped to its columns; layoutName empty when none is.
ImportMapping recognise(const QStringList& header);
// Names of the layouts, for the window.
QStringList layoutNames();
} // namespace ImportLayout
