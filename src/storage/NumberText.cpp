/*
 * Converts doubles to text for amounts, totals and expressions, and reads numbers back.
 * expressionNumberText does the digit work; amountText passes it the magnitudes from 1e-10 to just
 * below 1e15 and leaves the rest to QString::number. putAmountTextByText is the path putAmountText
 * takes for values it cannot write directly as whole cents. No state is kept between calls.
 */
#include "storage/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

QString amountText(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0.0)
        return QStringLiteral("0");
    const double magnitude = std::fabs(value);
    // With 13 digits 'g' would already turn to an exponent at 1e13 and below 1e-4; inside these
    // limits the plain form is used instead.
    if (magnitude >= 1e15 || magnitude < 1e-10)
        return QString::number(value, 'g', 13);
    return expressionNumberText(value);
}

char* NumberTextDetail::putAmountTextByText(char* p, double value) {
    const QByteArray text = amountText(value).toLatin1();
    Q_ASSERT(text.size() <= kMaxAmountTextBytes);
    // Copy and returned end share one bound, so they agree even where the assertion is compiled
    // out. No terminator is written.
    std::memcpy(p, text.constData(), size_t(std::min<qsizetype>(text.size(), kMaxAmountTextBytes)));
    return p + std::min<qsizetype>(text.size(), kMaxAmountTextBytes);
}

QString totalsNumberText(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    // -0.001 rounds to negative zero here, so a resulting "-0.00" loses its sign below.
    QString s = QString::number(std::round(value * 100.0) / 100.0, 'f', 2);
    if (s == QLatin1String("-0.00"))
        s = QStringLiteral("0.00");
    return s;
}

QString expressionNumberText(double value) {
    if (!std::isfinite(value))
        return {};
    if (value == 0.0)
        return QStringLiteral("0");
    // Built from the 13 rounded digits themselves: printing the rounded double in fixed notation
    // would show its binary tail above 2^53, and the C library's formatting follows the locale.
    char buffer[40];
    // One digit before the point and 12 after it make the 13 significant ones: 12.5 gives
    // "1.250000000000e+01".
    const auto printed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 12);
    std::string_view s(buffer, size_t(printed.ptr - buffer)); // [-]d.dddddddddddde[+-]xx
    const bool negative = s.front() == '-';
    if (negative)
        s.remove_prefix(1);
    const size_t e = s.find('e');
    std::string digits(1, s[0]);
    // Skips the point: 12.5 leaves the digits "1250000000000" and the exponent 1.
    digits.append(s.substr(2, e - 2));
    int exponent = 0;
    const char* exponentStart = s.data() + e + 1;
    const bool negativeExponent = *exponentStart == '-';
    // Starts behind the sign because from_chars does not accept a "+".
    std::from_chars(exponentStart + 1, s.data() + s.size(), exponent);
    if (negativeExponent)
        exponent = -exponent;

    const int digitCount = int(digits.size());
    std::string text;
    // The point falls behind all 13 digits: 1e14 has exponent 14 and gets two more zeros.
    if (exponent >= digitCount - 1) {
        text = digits + std::string(size_t(exponent - (digitCount - 1)), '0');
    } else if (exponent >= 0) {
        text = digits.substr(0, size_t(exponent + 1)) + '.' + digits.substr(size_t(exponent + 1));
    } else {
        // 0.00001 has exponent -5, so four zeros go between the point and the digits.
        text = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    }
    // Without a point the trailing zeros are part of the whole number and must stay.
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    if (negative)
        text.insert(text.begin(), '-');
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

double readNumber(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    std::string whole;
    std::string fraction;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            (point ? fraction : whole).push_back(char(c.unicode()));
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            break;
    }
    if (whole.empty() && fraction.empty())
        return 0.0;
    // from_chars ignores the locale, which the application sets from the environment.
    std::string number = negative ? "-" : "";
    // ".5" becomes "0.5" and "5." becomes "5", forms from_chars takes whole.
    number += whole.empty() ? "0" : whole;
    if (!fraction.empty())
        number += '.' + fraction;
    double value = 0.0;
    const auto read = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
    if (read.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: too large reads as infinity, too small as zero.
        const bool large = whole.find_first_not_of('0') != std::string::npos;
        // from_chars leaves value untouched on a range error; a nonzero whole digit means the
        // number was too large, not too small.
        value = large ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative)
            value = -value;
    }
    return value;
}
