#pragma once

#include <QByteArray>
#include <QStringView>

// Gbk::encode for long exports: the same bytes, from a table of every character's code built once
// (the first call takes a few milliseconds), then one look-up per character. Safe on any thread.
namespace GbkTable {
void append(QByteArray& out, QStringView text);
QByteArray encode(QStringView text);
} // namespace GbkTable
