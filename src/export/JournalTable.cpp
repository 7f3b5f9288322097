#include "export/JournalTable.h"

JournalTable::JournalTable(const JournalRowStore& rows, const QStringList& titles, const QList<int>& widths,
                           const QString& timeMode)
    : m_rows(rows), m_titles(titles), m_widths(widths), m_timeMode(timeMode) {}
