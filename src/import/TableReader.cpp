/*
 * Reads a table file (CSV, XLSX or XLS) and hands each row with content to a sink as a list of
 * cell texts. readFile picks the reader by the first bytes of the file; readCsv takes text already
 * in memory and uses the same sniffer and parser. A sink that returns false ends the reading,
 * which still counts as ok, while a cancel through the optional Progress gives a result that is
 * neither ok nor carries an error text. Rows go out before the rest of the file has been looked
 * at, so a failure can follow rows the sink already has.
 */
#include "import/TableReader.h"

#include "storage/Gbk.h"

#include <QFile>
#include <QXmlStreamReader>
#include <freexl.h>
#include <zip.h>

#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace TableReader {

namespace {

const QString kNotATable = QStringLiteral("这个文件不是可以导入的表格（CSV、XLSX 或 XLS 文件）。");
const QString kBrokenXlsx = QStringLiteral("这个 XLSX 文件已损坏或不完整，无法读取。");
const QString kBrokenXls = QStringLiteral("这个 XLS 文件已损坏或不完整，无法读取。");

bool cancelled(const Progress* progress) {
    // Progress may be null, and then nothing can be cancelled. Relaxed order is enough because the
    // flag is read on its own: no other data is handed over with it.
    return progress && progress->cancel.load(std::memory_order_relaxed);
}

Result failure(const QString& error) {
    Result r;
    r.error = error;
    return r;
}

Result finished(const Progress* progress) {
    // Every end that is not a failure comes through here, including a sink that asked to stop.
    // Cancelling takes precedence, so ok and cancelled are never both set and error stays empty.
    Result r;
    r.cancelled = cancelled(progress);
    r.ok = !r.cancelled;
    return r;
}

// GBK pairs: lead 0x81-0xFE, trail 0x40-0xFE; built once from the ICU converter.
struct GbkPairs {
    // One slot for each lead and trail byte: 126 leads times 192 trails. The pair B0 A1 is at
    // (0xB0 - 0x81) * 192 + (0xA1 - 0x40) = 47 * 192 + 97 = 9121. decodeGbk uses the same formula,
    // so the two must change together.
    std::array<char16_t, 126 * 192> pairs{};
    char16_t single80 = 0xFFFD;
};

const GbkPairs& gbkPairs() {
    // A function-local static is initialised once even when several threads arrive together, so
    // readers on different threads can share the table. After that it is only read.
    static const std::unique_ptr<GbkPairs> built = [] {
        auto t = std::make_unique<GbkPairs>();
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFF; ++trail) {
                const char bytes[2] = {char(lead), char(trail)};
                const QString text = Gbk::decode(QByteArray(bytes, 2));
                // A pair that does not decode to exactly one UTF-16 unit is stored as the
                // replacement character U+FFFD. Each slot then holds one unit, which decodeGbk
                // relies on when it sizes its output.
                t->pairs[size_t((lead - 0x81) * 192 + (trail - 0x40))] =
                    text.size() == 1 ? text[0].unicode() : char16_t(0xFFFD);
            }
        }
        const QString euro = Gbk::decode(QByteArray(1, char(0x80)));
        t->single80 = euro.size() == 1 ? euro[0].unicode() : char16_t(0xFFFD);
        return t;
    }();
    return *built;
}

bool isUtf8Continuation(uchar b) {
    return (b & 0xC0) == 0x80;
}

// Whether the bytes are well-formed UTF-8; *multiByte: whether any character takes more than one.
bool isUtf8(QByteArrayView bytes, bool* multiByte) {
    const auto* s = reinterpret_cast<const uchar*>(bytes.data());
    const auto* end = s + bytes.size();
    *multiByte = false;
    while (s < end) {
        const uchar b = *s;
        if (b < 0x80) {
            ++s;
            continue;
        }
        // The length of the character follows from its lead byte. Continuation bytes (0x80-0xBF),
        // 0xC0, 0xC1 and 0xF5 upwards cannot start one and give 0. The GBK pair B0 A1 therefore
        // fails at its first byte.
        int n = b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
        // A character cut off by the end of the bytes counts as not UTF-8. That is why the sniffer
        // passes whole lines here and never the raw end of a piece.
        if (n == 0 || end - s < n)
            return false;
        for (int k = 1; k < n; ++k) {
            if (!isUtf8Continuation(s[k]))
                return false;
        }
        *multiByte = true;
        s += n;
    }
    return true;
}

