#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// CSV as the program writes it: GBK, fields joined by ",", never quoted, CR LF after every line.
// A cell is cleaned so that it can hold no separator, quote or line break: "," becomes the
// full-width "，"; TAB, CR, LF and '"' are dropped. Titles are written as they stand.
QString cleanCsvField(QStringView text);
// Appends the field's GBK bytes, cleaned.
void appendCsvField(QByteArray& out, QStringView text);
// Appends one line (GBK, CR LF); clean: false for the title line.
void appendCsvLine(QByteArray& out, const QStringList& fields, bool clean);
