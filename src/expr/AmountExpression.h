#pragma once

#include <QString>

// Amounts may be typed as small expressions ("12.5*3+4", "(120-15)/3", "2*sin(30)"). The evaluation
// rewrites the text itself: every operation is replaced by its result's number text (13 significant
// digits) before the next one is done, so intermediate results are rounded ("1/3*3" is
// "0.9999999999999"). Text without any operation comes back as typed, only cleaned ("12.50", "007").
// Errors (division by zero, "()", a non-finite value) give the empty text. Pure; safe on any thread.

// The entry point for the amount cells and boxes: ExpandFunctions of the text.
QString EvaluateAmount(const QString& text);

// Replaces every "sin(", "cos(", "tg(" and "ctg(" call (degrees) by its value, then ResolveBrackets.
QString ExpandFunctions(const QString& text);

// Drops everything but digits, ".", operators and brackets, evaluates bracketed parts innermost
// first, then the rest; unmatched brackets are dropped.
QString ResolveBrackets(const QString& text);

// Evaluates a text without brackets: "^", then "*" and "/", then "+" and "-", each left to right.
QString EvaluateFlat(const QString& text);

// True when an evaluated amount can go into a number column: an optional "-", digits with at most
// one point, and a finite value. Text without an operation comes back as typed, so the evaluation
// may also give "1.2.3", "." or "-", and a run of 400 nines is too large for a number.
bool isAmountNumber(const QString& text);
