#pragma once

#include <QByteArray>
#include <QByteArrayView>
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
// The most bytes a text given as UTF-8 can take: each of its bytes gives at most two, malformed or not.
inline qsizetype maxBytesOfUtf8(QByteArrayView utf8) {
    return utf8.size() * 2;
}
// put() of QString::fromUtf8(utf8), without making the QString for well-formed text; reads only
// the given bytes. Room: maxBytesOfUtf8.
char* putUtf8(char* p, QByteArrayView utf8, bool csv);
QByteArray encode(QStringView text);
} // namespace GbkTable
