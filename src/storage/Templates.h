#pragma once

#include <QString>

// The two empty databases the program carries; written only where no file exists yet.
// Returns true when the file exists afterwards (written now or already there).
bool writeMainTemplate(const QString& path);
bool writeLogTemplate(const QString& path);
