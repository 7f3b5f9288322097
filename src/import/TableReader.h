#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// Reads a table file to import, row by row, on a worker: CSV (UTF-8 with or without BOM, or
// GBK), XLSX (its first sheet) and XLS (the bare BIFF5 stream our export writes, or any other
// workbook). The format is told by the file's first bytes, not by its name.
namespace TableReader {

struct Progress {
    std::atomic<qint64> done{0};  // bytes read so far
    std::atomic<qint64> total{0}; // bytes in all; 0 until known
    std::atomic<bool> cancel{false};
};

// One row's cells in order; an empty cell stays an empty text. False stops the reading.
using RowSink = std::function<bool(const QStringList& cells)>;

struct Result {
    bool ok = false;
    bool cancelled = false;
    QString error; // for the user, when !ok && !cancelled
};

Result readFile(const QString& path, const RowSink& sink, Progress* progress = nullptr);
// A CSV held in memory (RFC 4180: quoted fields, doubled quotes, line ends inside quotes).
Result readCsv(QByteArrayView bytes, const RowSink& sink, Progress* progress = nullptr);

// Bytes as GBK text, a table look-up per character; invalid bytes become U+FFFD.
QString decodeGbk(const char* data, qsizetype size);

} // namespace TableReader
