/*
 * Builds the SQL of a journal load from the filter and the sort, keeping the values apart as bound
 * parameters. buildJournalStatement() fills the range and filter parts with their own parameter
 * lists, and select(), params() and orderBy() later put them together. The placeholders are
 * positional, so text and values must be added in the same order throughout.
 */
#include "journal/JournalQuery.h"

#include "journal/JournalFilter.h"
#include "journal/JournalSort.h"
#include "storage/SqlDialect.h"

namespace {

// Indexed by list column. Column 1 sorts by id; entry 0 serves the default order, newest time
// first.
const char* const kSortKeys[] = {"addtime", "id", "addtime", "lb", "q1", "q2", "fl", "ljr", "bs"};

// A statement is built before it meets a connection: in the forms of the one engine there is.
const SqlDialect kDialect;

// The column name comes from a fixed list, the text is bound.
QString fieldConditionSql(const FieldCondition& condition, QVariantList& params) {
    params << condition.text;
    return kDialect.wildcardSearch(condition.column, condition.notContains);
}

QString rangeSql(const TimeRange& range, QVariantList& params) {
    // Two values for the two placeholders, lower bound first.
    params << range.from << range.to;
    return QStringLiteral("addtime >= ? AND addtime <= ?");
}

} // namespace

QString JournalStatement::select(bool notIndexed) const {
    const QString table = QStringLiteral("main_zvrk");
    QString sql = QStringLiteral("SELECT id, addtime, lb, q1, q2, fl, bs, ljr FROM ") +
                  (notIndexed ? kDialect.unindexed(table) : table) + QStringLiteral(" WHERE userid = ?");
    if (!range.isEmpty())
        sql += QStringLiteral(" AND ") + range;
    // AND binds tighter than OR, so without these parentheses an Or filter would also return rows
    // of other ledgers.
    if (!filter.isEmpty())
        sql += QStringLiteral(" AND (") + filter + QLatin1Char(')');
    return sql;
}

QVariantList JournalStatement::params() const {
    // Same order as the placeholders in select(): ledger, range, filter.
    QVariantList all{ledgerId};
    all += rangeParams;
    all += filterParams;
    return all;
}

QString JournalStatement::orderKey() const {
    const int key = sortColumn >= 1 && sortColumn <= 8 ? sortColumn : 0;
    // The default order is descending whatever the flag says.
    const bool up = key > 0 && ascending;
    return QLatin1String(kSortKeys[key]) + (up ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
}

QString JournalStatement::orderBy() const {
    if (sortColumn == 1)
        return QStringLiteral(" ORDER BY ") + orderKey();
    // The id settles ties, so rows with equal keys keep a definite order.
    return QStringLiteral(" ORDER BY ") + orderKey() + QStringLiteral(", id DESC");
}

JournalStatement buildJournalStatement(JournalFilter& filter, const JournalSort& sort, qint64 ledgerId,
                                       bool notContains) {
    JournalStatement st;
    st.ledgerId = ledgerId;
    st.sortColumn = sort.column >= 1 && sort.column <= 8 ? sort.column : 0;
    st.ascending = st.sortColumn > 0 && sort.ascending;

    const QString column = searchFieldColumn(filter.kind);
    if (!column.isEmpty()) {
        // Building the statement changes the filter: a later date range joined by And or Or takes
        // its field condition from here.
        filter.remembered = {column, notContains, filter.searchText};
        st.filter = fieldConditionSql(filter.remembered, st.filterParams);
    } else if (filter.kind == JournalFilter::kTimeKind) {
        // If any of these is missing, the date range applies alone.
        if (filter.combination != Combination::None && filter.fieldSearchActive && !filter.remembered.isEmpty()) {
            if (filter.combination == Combination::And) {
                st.range = rangeSql(filter.range, st.rangeParams);
                st.filter = fieldConditionSql(filter.remembered, st.filterParams);
            } else {
                // Built in a statement of its own so that its text is bound before the two dates.
                // The range goes into the filter part here, because select() would join st.range
                // with AND and lose rows that match only the field.
                const QString field = fieldConditionSql(filter.remembered, st.filterParams);
                st.filter = QStringLiteral("(") + field + QStringLiteral(") OR (") +
                            rangeSql(filter.range, st.filterParams) + QStringLiteral(")");
            }
        } else {
            st.range = rangeSql(filter.range, st.rangeParams);
        }
    }
    return st;
}

QStringList journalColumnTitles(const JournalSort& sort) {
    QStringList titles{QStringLiteral("id")};
    titles += QStringLiteral("序号/时间/类别/收入/支出/收支账户/经手人/备注").split(QLatin1Char('/'));
    // The id title at index 0 makes list index and column number agree; the default order shows no
    // arrow.
    if (sort.column >= 1 && sort.column <= 8)
        titles[sort.column] += sort.ascending ? QStringLiteral(" ↑") : QStringLiteral(" ↓");
    return titles;
}
