#include "loans/LoanAmount.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <string>

std::optional<double> readLoanAmount(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^-?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    const QString trimmed = text.trimmed();
    if (!plain.match(trimmed).hasMatch())
        return std::nullopt;
    const std::string digits = trimmed.toStdString();
    double value = 0.0;
    // from_chars ignores the locale, which the application sets from the environment.
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    if (read.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}
