#pragma once

#include <QByteArray>
#include <QString>

// Raw file contents for fixtures and checks.

// The whole file; empty when it is missing or unreadable.
QByteArray readFileBytes(const QString& path);
// Creates the parent folder, then replaces the file with the bytes; true when all were written.
bool writeFileBytes(const QString& path, const QByteArray& bytes);
