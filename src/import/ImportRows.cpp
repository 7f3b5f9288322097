/*
 * Turns table rows, fed one at a time, into checked records in a compact store. Rows go through a
 * header search first; once the header is known, each later row with enough filled cells is mapped
 * to fields, checked and stored, even when it is wrong, so that it can still be shown with its
 * reason. The store keeps repeated short texts once and appends remarks and numbers to large
 * shared blocks. Line numbers count from 1 while the header row counts from 0, which the
 * comparisons allow for.
 */
#include "import/ImportRows.h"

#include "import/ImportValues.h"
#include "storage/Gbk.h"

namespace {

// The declared widths of lb, fl and ljr, in GBK bytes.
constexpr int kCategoryBytes = 30;
constexpr int kAccountBytes = 50;
constexpr int kHandlerBytes = 30;

// A category of 15 characters passes at once (15 * 2 = 30); one of 20 Latin letters fails the
// quick test (40 > 30) but is then counted as 20 bytes and fits.
bool fits(const QString& text, int bytes) {
    // No character takes more than two bytes: most texts need no counting.
    return text.size() * 2 <= bytes || Gbk::byteLength(text) <= bytes;
}

enum class Direction { Income, Expense, Neither };

Direction directionOf(const QString& cell) {
    const QString text = cell.trimmed();
    if (text == u"收入")
        return Direction::Income;
    if (text == u"支出")
        return Direction::Expense;
    return Direction::Neither;
}

} // namespace

// The row comes with its amounts, time and status set; its keys and its places in the pool are
// filled in here.
void ImportRows::add(ImportRow row, const QString (&texts)[ImportRow::TextCount]) {
    for (int t = 0; t < ImportRow::kKeyed; ++t) {
        if (texts[t].isEmpty()) {
            row.key[t] = 0;
            continue;
        }
        // The key is the text's index in m_distinct, so both containers must grow together. Index
        // 0 is taken by the empty text, and the first new text gets 1.
        auto found = m_keys.constFind(texts[t]);
        if (found == m_keys.cend()) {
            found = m_keys.insert(texts[t], quint32(m_distinct.size()));
            m_distinct.append(texts[t]);
        }
        row.key[t] = *found;
    }
    // Both pooled texts must go into one block, because a row holds a single block number; their
    // joint length decides whether the current block has room.
    qsizetype needed = 0;
    for (int t = ImportRow::kKeyed; t < ImportRow::TextCount; ++t)
        needed += texts[t].size();
    constexpr qsizetype kBlockChars = qsizetype(1) << 20;
    // A block is filled only up to its reserved capacity, so appending never reallocates it. Texts
    // longer than a usual block get one of their own size.
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < needed) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max(kBlockChars, needed));
    }
    QString& block = m_blocks.back();
    // The block number has 16 bits, which limits how small kBlockChars may be made for large
    // files.
    row.block = quint16(m_blocks.size() - 1);
    for (int t = ImportRow::kKeyed; t < ImportRow::TextCount; ++t) {
        row.start[t - ImportRow::kKeyed] = quint32(block.size());
        row.length[t - ImportRow::kKeyed] = quint32(texts[t].size());
        block += texts[t];
    }
    m_rows.push_back(row);
}

qsizetype ImportRows::count(ImportStatus status) const {
    qsizetype n = 0;
    for (const ImportRow& r : m_rows)
        n += r.status == status;
    return n;
}

QString ImportRows::statusText(ImportStatus status) {
    switch (status) {
    case ImportStatus::New:
        return QStringLiteral("新记录");
    case ImportStatus::Duplicate:
        return QStringLiteral("重复");
    case ImportStatus::Wrong:
        return QStringLiteral("有误");
    case ImportStatus::Neither:
        return QStringLiteral("不计收支");
    }
    return {};
}

QString ImportRows::problemText(ImportProblem problem) {
    switch (problem) {
    case ImportProblem::None:
        return {};
    case ImportProblem::Time:
        return QStringLiteral("时间无法识别");
    case ImportProblem::Amount:
        return QStringLiteral("金额无法识别");
    case ImportProblem::NotPositive:
        return QStringLiteral("金额必须大于0");
    // The widths in these three texts repeat kCategoryBytes, kAccountBytes and kHandlerBytes and
    // must change with them.
    case ImportProblem::CategoryLong:
        return QStringLiteral("类别超过30字节");
    case ImportProblem::AccountLong:
        return QStringLiteral("账户超过50字节");
    case ImportProblem::HandlerLong:
        return QStringLiteral("经手人超过30字节");
    }
    return {};
}

bool ImportBuilder::feed(const QStringList& cells) {
    // Every row counts, also those before the header, so that the number matches the row of the
    // file.
    const int line = ++m_line;
    if (m_headerRow < 0) {
        if (m_mapping.columns.isEmpty()) {
            const ImportMapping found = ImportLayout::recognise(cells);
            if (!found.layoutName.isEmpty()) {
                m_mapping = found;
                m_headerRow = line - 1;
                m_header = cells;
                return true;
            }
        }
        // The search ends with the row that fills m_first: the 50th row without a known header is
        // still kept, and the answer is false.
        m_first.append(cells);
        return m_first.size() < kHeaderSearchRows;
    }
    // This is reached with a mapping given beforehand: the header's text is picked up when its row
    // comes by. A recognised header is stored already.
    if (line - 1 == m_headerRow && m_header.isEmpty()) {
        m_header = cells;
        return true;
    }
    // A bill's summary and separator lines before and after its table hold one text at most,
    // and a record needs a time and an amount.
    qsizetype filled = 0;
    for (const QString& cell : cells)
        filled += !cell.trimmed().isEmpty();
    if (line - 1 > m_headerRow && filled >= 2)
        addRow(cells);
    return true;
}

