#include "journal/JournalQuery.h"

#include "journal/JournalFilter.h"
#include "journal/JournalSort.h"

namespace {

const char* const kSortKeys[] = {nullptr, "id", "addtime", "lb", "q1", "q2", "fl", "ljr", "bs"};

// The column name comes from a fixed list, the text is bound.
QString fieldConditionSql(const FieldCondition& condition, QVariantList& params) {
    params << condition.text;
    return condition.column + (condition.notContains ? QStringLiteral(" NOT LIKE ") : QStringLiteral(" LIKE ")) +
           QStringLiteral("'%' || ? || '%'");
}

QString rangeSql(const TimeRange& range, QVariantList& params) {
    params << range.from << range.to;
    return QStringLiteral("addtime >= ? AND addtime <= ?");
}

} // namespace

JournalStatement buildJournalStatement(JournalFilter& filter, const JournalSort& sort, qint64 ledgerId,
                                       bool notContains) {
    JournalStatement st;
    st.sql = QStringLiteral("SELECT id, addtime, lb, q1, q2, fl, bs, ljr FROM main_zvrk WHERE userid = ?");
    st.params << ledgerId;

    const QString column = searchFieldColumn(filter.kind);
    if (!column.isEmpty()) {
        filter.remembered = {column, notContains, filter.searchText};
        st.sql += QStringLiteral(" AND ") + fieldConditionSql(filter.remembered, st.params);
    } else if (filter.kind == JournalFilter::kTimeKind) {
        if (filter.combination != Combination::None && filter.fieldSearchActive && !filter.remembered.isEmpty()) {
            const QString field = fieldConditionSql(filter.remembered, st.params);
            const QString range = rangeSql(filter.range, st.params);
            const QString op =
                filter.combination == Combination::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
            st.sql += QStringLiteral(" AND ((") + field + QStringLiteral(")") + op + QStringLiteral("(") + range +
                      QStringLiteral("))");
        } else {
            st.sql += QStringLiteral(" AND ") + rangeSql(filter.range, st.params);
        }
    }

    if (sort.column >= 1 && sort.column <= 8)
        st.sql += QStringLiteral(" ORDER BY %1 %2")
                      .arg(QLatin1String(kSortKeys[sort.column]),
                           sort.ascending ? QLatin1String("ASC") : QLatin1String("DESC"));
    else
        st.sql += QStringLiteral(" ORDER BY addtime DESC");
    return st;
}

QStringList journalColumnTitles(const JournalSort& sort) {
    QStringList titles{QStringLiteral("id")};
    titles += QStringLiteral("序号/时间/类别/收入/支出/收支账户/经手人/备注").split(QLatin1Char('/'));
    if (sort.column >= 1 && sort.column <= 8)
        titles[sort.column] += sort.ascending ? QStringLiteral(" ↑") : QStringLiteral(" ↓");
    return titles;
}
