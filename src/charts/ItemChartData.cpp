/*
 * Sums one ledger's records of a span into pie slices with a single grouped query. Two flags of
 * the request pick the statement, and the rows are read in group order until they end or the
 * cancel flag is seen.
 */
#include "charts/ItemChartData.h"

#include "storage/Database.h"

ItemChartResult aggregateItems(Database& db, qint64 ledgerId, const ItemChartRequest& request,
                               const std::atomic<bool>& cancel) {
    // NULL and the empty text are one group: both are the unknown slice.
    static const QString kStatements[] = {
        QStringLiteral(
            "SELECT coalesce(lb, ''), coalesce(sum(q1), 0) FROM main_zvrk WHERE userid = ? AND addtime BETWEEN ? "
            "AND ? GROUP BY 1 ORDER BY 1"),
        QStringLiteral(
            "SELECT coalesce(lb, ''), coalesce(sum(q2), 0) FROM main_zvrk WHERE userid = ? AND addtime BETWEEN ? "
            "AND ? GROUP BY 1 ORDER BY 1"),
        QStringLiteral(
            "SELECT coalesce(fl, ''), coalesce(sum(q1), 0) FROM main_zvrk WHERE userid = ? AND addtime BETWEEN ? "
            "AND ? GROUP BY 1 ORDER BY 1"),
        QStringLiteral(
            "SELECT coalesce(fl, ''), coalesce(sum(q2), 0) FROM main_zvrk WHERE userid = ? AND addtime BETWEEN ? "
            "AND ? GROUP BY 1 ORDER BY 1"),
    };
    // The index relies on the order of the array: byAccount adds 2, expense adds 1, so an expense
    // chart by account takes entry 3, fl with q2.
    const QString& sql = kStatements[(request.byAccount ? 2 : 0) + (request.expense ? 1 : 0)];
    ItemChartResult result;
    Query q = db.query(sql, {ledgerId, request.from, request.to});
    while (q.next()) {
        if (cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        QString label = q.text(0);
        if (label.isEmpty())
            label = kUnknownSliceLabel;
        result.slices.append({label, q.real(1)});
    }
    // A cancel that arrives after the last row still marks the result, so the caller can drop it.
    result.cancelled = cancel.load();
    return result;
}
