#pragma once

#include "loans/LoanStore.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The register's header-click sort, in memory. Keys are whole values: amounts and numbers as
// numbers, the loan date as a day, texts by their GBK bytes. Texts that start with a Chinese
// character come first, then empty texts, then texts that start with an ASCII character.
// Equal keys keep their current order.

// The new order of the rows: entry i is the index of the row that goes to place i.
QVector<int> loanSortOrder(const QVector<LoanRow>& rows, int column, bool ascending);

// Byte string whose unsigned order is the order above.
QByteArray gbkSortKey(const QString& text);

// The text of a register cell, as the list shows it.
QString loanCellText(const LoanRow& row, int column);

// The day of a loan time as the register shows it: yyyy-MM-dd, or the stored text up to its first
// blank when it is not a time of the standard form.
QString loanDateText(const QString& time);
