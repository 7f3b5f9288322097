#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Other programs' readers of our exports, run as python3 child processes.

struct SheetContents {
    bool ok = false;
    QString error;             // the reader's complaint when not ok
    QList<QStringList> rows;   // texts by row; a row ends at its last cell
    // XLSX: per cell as the reader types it, "s:text", "n:1234.5", "n:7" (whole numbers without
    // a point) or "d:2024-02-29 23:59:59", followed by "|" and the number format unless it is
    // "General"; "" for an empty cell.
    QList<QStringList> typed;
    bool titleRowBold = false; // XLSX: every cell of the first row is bold
    QString frozenAt;          // XLSX: the top left cell below and right of frozen panes ("A2")
    QString autofilter;        // XLSX: the range of the autofilter ("A1:E3")
    QList<double> widths;      // XLSX: the widths of columns 1, 2, … as the file sets them (0: not set)
};

// python3-xlrd opening the XLS on its own, without being told the encoding.
SheetContents readXlsWithXlrd(const QString& path);
// python3-openpyxl reading the first worksheet of the XLSX.
SheetContents readXlsx(const QString& path);
