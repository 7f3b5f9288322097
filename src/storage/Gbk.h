#pragma once

#include <QByteArray>
#include <QString>

// GBK is the text form of every file the program shares with its Windows ancestors:
// INI files, choice lists, CSV, the restore instructions. Inside the program text is QString.
namespace Gbk {
// Characters outside GBK become "?" as the Windows ANSI conversion does.
QByteArray encode(const QString& text);
// Bytes that are not valid GBK decode to U+FFFD; never fails.
QString decode(const QByteArray& bytes);
// Length of the text in GBK bytes: a Chinese character counts 2.
int byteLength(const QString& text);
} // namespace Gbk
