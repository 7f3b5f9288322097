#pragma once

#include <QByteArray>
#include <QStringView>

// Gbk::encode for long exports: the same bytes, from a table of every character's code built once
// (the first call takes a few milliseconds), then one look-up per character. Safe on any thread.
namespace GbkTable {
// The most bytes a text can take (a character takes at most two, "，" for "," included).
inline qsizetype maxBytes(QStringView text) {
    return text.size() * 2;
}
// Writes the text's bytes from p on (maxBytes of room), returns their end. csv: cleaned on the
// way as a CSV field: "," becomes "，"; TAB, CR, LF and '"' go.
char* put(char* p, QStringView text, bool csv);
void append(QByteArray& out, QStringView text, bool csv = false);
QByteArray encode(QStringView text);
} // namespace GbkTable
