/*
 * Assembles SQL fragments by joining the given names and parameters as they are, without quoting;
 * values reach the statement only through binding.
 */
#include "storage/SqlDialect.h"

QString SqlDialect::wordSearch(QStringView column, QStringView parameter) const {
    return column.toString() + QStringLiteral(" LIKE ") + parameter.toString() + QStringLiteral(" ESCAPE '\\'");
}

// The wildcards are added in SQL, so the caller binds the bare word.
QString SqlDialect::wildcardSearch(QStringView column, bool negated) const {
    return column.toString() + (negated ? QStringLiteral(" NOT LIKE ") : QStringLiteral(" LIKE ")) +
           QStringLiteral("'%' || ? || '%'");
}

// instr counts positions from 1 and gives 0 when the text is absent.
QString SqlDialect::containsText(QStringView column, QStringView parameter) const {
    return QStringLiteral("instr(") + column.toString() + QStringLiteral(", ") + parameter.toString() +
           QStringLiteral(") > 0");
}

QString SqlDialect::unindexed(QStringView table) const {
    return table.toString() + QStringLiteral(" NOT INDEXED");
}

// The unary plus leaves the value alone but makes the term an expression, which no longer matches
// a column's index.
QString SqlDialect::unindexedColumn(QStringView column) const {
    return QLatin1Char('+') + column.toString();
}

QString SqlDialect::tableNames() const {
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'");
}

QString SqlDialect::returningId(QStringView) const {
    return {};
}