enum class Encoding { Utf8, Gbk, Mixed };

// Tells the encoding of a text fed in pieces, line by line (no byte of a multi-byte character is
// a line end in either encoding). Lines of both kinds, well-formed UTF-8 with Chinese and not
// UTF-8 at all, are a file pasted together from two encodings: neither reading gives all of it.
class EncodingSniffer {
public:
    void feed(QByteArrayView piece) {
        qsizetype start = 0;
        while (true) {
            const qsizetype end = piece.indexOf('\n', start);
            if (end < 0)
                break;
            // Without a carry the line lies wholly inside this piece and is checked in place, with
            // no copy. Otherwise its beginning came with earlier pieces and has to be joined
            // first, or a character split between two pieces would look malformed.
            if (m_carry.isEmpty()) {
                line(piece.sliced(start, end - start));
            } else {
                m_carry.append(piece.sliced(start, end - start));
                line(m_carry);
                m_carry.clear();
            }
            start = end + 1;
        }
        m_carry.append(piece.sliced(start));
    }
    Encoding result() {
        // The last line may have no line end, so it is still in the carry and is judged here. Call
        // this once, after the last piece.
        line(m_carry);
        m_carry.clear();
        // Lines of plain ASCII set neither flag, so a file made only of them is reported as UTF-8,
        // which reads ASCII the same way. One line that is not UTF-8 is enough to leave this
        // branch.
        if (!m_otherLines)
            return Encoding::Utf8;
        return m_utf8Lines ? Encoding::Mixed : Encoding::Gbk;
    }

private:
    void line(QByteArrayView bytes) {
        bool multiByte = false;
        if (isUtf8(bytes, &multiByte))
            m_utf8Lines = m_utf8Lines || multiByte;
        else
            m_otherLines = true;
    }
    // The beginning of a line whose end has not been fed yet.
    QByteArray m_carry;
    bool m_utf8Lines = false;
    bool m_otherLines = false;
};

// A CSV read byte by byte: the separators are ASCII, and in GBK as in UTF-8 no byte of a Chinese
// character is one of them, so fields are cut before they are decoded. Fed in pieces: a row that
// a piece ends in the middle of is read again with the next piece.
class CsvParser {
public:
    // The sink is kept by reference and must outlive the parser.
    CsvParser(bool utf8, const RowSink& sink) : m_utf8(utf8), m_sink(sink) {}

