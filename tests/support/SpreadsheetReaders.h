#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Other programs' readers of our exports, run as python3 child processes.

struct SheetContents {
    bool ok = false;
    QString error;             // the reader's complaint when not ok
    QList<QStringList> rows;   // texts by row; a row ends at its last cell
    bool titleRowBold = false; // XLSX: every cell of the first row is bold
    QList<double> widths;      // XLSX: the widths of columns 1, 2, … as the file sets them (0: not set)
};

// python3-xlrd opening the XLS on its own, without being told the encoding.
SheetContents readXlsWithXlrd(const QString& path);
// python3's zipfile and XML parser reading the first worksheet of the XLSX.
SheetContents readXlsx(const QString& path);
