#pragma once

#include "export/ExportTable.h"
#include "journal/JournalRowStore.h"

#include <QList>
#include <QString>
#include <QStringList>

// The journal list as an export reads it, without its id column. Made on the user-interface
// thread from a copy of the list's rows, which shares their memory instead of copying texts; the
// list must not change its rows in place while a worker reads them (the main window is busy and
// holds back its post-load pass).
class JournalTable : public ExportTable {
public:
    // titles and widths by list column, the id column first; timeMode as the list shows times.
    JournalTable(const JournalRowStore& rows, const QStringList& titles, const QList<int>& widths,
                 const QString& timeMode);

    qint64 rowCount() const override { return m_rows.size(); }
    // Numbers, amounts and standard times as values: a million rows need no text for them.
    // Category, account and handler keyed by their index among the distinct texts, remarks as
    // their UTF-8 bytes; edited rows as the list shows them.
    void cell(qint64 row, int column, ExportCell& out) const override;
    void readAhead(qint64 row) const override;

private:
    JournalRowStore m_rows;
    QString m_timeMode;
    // Standard times shown as date and time, or as the date alone; Text: with the weekday.
    ExportCell::Type m_timeType;
};