    enum class Outcome { More, Stopped, Failed };
    // Reads the whole rows of bytes; *taken: the bytes read, the rest begins an unfinished row
    // (none when atEnd).
    Outcome parse(QByteArrayView bytes, bool atEnd, qsizetype* taken) {
        // Each turn of the outer loop reads one row and each turn of the inner loop one cell. When
        // the bytes run out inside a row and more are to come, unfinished() drops the cells and
        // reports the row's start, so the sink never sees half a row. The caller must pass the
        // same bytes again from *taken on, with more behind them.
        const char* p = bytes.data();
        const qsizetype n = bytes.size();
        qsizetype i = 0;
        *taken = 0;
        while (i < n) {
            const qsizetype rowStart = i;
            // Kept for two uses: unfinished() puts the line count back to it, and an unclosed
            // quote is reported at the line where its row begins, as the scan has by then run to
            // the end of the file.
            const int rowLine = m_line;
            m_cells.clear();
            bool rowHasText = false;
            bool rowDone = false;
            while (!rowDone) {
                if (i < n && p[i] == '"') {
                    m_quoted.clear();
                    ++i;
                    bool closed = false;
                    while (!closed) {
                        const char* q = static_cast<const char*>(std::memchr(p + i, '"', size_t(n - i)));
                        // A quote that is the last byte of a piece is ambiguous: it may close the
                        // field or be the first half of a doubled quote. Only the next byte tells,
                        // so the row waits for it. At the end of the file it can only be the
                        // closing one.
                        if (!q || (q - p + 1 == n && !atEnd)) {
                            if (!atEnd)
                                return unfinished(rowStart, rowLine, taken);
                            m_error = QStringLiteral("第 %1 行有一个引号没有结束。").arg(rowLine);
                            return Outcome::Failed;
                        }
                        const qsizetype at = q - p;
                        // Line ends inside quotes belong to the field but still count as lines, so
                        // that later error messages name the line the user sees in an editor.
                        for (qsizetype k = i; k < at; ++k)
                            m_line += p[k] == '\n';
                        m_quoted.append(p + i, at - i);
                        // Two quotes in a row stand for one quote in the text: "a""b" is read as
                        // a"b. The first part is appended above, the quote here, and the loop goes
                        // on behind the pair.
                        if (at + 1 < n && p[at + 1] == '"') {
                            m_quoted.append('"');
                            i = at + 2;
                        } else {
                            i = at + 1;
                            closed = true;
                        }
                    }
                    if (i < n && p[i] != ',' && p[i] != '\r' && p[i] != '\n') {
                        m_error = QStringLiteral("第 %1 行的引号不成对：引号后面还有文字。").arg(m_line);
                        return Outcome::Failed;
                    }
                    m_cells.append(decode(m_quoted.constData(), m_quoted.size()));
                    // A quoted field counts as content even when it is empty, so a row of just ""
                    // reaches the sink, while a blank line does not.
                    rowHasText = true;
                } else {
                    qsizetype end = i;
                    while (end < n && p[end] != ',' && p[end] != '\r' && p[end] != '\n')
                        ++end;
                    // Without a separator the field may go on in the next piece, so "12" at the
                    // end of a piece could still become "123".
                    if (end == n && !atEnd)
                        return unfinished(rowStart, rowLine, taken);
                    m_cells.append(decode(p + i, end - i));
                    rowHasText = rowHasText || end > i;
                    i = end;
                }
                // A comma promises another cell. At the end of the file the inner loop runs once
                // more with nothing left and adds an empty one, so "a," gives two cells.
                if (i < n && p[i] == ',') {
                    ++i;
                    rowHasText = true;
                    if (i == n && !atEnd)
                        return unfinished(rowStart, rowLine, taken);
                    continue;
                }
                if (i < n && p[i] == '\r')
                    ++i;
                if (i < n && p[i] == '\n')
                    ++i;
                ++m_line;
                rowDone = true;
            }
            *taken = i;
            if (rowHasText && !m_sink(m_cells))
                return Outcome::Stopped;
        }
        *taken = n;
        return Outcome::More;
    }
    QString error() const { return m_error; }

private:
    // The line count must go back along with the position. The row is parsed again from its start,
    // and its inner line ends would otherwise be counted twice.
    Outcome unfinished(qsizetype rowStart, int rowLine, qsizetype* taken) {
        *taken = rowStart;
        m_line = rowLine;
        return Outcome::More;
    }
    QString decode(const char* data, qsizetype size) const {
        return m_utf8 ? QString::fromUtf8(data, size) : decodeGbk(data, size);
    }

    bool m_utf8;
    const RowSink& m_sink;
    int m_line = 1;
    QStringList m_cells;
    QByteArray m_quoted;
    QString m_error;
};

// Column of a cell reference such as "AB12", from 0; -1 when there is none.
int columnOfReference(QStringView ref) {
    // The letters are digits in base 26 running from 1 to 26 with no zero. For "AB12", A gives 1
    // and B gives 1 * 26 + 2 = 28, so the column from 0 is 27. The row digits end the loop and are
    // ignored.
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i] >= u'A' && ref[i] <= u'Z'; ++i)
        column = column * 26 + (ref[i].unicode() - u'A' + 1);
    return i == 0 || column > 16384 ? -1 : column - 1;
}

