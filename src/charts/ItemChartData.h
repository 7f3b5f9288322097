#pragma once

#include <QString>
#include <QVector>
#include <atomic>

class Database;

// Income or expense of a span divided among categories or accounts: one slice per group.

inline const QString kUnknownSliceLabel = QStringLiteral("Orvinta未知");

struct ItemChartRequest {
    QString from; // DateTimeText, both ends included
    QString to;
    bool byAccount = false; // group by fl instead of lb
    bool expense = false;   // sum q2 instead of q1
};

struct ItemSlice {
    QString label;
    double value = 0.0;
};

struct ItemChartResult {
    QVector<ItemSlice> slices; // ordered by the group's text; NULL and empty first, as one slice
    bool cancelled = false;
};

// One GROUP BY statement, every value bound, the column names from a fixed pair. Safe on a worker.
ItemChartResult aggregateItems(Database& db, qint64 ledgerId, const ItemChartRequest& request,
                               const std::atomic<bool>& cancel);
