/*
 * Builds a ReportSource from literal columns and rows: titles and cells go into a shared grid,
 * widths and alignments into lists in the same column order.
 */
#pragma once

#include "print/ReportBuilder.h"

// A report source from its columns (title, width, alignment) and rows of texts.
struct SampleColumn {
    QString title;
    int width = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};

inline ReportSource reportSource(const QVector<SampleColumn>& columns, const QVector<QStringList>& rows) {
    auto grid = std::make_shared<PrintSourceGrid>();
    ReportSource source;
    for (const SampleColumn& column : columns) {
        grid->titles << column.title;
        source.widths << column.width;
        source.alignments << column.alignment;
    }
    for (const QStringList& row : rows) {
        // Short rows are padded with empty cells and extra cells dropped, keeping the grid
        // rectangular.
        for (qsizetype c = 0; c < columns.size(); ++c)
            grid->append(c < row.size() ? row[c] : QString());
    }
    source.grid = std::move(grid);
    return source;
}
