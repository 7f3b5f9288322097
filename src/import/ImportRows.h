#pragma once

#include "import/ImportLayout.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <deque>
#include <vector>

enum class ImportStatus : quint8 {
    New,       // imported
    Duplicate, // in the ledger already, or a bill imported before
    Wrong,     // cannot be a record; problemText says why
    Neither    // a bill's row that is neither income nor expense ("/", "不计收支")
};

enum class ImportProblem : quint8 { None, Time, Amount, NotPositive, CategoryLong, AccountLong, HandlerLong };

// One row of the file as a record, kept small: category, account and handler are indexes among
// the distinct texts of the file, remark and number live in the rows' common pool.
struct ImportRow {
    enum Text { Category, Account, Handler, Remark, Number, TextCount };
    static constexpr int kKeyed = 3; // the texts before Remark are keyed
    qint64 time = 0; // yyyyMMddHHmmss; 0 when the file's time could not be read
    double income = 0;
    double expense = 0;
    quint32 key[kKeyed] = {};
    quint32 start[TextCount - kKeyed] = {};  // in the pool's block
    quint32 length[TextCount - kKeyed] = {};
    qint32 line = 0;  // the row of the file, from 1
    quint16 block = 0; // of the pool, holding the remark and the number
    ImportStatus status = ImportStatus::New;
    ImportProblem problem = ImportProblem::None;

    bool hasNumber() const { return length[Number - kKeyed] > 0; }
};

class ImportRows {
public:
    ImportRows() : m_distinct{QString()} {}
    qsizetype size() const { return qsizetype(m_rows.size()); }
    const ImportRow& row(qsizetype i) const { return m_rows[size_t(i)]; }
    ImportRow& row(qsizetype i) { return m_rows[size_t(i)]; }
    QStringView text(qsizetype i, ImportRow::Text which) const {
        const ImportRow& r = row(i);
        if (which < ImportRow::kKeyed)
            return m_distinct.at(r.key[which]);
        const int t = which - ImportRow::kKeyed;
        return QStringView(m_blocks[r.block]).sliced(r.start[t], r.length[t]);
    }
    void add(ImportRow row, const QString (&texts)[ImportRow::TextCount]);
    qsizetype count(ImportStatus status) const;
    static QString statusText(ImportStatus status);
    static QString problemText(ImportProblem problem);

private:
    // Kept in pieces that never move, so that a million rows grow without a second copy of them
    // at any moment.
    std::deque<ImportRow> m_rows;
    std::vector<QString> m_blocks; // remarks and numbers, a block at a time
    QStringList m_distinct; // 0 is the empty text
    QHash<QString, quint32> m_keys;
};

// Turns the rows of a table into records: finds the header row of a known layout among the first
// rows (or takes the mapping and header row given), then maps and checks every row after it as
// the entry grid would (GBK byte limits, amounts above 0). Fed one row at a time.
class ImportBuilder {
public:
    // The rows before a header are looked at for this many rows at most.
    static constexpr int kHeaderSearchRows = 50;

    ImportBuilder() = default;
    // A table the user mapped: its header is row headerRow (from 0) of the file.
    ImportBuilder(ImportMapping mapping, int headerRow) : m_mapping(std::move(mapping)), m_headerRow(headerRow) {}

    // False once no known header turned up among the first rows (and no mapping was given).
    bool feed(const QStringList& cells);
    bool recognised() const { return m_headerRow >= 0; }
    const ImportMapping& mapping() const { return m_mapping; }
    int headerRow() const { return m_headerRow; }
    const QStringList& header() const { return m_header; }
    // The first rows of the file, kept while looking for a header: for the user's mapping.
    const QList<QStringList>& firstRows() const { return m_first; }
    ImportRows& rows() { return m_rows; }
    const ImportRows& rows() const { return m_rows; }

private:
    void addRow(const QStringList& cells);

    ImportMapping m_mapping;
    int m_headerRow = -1;
    int m_line = 0;
    QStringList m_header;
    QList<QStringList> m_first;
    ImportRows m_rows;
};
