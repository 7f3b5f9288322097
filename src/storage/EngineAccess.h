#pragma once

#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;
class Database;
class Query;

// For tests and benchmarks only: the SQLite connection behind a Database, for faults injected
// (commit hooks, functions, a connection held by another thread) and for the bare floors that
// benchmarks measure. The program itself goes through Database, Query and Transaction alone.
namespace EngineAccess {

sqlite3* connection(const Database& db);
// The prepared statement behind a query.
sqlite3_stmt* statement(const Query& query);
// Binds a value as Database binds the values of a query.
bool bind(sqlite3_stmt* stmt, int index, const QVariant& value);

} // namespace EngineAccess
