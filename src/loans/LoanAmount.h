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