struct ZipCloser {
    // Closes the archive without writing anything back, which suits a file opened only for
    // reading.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Feeds an entry of the archive to the reader in pieces; false when the entry is damaged.
class ZipEntryStream {
public:
    // Check isOpen() before calling next(). The size is that of the unpacked data and stays 0 when
    // the archive does not state it. The stream must be gone before its archive is closed.
    ZipEntryStream(zip_t* zip, const char* name) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat(zip, name, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
            m_size = qint64(stat.size);
        m_file.reset(zip_fopen(zip, name, 0));
    }
    bool isOpen() const { return m_file != nullptr; }
    qint64 size() const { return m_size; }
    // The next piece; empty at the end. *ok false when the entry could not be read.
    QByteArray next(bool* ok) {
        QByteArray piece(64 * 1024, Qt::Uninitialized);
        const zip_int64_t got = zip_fread(m_file.get(), piece.data(), zip_uint64_t(piece.size()));
        *ok = got >= 0;
        piece.truncate(got > 0 ? qsizetype(got) : 0);
        return piece;
    }

private:
    std::unique_ptr<zip_file_t, ZipFileCloser> m_file;
    qint64 m_size = 0;
};

// Reads an entry through the XML reader in pieces, handing every token to handle (which returns
// false to stop); false when the entry is damaged, cut short or not well-formed.
template <typename Handle> bool readXmlEntry(zip_t* zip, const char* name, Progress* progress, const Handle& handle) {
    // True means no damage was found, not that the whole entry was read: a handler that stops and
    // a cancel also return true. Callers have to check for those two themselves.
    ZipEntryStream stream(zip, name);
    if (!stream.isOpen())
        return false;
    QXmlStreamReader xml;
    while (true) {
        // Takes every token the data so far allows. When the data runs out, the reader reports a
        // premature end, which is no real error here: parsing resumes after addData. The first
        // round starts with no data at all and ends the same way.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.tokenType() != QXmlStreamReader::Invalid && !handle(xml))
                return true;
        }
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return false;
        if (cancelled(progress))
            return true;
        bool ok = false;
        const QByteArray piece = stream.next(&ok);
        if (!ok)
            return false;
        // With nothing more to add, a premature end that is still pending means that the document
        // was cut short.
        if (piece.isEmpty())
            return !xml.hasError();
        // Counts unpacked bytes, the unit readXlsx uses for the total. It adds rather than stores,
        // because the shared strings and the sheet are read one after the other into the same
        // counter.
        if (progress)
            progress->done.fetch_add(piece.size(), std::memory_order_relaxed);
        xml.addData(piece);
    }
}

// The texts of <t> runs inside an element (a shared string, an inline string), phonetic runs
// (<rPh>) left out; fed token by token, as the pieces of the entry arrive.
class Runs {
public:
    void token(const QXmlStreamReader& xml) {
        if (xml.isStartElement()) {
            // A counter rather than a flag, so text stays excluded until the outermost phonetic
            // run is closed.
            if (xml.name() == u"rPh")
                ++m_phonetic;
            else if (xml.name() == u"t")
                m_inText = m_phonetic == 0;
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --m_phonetic;
            else if (xml.name() == u"t")
                m_inText = false;
        } else if (xml.isCharacters() && m_inText) {
            // Appends, because a string can have several runs and the reader may deliver the text
            // of one run in parts.
            m_text += xml.text();
        }
    }
    QString take() {
        // Resets the state together with the text. Callers also use this, ignoring the result, to
        // start clean on a new string.
        m_phonetic = 0;
        m_inText = false;
        return std::exchange(m_text, QString());
    }

private:
    QString m_text;
    int m_phonetic = 0;
    bool m_inText = false;
};

// The first worksheet: the lowest number among xl/worksheets/sheetN.xml.
QByteArray firstSheetName(zip_t* zip) {
    QByteArray best;
    int bestNumber = 0;
    const zip_int64_t entries = zip_get_num_entries(zip, 0);
    for (zip_int64_t e = 0; e < entries; ++e) {
        const QByteArray name = zip_get_name(zip, zip_uint64_t(e), 0);
        if (!name.startsWith("xl/worksheets/sheet") || !name.endsWith(".xml"))
            continue;
        bool ok = false;
        // The prefix is 19 characters long and ".xml" 4, so this cuts out what lies between them.
        // Comparing as numbers puts sheet2 before sheet10; a name without a number there is passed
        // over.
        const int number = name.mid(19, name.size() - 23).toInt(&ok);
        if (ok && (best.isEmpty() || number < bestNumber)) {
            best = name;
            bestNumber = number;
        }
    }
    return best;
}

