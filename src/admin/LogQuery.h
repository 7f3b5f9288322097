#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// What the log browser shows: everything of the ledger, or a time range narrowed by action and
// keyword.
struct LogFilter {
    bool all = true;
    QString from;    // DateTimeText, inclusive
    QString to;      // DateTimeText, inclusive
    QString project; // an action name; empty or "所有" for every action
    QString keyword; // part of the details; empty for any
};

struct LogStatement {
    QString sql;
    QVariantList params; // with a time range: the ledger, from and to come first
    // With a keyword: the same rows by a table scan, for a range holding much of the log, where
    // one pass over the table beats fetching every entry of the range through the time index.
    QString scanSql;
    QVariantList rangeParams; // the ledger, from, to (with scanSql only)
};

inline const QString kAllProjects = QStringLiteral("所有");

// "所有" and the action names the browser offers, in the order of its drop-down.
QStringList logProjectNames();

// The ledger's entries that pass the filter, newest first; every value bound.
LogStatement buildLogStatement(qint64 ledgerId, const LogFilter& filter);

// The keyword as a LIKE pattern that matches it literally anywhere ("\" escapes).
QString containsPattern(const QString& keyword);

// First part of the browser's status bar.
QString logFilterText(const LogFilter& filter);
