#include "import/ImportStore.h"

#include "import/ImportValues.h"
#include "storage/Database.h"
#include "storage/NumberText.h"

#include <QSet>
#include <limits>

const char* const ImportStore::kCreateNumbers =
    "CREATE TABLE IF NOT EXISTS import_bills (id INTEGER PRIMARY KEY, userid INT, txn TEXT)";
const char* const ImportStore::kCreateNumbersIndex =
    "CREATE INDEX IF NOT EXISTS import_bills_txn ON import_bills (userid, txn)";

namespace {

// What makes two records the same for an import: time, amounts as the list shows them, category
// and remark.
QString recordKey(const QString& time, double income, double expense, QStringView category, QStringView remark) {
    QString key;
    key.reserve(time.size() + category.size() + remark.size() + 32);
    key += time;
    key += QChar(0x1F);
    key += amountText(income);
    key += QChar(0x1F);
    key += amountText(expense);
    key += QChar(0x1F);
    key += category;
    key += QChar(0x1F);
    key += remark;
    return key;
}

} // namespace

bool ImportStore::ensureNumbersTable() {
    return m_db.exec(QString::fromLatin1(kCreateNumbers)) && m_db.exec(QString::fromLatin1(kCreateNumbersIndex));
}

bool ImportStore::markDuplicates(ImportRows& rows) {
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = 0;
    bool numbers = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ImportRow& r = rows.row(i);
        if (r.status != ImportStatus::New)
            continue;
        first = std::min(first, r.time);
        last = std::max(last, r.time);
        numbers = numbers || r.hasNumber();
    }
    if (last == 0)
        return true;

    QSet<QString> seenNumbers;
    if (numbers) {
        if (!ensureNumbersTable())
            return false;
        Query q = m_db.query(QStringLiteral("SELECT txn FROM import_bills WHERE userid = ?"), {m_ledgerId});
        while (q.next())
            seenNumbers.insert(q.text(0));
        if (!q.ok())
            return false;
    }
    QSet<QString> records;
    {
        Query q = m_db.query(QStringLiteral("SELECT addtime, ifnull(q1, 0), ifnull(q2, 0), ifnull(lb, ''), ifnull(bs, '') "
                                            "FROM main_zvrk WHERE userid = ? AND addtime BETWEEN ? AND ?"),
                             {m_ledgerId, ImportValues::timeText(first), ImportValues::timeText(last)});
        while (q.next())
            records.insert(recordKey(q.text(0), q.real(1), q.real(2), q.text(3), q.text(4)));
        if (!q.ok())
            return false;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ImportRow& r = rows.row(i);
        if (r.status != ImportStatus::New)
            continue;
        const QStringView number = rows.text(i, ImportRow::Number);
        if (!number.isEmpty()) {
            const QString text = number.toString();
            if (seenNumbers.contains(text)) {
                r.status = ImportStatus::Duplicate;
                continue;
            }
            seenNumbers.insert(text);
        }
        if (!records.isEmpty() &&
            records.contains(recordKey(ImportValues::timeText(r.time), r.income, r.expense,
                                       rows.text(i, ImportRow::Category), rows.text(i, ImportRow::Remark))))
            r.status = ImportStatus::Duplicate;
    }
    return true;
}

ImportStore::WriteResult ImportStore::writeNew(const ImportRows& rows) {
    WriteResult result;
    if (!ensureNumbersTable()) {
        result.busy = m_db.isBusy();
        return result;
    }
    Transaction transaction(m_db);
    if (!transaction.active()) {
        result.busy = m_db.isBusy();
        return result;
    }
    const QString insertRecord = QStringLiteral(
        "INSERT INTO main_zvrk (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const QString insertNumber = QStringLiteral("INSERT INTO import_bills (userid, txn) VALUES (?, ?)");
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ImportRow& r = rows.row(i);
        if (r.status != ImportStatus::New)
            continue;
        // Amounts as text, as the entry grid stores them: the column's affinity makes them numbers.
        Query q = m_db.cachedQuery(insertRecord, {ImportValues::timeText(r.time),
                                                  rows.text(i, ImportRow::Category).toString(), amountText(r.income),
                                                  amountText(r.expense), rows.text(i, ImportRow::Account).toString(),
                                                  rows.text(i, ImportRow::Remark).toString(), m_ledgerId,
                                                  rows.text(i, ImportRow::Handler).toString()});
        q.next();
        if (!q.ok())
            return WriteResult{0, 0, 0, m_db.isBusy(), false};
        if (r.hasNumber()) {
            Query n = m_db.cachedQuery(insertNumber, {m_ledgerId, rows.text(i, ImportRow::Number).toString()});
            n.next();
            if (!n.ok())
                return WriteResult{0, 0, 0, m_db.isBusy(), false};
        }
        ++result.saved;
        result.incomeSum += r.income;
        result.expenseSum += r.expense;
    }
    if (!transaction.commit())
        return WriteResult{0, 0, 0, m_db.isBusy(), false};
    result.ok = true;
    return result;
}
