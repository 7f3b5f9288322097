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
inline qsizetype maxUtf8Bytes(qsizetype utf8Bytes) {
    return utf8Bytes * 2;
}
// Writes the text's bytes from p on (maxBytes of room), returns their end.
char* put(char* p, QStringView text, bool csv);
// The same for UTF-8 bytes (maxUtf8Bytes of room); nullptr where appendUtf8 gives false.
char* putUtf8(char* p, const char* utf8, qsizetype bytes, bool csv);
// The same, reading up to kUtf8Padding bytes past the text (they must be readable), which is
// faster for texts that end in Chinese characters.
inline constexpr qsizetype kUtf8Padding = 8;
char* putPaddedUtf8(char* p, const char* utf8, qsizetype bytes, bool csv);

// csv: cleaned on the way as a CSV field (CsvText.h): "," becomes "，", TAB, CR, LF and '"' go.
void append(QByteArray& out, QStringView text, bool csv = false);
QByteArray encode(QStringView text);
// The same bytes as append(out, QString::fromUtf8(utf8, bytes), csv), without the QString.
// False, out unchanged, when the bytes are not plain well-formed UTF-8 (or hold a byte order mark):
// the caller then takes the QString way, which decides how such bytes read.
bool appendUtf8(QByteArray& out, const char* utf8, qsizetype bytes, bool csv);
} // namespace GbkTable