Result readXlsx(const QString& path, const RowSink& sink, Progress* progress) {
    int error = 0;
    const QByteArray name = QFile::encodeName(path);
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open(name.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!zip)
        return failure(kBrokenXlsx);
    const QByteArray sheet = firstSheetName(zip.get());
    if (sheet.isEmpty())
        return failure(kBrokenXlsx);
    if (progress) {
        ZipEntryStream sheetStream(zip.get(), sheet.constData());
        ZipEntryStream stringStream(zip.get(), "xl/sharedStrings.xml");
        progress->total.store(sheetStream.size() + (stringStream.isOpen() ? stringStream.size() : 0));
    }

    QStringList shared;
    // A workbook without shared strings is valid, so the entry may be missing. If it is there it
    // must be readable, as the cells refer to it by index.
    if (zip_name_locate(zip.get(), "xl/sharedStrings.xml", 0) >= 0) {
        Runs runs;
        bool inString = false;
        const bool read = readXmlEntry(zip.get(), "xl/sharedStrings.xml", progress, [&](QXmlStreamReader& xml) {
            if (xml.isStartElement() && xml.name() == u"si") {
                inString = true;
                runs.take();
            } else if (xml.isEndElement() && xml.name() == u"si") {
                inString = false;
                // Appended even when empty: cells refer to strings by position, and leaving one
                // out would shift all that follow.
                shared.append(runs.take());
            } else if (inString) {
                runs.token(xml);
            }
            return true;
        });
        if (!read)
            return failure(kBrokenXlsx);
    }

    QStringList cells;
    int rowNumber = 0; // of the row in cells, from 1
    bool stopped = false;
    // Rows with no text in any cell are not passed on. The cells are cleared in every case, so
    // that nothing carries over into the next row.
    const auto flushRow = [&] {
        bool any = false;
        for (const QString& c : std::as_const(cells))
            any = any || !c.isEmpty();
        if (any && !sink(cells))
            stopped = true;
        cells.clear();
    };
    // The cell being read.
    bool inCell = false, inValue = false, inInline = false;
    int column = 0;
    QString type, value;
    Runs runs;
    const bool read = readXmlEntry(zip.get(), sheet.constData(), progress, [&](QXmlStreamReader& xml) {
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == u"row") {
                // A row is passed on when the next one starts, and the last one after the whole
                // entry has been read. The test keeps the first start from flushing a row that
                // does not exist.
                if (rowNumber > 0)
                    flushRow();
                const int r = xml.attributes().value(QLatin1String("r")).toInt();
                rowNumber = r > 0 ? r : rowNumber + 1;
            } else if (name == u"c") {
                inCell = true;
                type = xml.attributes().value(QLatin1String("t")).toString();
                column = columnOfReference(xml.attributes().value(QLatin1String("r")));
                // A cell without a usable reference goes right behind the last one read.
                if (column < 0)
                    column = int(cells.size());
                value.clear();
            } else if (inCell && name == u"v") {
                inValue = true;
            } else if (inCell && name == u"is") {
                inInline = true;
                runs.take();
            } else if (inInline) {
                runs.token(xml);
            }
        } else if (xml.isEndElement()) {
            const QStringView name = xml.name();
            if (name == u"v") {
                inValue = false;
            } else if (name == u"is") {
                inInline = false;
                value = runs.take();
            } else if (inInline) {
                runs.token(xml);
            } else if (name == u"c" && inCell) {
                inCell = false;
                // For type "s" the value is an index into the shared strings, not the text itself.
                // An index that is no number or out of range gives an empty cell instead of
                // failing the file.
                if (type == u"s") {
                    bool ok = false;
                    const int index = value.toInt(&ok);
                    value = ok && index >= 0 && index < shared.size() ? shared.at(index) : QString();
                }
                // Empty cells may be left out of the XML, so gaps are filled to keep later cells
                // in their columns. If only A and D are present, D finds one cell, pads the list
                // to four and lands at index 3.
                while (cells.size() <= column)
                    cells.append(QString());
                cells[column] = value;
            }
        } else if (xml.isCharacters()) {
            if (inValue)
                value += xml.text();
            else if (inInline)
                runs.token(xml);
        }
        return !stopped;
    });
    if (!read)
        return failure(kBrokenXlsx);
    // The last row has no following start to flush it. It is held back after a stop, when the sink
    // wants no more, and after a cancel, when it may be incomplete.
    if (!stopped && !cancelled(progress) && rowNumber > 0)
        flushRow();
    return finished(progress);
}

