#pragma once

#include <QString>
#include <QStringView>

// The engine behind a connection: SQLite only. A second engine adds its tag; the calls of
// Database, Query and Transaction into the engine branch on it (never a virtual call: row loops
// make millions of them), and so do the pieces of SqlDialect.
enum class Engine : quint8 { Sqlite };

// The few texts of SQL that differ between engines; every other statement is written once, in a
// form each engine takes. Table and column names come from fixed lists, never from input.
struct SqlDialect {
    Engine engine = Engine::Sqlite;

    // column holds the bound pattern, "\" escaping its "%", "_" and "\" (containsPattern); ASCII
    // letters match in either case, other letters only as they are.
    QString wordSearch(QStringView column, QStringView parameter = u"?") const;
    // column holds the bound word, its own "%" and "_" acting as wildcards and "\" as itself.
    // negated: does not hold it.
    QString wildcardSearch(QStringView column, bool negated) const;
    // column holds the bound text exactly, letter case counting.
    QString containsText(QStringView column, QStringView parameter = u"?") const;
    // The table named so that the planner reads it whole, in its own order, using no index.
    QString unindexed(QStringView table) const;
    // The column named so that the planner does not look it up through an index.
    QString unindexedColumn(QStringView column) const;
    // A SELECT whose one column, name, lists the tables of the file.
    QString tableNames() const;
    // Ends an INSERT so that Query::run gives the id of the row it inserted. SQLite reports the id
    // of an INSERT by itself (every id here is its row id), while a RETURNING clause there costs
    // a temporary table per run: nothing is added.
    QString returningId(QStringView column) const;
};
