#pragma once

#include <QString>

#include <optional>

// Formulas of the report's computed columns, after the builder has put each row's cell texts in
// place of the "[title]" references ("12*(52+13)/(14-3)-20"). The text is split at the operators
// level by level: "+", then "-", "*", "/" and "^" (one per factor). Running values are kept as
// 13-digit number text between steps, so "1/3*3" is 0.9999999999999. "pi" and "e" (any case) are
// the constants 3.1415926535 and 2.718282. Text that is not part of a number reads as 0.
// Pure; safe on any thread.

// The formula's value, or 0 when the evaluation fails (division by zero, "2^3^2", a "(" without a
// ")" after it, a value that is not finite).
double EvaluateFormula(const QString& text);

// The same evaluation, telling a failure apart from a real 0.
std::optional<double> tryEvaluateFormula(const QString& text);

// One text without brackets; std::nullopt when it fails.
std::optional<double> EvaluateFlatFormula(const QString& text);