quint16 u16(const uchar* p) {
    // The format stores its numbers low byte first: 04 02 is 0x0204.
    return quint16(p[0] | (p[1] << 8));
}

// The bare BIFF5 stream of our own export: LABEL cells (GBK text), and NUMBER and RK cells that
// other writers of the same stream put in.
Result readBareBiff(const QByteArray& bytes, const RowSink& sink, Progress* progress) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    int currentRow = -1;
    QStringList cells;
    const auto flushRow = [&] {
        const bool go = cells.isEmpty() || sink(cells);
        cells.clear();
        return go;
    };
    // Cells arrive one by one, and a change of row number is what completes a row. The cells of a
    // row must therefore stand together in the stream. Returns false when the sink wants no more.
    const auto put = [&](int row, int column, const QString& text) {
        if (row != currentRow) {
            if (!flushRow())
                return false;
            currentRow = row;
        }
        while (cells.size() <= column)
            cells.append(QString());
        cells[column] = text;
        return true;
    };
    bool ended = false;
    while (i + 4 <= n) {
        const quint16 type = u16(p + i);
        const quint16 length = u16(p + i + 2);
        // Each record is a type and a length of two bytes each, followed by that many bytes of
        // data. A record reaching past the end means the file was cut off.
        if (i + 4 + length > n)
            return failure(kBrokenXls);
        const uchar* data = p + i + 4;
        i += 4 + length;
        // Limits the progress update and the cancel check to offsets within the first 64 bytes of
        // a 64 KiB block, instead of doing both for every small record.
        if ((i & 0xFFFF) < 64 && progress) {
            progress->done.store(i, std::memory_order_relaxed);
            if (cancelled(progress))
                return finished(progress);
        }
        bool go = true;
        if (type == 0x0204 && length >= 8) { // LABEL
            const quint16 size = u16(data + 6);
            // The text length is stated inside the record as well. It must fit in what the record
            // holds behind its 8 fixed bytes, or the text would run into the next record.
            if (8 + size > length)
                return failure(kBrokenXls);
            go = put(u16(data), u16(data + 2), decodeGbk(reinterpret_cast<const char*>(data + 8), size));
        } else if (type == 0x0203 && length >= 14) { // NUMBER
            double value = 0;
            // Copied rather than read through a pointer, as the bytes need not be aligned for a
            // double.
            std::memcpy(&value, data + 6, sizeof value);
            // Fifteen significant digits hide the rounding of binary fractions: a stored 0.1 + 0.2
            // comes out as 0.3.
            go = put(u16(data), u16(data + 2), QString::number(value, 'g', 15));
        } else if (type == 0x027E && length >= 10) { // RK
            quint32 rk = 0;
            std::memcpy(&rk, data + 6, sizeof rk);
            double value = 0;
            // Bit 1 tells whether the upper 30 bits are a signed integer or the top of a double
            // whose other bits are zero; bit 0 tells that the value was multiplied by 100. 49383
            // is 12345 * 4 + 3: both bits are set, 12345 remains, and the result is 123.45.
            if (rk & 2) {
                value = double(qint32(rk) >> 2);
            } else {
                const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
                std::memcpy(&value, &bits, sizeof value);
            }
            if (rk & 1)
                value /= 100;
            go = put(u16(data), u16(data + 2), QString::number(value, 'g', 15));
        } else if (type == 0x000A) { // EOF
            ended = true;
            break;
        }
        if (!go)
            return finished(progress);
    }
    // A stream without its end record counts as incomplete, even if every record in it was whole.
    // Rows before the last have gone to the sink by then.
    if (!ended)
        return failure(kBrokenXls);
    flushRow();
    return finished(progress);
}