// Cells are collected first and judged afterwards, because the meaning of an amount may depend on
// a direction column further right.
void ImportBuilder::addRow(const QStringList& cells) {
    ImportRow row;
    row.line = m_line;
    QString texts[ImportRow::TextCount];
    QString timeCell;
    QString income, expense, amount, direction;
    bool hasIncome = false, hasExpense = false, hasAmount = false, hasDirection = false;
    // Rows may be shorter or longer than the header: missing cells stay empty and surplus ones are
    // ignored.
    const qsizetype n = std::min(cells.size(), m_mapping.columns.size());
    // A bill writes "/" where it has nothing to say.
    const QString none = QStringLiteral("/");
    for (qsizetype c = 0; c < n; ++c) {
        const QString& cell = cells.at(c).trimmed() == none ? QString() : cells.at(c);
        switch (m_mapping.columns.at(c)) {
        case ImportField::None:
            break;
        case ImportField::Time:
            timeCell = cell;
            break;
        case ImportField::Income:
            income = cell;
            hasIncome = true;
            break;
        case ImportField::Expense:
            expense = cell;
            hasExpense = true;
            break;
        case ImportField::Amount:
            amount = cell;
            hasAmount = true;
            break;
        case ImportField::Direction:
            direction = cell;
            hasDirection = true;
            break;
        case ImportField::Category:
            texts[ImportRow::Category] = cell.trimmed();
            break;
        case ImportField::Account:
            texts[ImportRow::Account] = cell.trimmed();
            break;
        case ImportField::Handler:
            texts[ImportRow::Handler] = cell.trimmed();
            break;
        case ImportField::Remark: {
            const QString part = cell.trimmed();
            if (!part.isEmpty()) {
                QString& remark = texts[ImportRow::Remark];
                if (!remark.isEmpty())
                    remark += QLatin1Char(' ');
                remark += part;
            }
            break;
        }
        case ImportField::Number:
            texts[ImportRow::Number] = cell.trimmed();
            break;
        }
    }
    // A fixed text only fills a gap; what the row itself says wins.
    const auto fixed = [](QString& text, const QString& value) {
        if (text.isEmpty())
            text = value;
    };
    fixed(texts[ImportRow::Category], m_mapping.fixedCategory);
    fixed(texts[ImportRow::Account], m_mapping.fixedAccount);
    fixed(texts[ImportRow::Handler], m_mapping.fixedHandler);

    // The first problem found is kept, so the order of the checks below decides which reason is
    // shown.
    const auto problem = [&row](ImportProblem p) {
        if (row.problem == ImportProblem::None) {
            row.problem = p;
            row.status = ImportStatus::Wrong;
        }
    };
    row.time = ImportValues::parseTime(timeCell);
    if (row.time == 0)
        problem(ImportProblem::Time);

    // An empty cell is no error and leaves the amount at 0, since a row usually fills just one of
    // income and expense. A row with neither is caught by the check for positive amounts.
    const auto readAmount = [&](const QString& cell, double& into) {
        if (cell.trimmed().isEmpty())
            return;
        const std::optional<double> value = ImportValues::parseAmount(cell);
        if (!value)
            problem(ImportProblem::Amount);
        else
            into = *value;
    };
    if (hasIncome)
        readAmount(income, row.income);
    if (hasExpense)
        readAmount(expense, row.expense);
    if (hasAmount) {
        double value = 0;
        readAmount(amount, value);
        // With a direction column the sign is not used: -5 marked 支出 gives an expense of -5, which
        // the check below rejects.
        if (hasDirection) {
            switch (directionOf(direction)) {
            case Direction::Income:
                row.income += value;
                break;
            case Direction::Expense:
                row.expense += value;
                break;
            case Direction::Neither:
                // A row already found wrong keeps that status. The length checks further down can
                // still turn a Neither row into a wrong one.
                if (row.status == ImportStatus::New)
                    row.status = ImportStatus::Neither;
                break;
            }
        } else if (value < 0) {
            // A signed amount of -12.5 becomes an expense of 12.5.
            row.expense -= value;
        } else {
            row.income += value;
        }
    }
    // Neither rows are left out here, as they carry no amounts to import. One positive amount does
    // not excuse a negative other one.
    if (row.status == ImportStatus::New &&
        (row.income < 0 || row.expense < 0 || (row.income == 0 && row.expense == 0)))
        problem(ImportProblem::NotPositive);
    if (!fits(texts[ImportRow::Category], kCategoryBytes))
        problem(ImportProblem::CategoryLong);
    if (!fits(texts[ImportRow::Account], kAccountBytes))
        problem(ImportProblem::AccountLong);
    if (!fits(texts[ImportRow::Handler], kHandlerBytes))
        problem(ImportProblem::HandlerLong);
    m_rows.add(row, texts);
}
