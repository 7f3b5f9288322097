#include "loans/LoanAmount.h"

#include <charconv>
#include <cmath>
#include <string>

std::optional<double> readLoanAmount(const QString& text) {
    // -?([0-9]+(\.[0-9]*)?|\.[0-9]+), checked by hand: a grid of thousands of rows reads one per row.
    const QStringView trimmed = QStringView(text).trimmed();
    std::string digits;
    digits.reserve(size_t(trimmed.size()));
    bool point = false;
    bool anyDigit = false;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const char16_t c = trimmed[i].unicode();
        if (c >= u'0' && c <= u'9')
            anyDigit = true;
        else if (c == u'.' && !point)
            point = true;
        else if (!(c == u'-' && i == 0))
            return std::nullopt;
        digits.push_back(char(c));
    }
    if (!anyDigit)
        return std::nullopt;
    double value = 0.0;
    // from_chars ignores the locale, which the application sets from the environment.
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    if (read.ec != std::errc() || read.ptr != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double storedOutstanding(double value) {
    if (!std::isfinite(value))
        return value;
    if (std::fabs(value) <= 0.0000001)
        return 0.0;
    char buffer[40];
    const auto printed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 12);
    double rounded = value;
    std::from_chars(buffer, printed.ptr, rounded, std::chars_format::scientific);
    return rounded;
}