struct FreeXlCloser {
    void operator()(const void* handle) const { freexl_close(handle); }
};

// Other workbooks: the compound-document XLS that spreadsheet programs save.
Result readWorkbook(const QString& path, const RowSink& sink, Progress* progress) {
    const void* raw = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (freexl_open(name.constData(), &raw) != FREEXL_OK) {
        // A failed open may still have produced a handle. No owner has taken it yet, so it is
        // closed by hand.
        if (raw)
            freexl_close(raw);
        return failure(kBrokenXls);
    }
    std::unique_ptr<const void, FreeXlCloser> handle(raw);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(raw, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(raw, &rows, &columns) != FREEXL_OK)
        return failure(kBrokenXls);
    // Progress counts rows here, not bytes as in the other readers.
    if (progress)
        progress->total.store(qint64(rows));
    QStringList cells;
    for (unsigned int r = 0; r < rows; ++r) {
        if (progress) {
            progress->done.store(qint64(r), std::memory_order_relaxed);
            if (cancelled(progress))
                return finished(progress);
        }
        cells.clear();
        bool any = false;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            QString text;
            if (freexl_get_cell_value(raw, r, c, &cell) == FREEXL_OK) {
                switch (cell.type) {
                case FREEXL_CELL_INT:
                    text = QString::number(cell.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    text = QString::number(cell.value.double_value, 'g', 15);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    text = QString::fromUtf8(cell.value.text_value);
                    break;
                // Empty cells and other types leave the text empty. It is still appended below, so
                // the columns stay aligned.
                default:
                    break;
                }
            }
            any = any || !text.isEmpty();
            cells.append(text);
        }
        if (any && !sink(cells))
            return finished(progress);
    }
    return finished(progress);
}

} // namespace

