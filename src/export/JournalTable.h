#pragma once

#include "export/ExportTable.h"
#include "journal/JournalRowStore.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// The journal list as an export reads it, without its id column. Made on the user-interface
// thread from a copy of the list's rows, which shares their memory instead of copying texts; the
// list must not change its rows in place while a worker reads them (the main window is busy).
class JournalTable : public ExportTable {
public:
    // titles and widths by list column, the id column first; timeMode as the list shows times.
    JournalTable(const JournalRowStore& rows, const QStringList& titles, const QList<int>& widths,
                 const QString& timeMode);

    int columnCount() const override { return int(m_titles.size()) - 1; }
    QString title(int column) const override { return m_titles.value(column + 1); }
    int width(int column) const override { return m_widths.value(column + 1); }
    qint64 rowCount() const override { return m_rows.size(); }
    QString cell(qint64 row, int column) const override { return m_rows.text(int(row), column + 1, m_timeMode); }
    // Numbers and standard times are written as ASCII, each distinct text is encoded once and
    // remarks go from UTF-8 to GBK directly: a million rows are mostly repeats.
    std::unique_ptr<Encoder> encoder() const override;

private:
    friend class JournalEncoder;

    JournalRowStore m_rows;
    QStringList m_titles;
    QList<int> m_widths;
    QString m_timeMode;
    // Standard times show as "yyyy-MM-dd HH:mm:ss" (19) or as the date alone (10); 0: in another form.
    int m_timeLength;
};
