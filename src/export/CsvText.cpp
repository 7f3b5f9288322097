/*
 * Builds CSV lines as GBK bytes. cleanCsvField() cleans into a QString, while appendCsvField() has
 * GbkTable clean as it encodes, so the two sets of replacements must stay the same.
 */
#include "export/CsvText.h"

#include "export/GbkTable.h"

QString cleanCsvField(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u',':
            out.append(QChar(u'，'));
            break;
        case u'\t':
        case u'\r':
        case u'\n':
        case u'"':
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

void appendCsvField(QByteArray& out, QStringView text) {
    GbkTable::append(out, text, true);
}

void appendCsvLine(QByteArray& out, const QStringList& fields, bool clean) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // The comma precedes every field but the first; an empty list gives just the line end.
        if (i > 0)
            out.append(',');
        if (clean)
            appendCsvField(out, fields.at(i));
        else
            GbkTable::append(out, fields.at(i));
    }
    out.append("\r\n", 2);
}
