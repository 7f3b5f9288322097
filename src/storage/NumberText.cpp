#include "storage/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

QString trimZeros(QString s) {
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

// Fixed notation with 13 significant digits; precision grows as the magnitude shrinks.
QString fixed13(double value) {
    if (value == 0.0)
        return QStringLiteral("0");
    // Round to 13 significant digits first, so that the exponent is that of the rounded value.
    char sci[64];
    std::snprintf(sci, sizeof sci, "%.12e", value);
    const double rounded = std::strtod(sci, nullptr);
    const int exponent = int(std::floor(std::log10(std::fabs(rounded))));
    int decimals = 12 - exponent;
    if (decimals < 0)
        decimals = 0;
    if (decimals > 340)
        decimals = 340;
    std::string buffer(size_t(420 + decimals), '\0');
    const int n = std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, rounded);
    return trimZeros(QString::fromLatin1(buffer.data(), n));
}

} // namespace

QString amountText(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0.0)
        return QStringLiteral("0");
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e15 || magnitude < 1e-10) {
        QString s = QString::number(value, 'g', 13);
        return s;
    }
    return fixed13(value);
}

QString totalsNumberText(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    QString s = QString::number(std::round(value * 100.0) / 100.0, 'f', 2);
    if (s == QLatin1String("-0.00"))
        s = QStringLiteral("0.00");
    return s;
}

QString expressionNumberText(double value) {
    if (!std::isfinite(value))
        return {};
    return fixed13(value);
}

double readNumber(const QString& text) {
    std::string s;
    s.reserve(size_t(text.size()));
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        s.push_back(char(text[i++].unicode()));
    bool point = false;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            s.push_back(char(c.unicode()));
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            s.push_back('.');
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0.0;
    return std::strtod(s.c_str(), nullptr);
}
