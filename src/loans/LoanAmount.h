#pragma once

#include <QString>
#include <optional>

// Loan and repayment amounts are typed as plain decimal numbers ("1000", "12.5", ".5"): no grouping
// commas, no exponent, no expression, so that "1,000" can never be read as 1. A leading "-" is
// accepted so that the caller can say that the amount must be above zero.

// The number, or nothing for text that is not a plain finite number (empty text included).
std::optional<double> readLoanAmount(const QString& text);

// Above the tolerance of 1e-7: the test for an amount that counts.
inline bool isPositiveAmount(double value) {
    return value > 0.0000001;
}

// An outstanding amount as it is stored after money moved: rounded to the 13 significant digits
// that amountText shows, and 0 for a rest within the tolerance of zero, so that repayments in
// whole cents leave 0 and not a binary tail such as 1.136868377216e-13.
double storedOutstanding(double value);
