/*
 * Turns a LogFilter into SQL text with a separate list of bound values, and into the status bar's
 * wording of the same filter. Conditions and values are appended in step, because a question mark
 * takes its value by position. readLogRows() builds on this layout: it overwrites params[1] and
 * params[2] with narrower times and inserts conditions before the last ORDER BY.
 */
#include "admin/LogQuery.h"

#include "storage/SqlDialect.h"

// The filter compares these texts with name = ?, so an entry is found only if its action was
// logged in exactly the same characters; SettingsWindow::save(), for one, logs 修改设置.
QStringList logProjectNames() {
    return {kAllProjects,
            QStringLiteral("登录账本"),
            QStringLiteral("导出表格"),
            QStringLiteral("删除记录"),
            QStringLiteral("关闭账本"),
            QStringLiteral("添加收支"),
            QStringLiteral("编辑收支类别"),
            QStringLiteral("编辑收支账户"),
            QStringLiteral("修改收支"),
            QStringLiteral("查看对比图表"),
            QStringLiteral("查看项目图表"),
            QStringLiteral("修改设置"),
            QStringLiteral("添加借款"),
            QStringLiteral("修改借款"),
            QStringLiteral("还款登记"),
            QStringLiteral("取消还款"),
            QStringLiteral("删除借款"),
            QStringLiteral("撤销"),
            QStringLiteral("移入回收站"),
            QStringLiteral("还原回收站"),
            QStringLiteral("清理回收站")};
}

// The keyword 5%_a becomes %5\%\_a%; unescaped, its own % and _ would act as wildcards. The
// reserve covers the two outer percent signs, and escapes may grow the string further.
QString containsPattern(const QString& keyword) {
    QString pattern;
    pattern.reserve(keyword.size() + 2);
    pattern += QLatin1Char('%');
    for (const QChar c : keyword) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

namespace {

// A statement is built before it meets a connection: in the forms of the one engine there is.
const SqlDialect kDialect;

// isLetter() is true for Chinese characters as well, so the limit of 128 is what keeps a purely
// Chinese keyword on the faster substring branch.
bool hasAsciiLetter(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 128 && c.isLetter())
            return true;
    }
    return false;
}

} // namespace

LogStatement buildLogStatement(qint64 ledgerId, const LogFilter& filter) {
    LogStatement st;
    st.sql = QStringLiteral("SELECT id, addtime, name, nl FROM log_orvinta WHERE userid = ?");
    st.params << ledgerId;
    if (!filter.all) {
        st.sql += QStringLiteral(" AND addtime BETWEEN ? AND ?");
        st.params << filter.from << filter.to;
        if (!filter.project.isEmpty() && filter.project != kAllProjects) {
            st.sql += QStringLiteral(" AND name = ?");
            st.params << filter.project;
        }
        if (!filter.keyword.isEmpty() && hasAsciiLetter(filter.keyword)) {
            st.sql += QStringLiteral(" AND ") + kDialect.wordSearch(u"nl");
            st.params << containsPattern(filter.keyword);
        } else if (!filter.keyword.isEmpty()) {
            // LIKE folds the case of ASCII letters only: without them a plain substring test
            // finds the same entries, and faster.
            st.sql += QStringLiteral(" AND ") + kDialect.containsText(u"nl");
            st.params << filter.keyword;
        }
    }
    // Entries of one second: the later one first.
    st.sql += QStringLiteral(" ORDER BY addtime DESC, id DESC");
    if (!filter.all && !filter.keyword.isEmpty()) {
        // Copied from the finished text, so both statements share conditions, order and
        // placeholders and can take the same params. The replace must match the opening of the
        // query letter for letter, so the two texts have to change together.
        st.scanSql = st.sql;
        st.scanSql.replace(QStringLiteral("FROM log_orvinta WHERE userid = ?"),
                           QStringLiteral("FROM ") + kDialect.unindexed(u"log_orvinta") + QStringLiteral(" WHERE ") +
                               kDialect.unindexedColumn(u"userid") + QStringLiteral(" = ?"));
        st.rangeParams = {ledgerId, filter.from, filter.to};
    }
    return st;
}

QString logFilterText(const LogFilter& filter) {
    if (filter.all)
        return QStringLiteral("所有日志");
    const QString project = filter.project.isEmpty() ? kAllProjects : filter.project;
    return QStringLiteral("筛选：") + filter.from + QStringLiteral(" 到 ") + filter.to + QStringLiteral(" 项目：") +
           project + QStringLiteral(" 内容：") + filter.keyword;
}
