#pragma once

#include <QString>

// Every table of an SQLite file with its schema and rows, as text: two files with the same
// content give the same text whatever their bytes (a copy made by the backup API differs from
// its source in the header). Empty when the file does not open as a database.
QString databaseContent(const QString& path);