QString decodeGbk(const char* data, qsizetype size) {
    const GbkPairs& t = gbkPairs();
    // Every step below takes one or two bytes and writes exactly one unit, so the byte count is an
    // upper bound. The three bytes 41 B0 A1 give two units, and the rest is cut off at the end.
    QString out(size, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    const auto* s = reinterpret_cast<const uchar*>(data);
    const auto* end = s + size;
    qsizetype k = 0;
    while (s < end) {
        const uchar b = *s;
        if (b < 0x80) {
            o[k++] = b;
            ++s;
        } else if (b >= 0x81 && b <= 0xFE && end - s >= 2 && s[1] >= 0x40) {
            o[k++] = t.pairs[size_t((b - 0x81) * 192 + (s[1] - 0x40))];
            s += 2;
        } else {
            // A byte that starts no pair costs only itself. The next byte is read afresh, so an
            // ASCII character after a stray lead byte survives.
            o[k++] = b == 0x80 ? t.single80 : char16_t(0xFFFD);
            ++s;
        }
    }
    out.truncate(k);
    return out;
}

namespace {

const QString kMixedEncodings =
    QStringLiteral("这个文件混用了 UTF-8 和 GBK 两种文字编码，请先另存为一种编码再导入。");

Result csvOutcome(CsvParser& parser, CsvParser::Outcome outcome, const Progress* progress) {
    if (outcome == CsvParser::Outcome::Failed)
        return failure(parser.error());
    return finished(progress);
}

} // namespace

Result readCsv(QByteArrayView bytes, const RowSink& sink, Progress* progress) {
    bool utf8 = bytes.startsWith("\xEF\xBB\xBF");
    if (utf8) {
        // The byte order mark settles the encoding and is cut off, or it would become part of the
        // first cell.
        bytes = bytes.sliced(3);
    } else {
        EncodingSniffer sniffer;
        sniffer.feed(bytes);
        const Encoding encoding = sniffer.result();
        if (encoding == Encoding::Mixed)
            return failure(kMixedEncodings);
        utf8 = encoding == Encoding::Utf8;
    }
    if (progress)
        progress->total.store(bytes.size());
    CsvParser parser(utf8, sink);
    qsizetype taken = 0;
    return csvOutcome(parser, parser.parse(bytes, true, &taken), progress);
}

Result readFile(const QString& path, const RowSink& sink, Progress* progress) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("无法打开文件：%1").arg(file.errorString()));
    if (file.size() == 0)
        return failure(QStringLiteral("这个文件是空的。"));
    // Peeking leaves the position at the start. The type is judged by content, so a workbook with
    // the wrong extension is still read as what it is.
    const QByteArray head = file.peek(8);
    if (head.startsWith("PK\x03\x04")) {
        // The libraries behind readXlsx and readWorkbook open the path themselves, so this handle
        // is released first.
        file.close();
        return readXlsx(path, sink, progress);
    }
    if (head.startsWith("\xD0\xCF\x11\xE0")) {
        file.close();
        return readWorkbook(path, sink, progress);
    }
    const qint64 size = file.size();
    if (head.startsWith("\x09\x08")) {
        // Our own XLS: at most 65,536 rows, read whole.
        const QByteArray bytes = file.readAll();
        if (bytes.size() != size)
            return failure(QStringLiteral("无法读取文件：%1").arg(file.errorString()));
        return readBareBiff(bytes, sink, progress);
    }
    // Text has no NUL bytes; a program or an image renamed to .csv has many.
    if (file.peek(64 * 1024).contains('\0'))
        return failure(kNotATable);

    // A CSV is read in pieces, twice: once for its encoding, once for its rows, so that a large
    // file is never held whole.
    constexpr qint64 kPieceBytes = 4 * 1024 * 1024;
    bool utf8 = head.startsWith("\xEF\xBB\xBF");
    if (!utf8) {
        EncodingSniffer sniffer;
        while (!file.atEnd()) {
            const QByteArray piece = file.read(kPieceBytes);
            // An empty piece before the end is a read error. Going on would loop forever, as the
            // position no longer moves.
            if (piece.isEmpty())
                return failure(QStringLiteral("无法读取文件：%1").arg(file.errorString()));
            sniffer.feed(piece);
            if (cancelled(progress))
                return finished(progress);
        }
        const Encoding encoding = sniffer.result();
        if (encoding == Encoding::Mixed)
            return failure(kMixedEncodings);
        utf8 = encoding == Encoding::Utf8;
        // The sniffing pass has used up the file, so the second pass starts again from the
        // beginning.
        if (!file.seek(0))
            return failure(QStringLiteral("无法读取文件：%1").arg(file.errorString()));
    } else if (!file.seek(3)) {
        return failure(QStringLiteral("无法读取文件：%1").arg(file.errorString()));
    }
    if (progress)
        progress->total.store(size);
    CsvParser parser(utf8, sink);
    QByteArray buffer;
    while (true) {
        const QByteArray piece = file.read(kPieceBytes);
        if (piece.isEmpty() && !file.atEnd())
            return failure(QStringLiteral("无法读取文件：%1").arg(file.errorString()));
        // Asked after the read, so the parser learns with the last piece that nothing follows and
        // can complete a final row without a line end.
        const bool atEnd = file.atEnd();
        buffer += piece;
        qsizetype taken = 0;
        const CsvParser::Outcome outcome = parser.parse(buffer, atEnd, &taken);
        if (outcome != CsvParser::Outcome::More || atEnd)
            return csvOutcome(parser, outcome, progress);
        // What remains is the unfinished row, which the next piece is appended to. The buffer
        // therefore holds about one piece plus one row, and grows beyond that only for a row
        // longer than a piece.
        buffer.remove(0, taken);
        if (progress) {
            // The unfinished row has been read from the file but not parsed, so it is not counted
            // as done.
            progress->done.store(file.pos() - buffer.size(), std::memory_order_relaxed);
            if (cancelled(progress))
                return finished(progress);
        }
    }
}

} // namespace TableReader
