#include "expr/ReportFormula.h"

#include "storage/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// Divisors this close to zero count as zero.
constexpr double kNearZero = 1e-7;

// The value as 13-digit number text would read back: every running value is kept that way.
// Both directions round correctly, so this equals readNumber(expressionNumberText(value)).
double rounded(double value) {
    if (value == 0.0)
        return 0.0;
    char buffer[40];
    const auto printed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 12);
    double read = 0.0;
    const auto parsed = std::from_chars(buffer, printed.ptr, read, std::chars_format::scientific);
    // Only a value below the smallest normal double can fail here; its text reads as 0.
    return parsed.ec == std::errc() ? read : 0.0;
}

// A failed step: the running value is gone.
using Value = std::optional<double>;

Value finiteValue(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// "2^3" is 8, "2^" is 1, "^2" is 0; a second "^" fails.
Value piece(QStringView text) {
    const qsizetype power = text.indexOf(u'^');
    if (power < 0)
        return finiteValue(readNumber(text));
    if (text.indexOf(u'^', power + 1) >= 0)
        return std::nullopt;
    return finiteValue(std::pow(readNumber(text.left(power)), readNumber(text.mid(power + 1))));
}

// The text split at the separator: the first part's value times a running value over the other
// parts, which starts at 1 and is kept as number text after every step.
template <typename Part, typename Step>
Value firstTimesRunning(QStringView text, char16_t separator, Part part, Step step) {
    double first = 0.0;
    double running = 1.0;
    qsizetype start = 0;
    for (bool isFirst = true;; isFirst = false) {
        const qsizetype at = text.indexOf(QChar(separator), start);
        const Value value = part(text.mid(start, (at < 0 ? text.size() : at) - start));
        if (!value)
            return std::nullopt;
        if (isFirst) {
            first = *value;
        } else {
            const Value next = step(running, *value);
            if (!next)
                return std::nullopt;
            running = rounded(*next);
        }
        if (at < 0)
            break;
        start = at + 1;
    }
    return finiteValue(first * running);
}

// pieces joined by "/": the first times 1 / second / third …
Value factor(QStringView text) {
    return firstTimesRunning(text, u'/', piece, [](double quotient, double divisor) -> Value {
        if (std::fabs(divisor) <= kNearZero)
            return std::nullopt;
        return finiteValue(quotient / divisor);
    });
}

// factors joined by "*": the first times the product of the others.
Value part(QStringView text) {
    return firstTimesRunning(text, u'*', factor,
                             [](double product, double value) { return finiteValue(product * value); });
}

// parts joined by "-". A "-" right after "*", "/", "^" or a splitting "-" is the sign of the
// number after it; one at the start splits off an empty part, so "-2^2" is 0 - 4.
Value term(QStringView text) {
    double first = 0.0;
    double running = 0.0;
    qsizetype start = 0;
    qsizetype lastSplit = -2;
    bool isFirst = true;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size()) {
            if (text[i] != u'-')
                continue;
            if (i > 0) {
                const QChar before = text[i - 1];
                if (before == u'*' || before == u'/' || before == u'^' || (before == u'-' && lastSplit == i - 1))
                    continue;
            }
            lastSplit = i;
        }
        const Value value = part(text.mid(start, i - start));
        if (!value)
            return std::nullopt;
        if (isFirst) {
            first = *value;
            isFirst = false;
        } else {
            running = rounded(running - *value);
            if (!std::isfinite(running))
                return std::nullopt;
        }
        start = i + 1;
    }
    return finiteValue(first + running);
}

} // namespace

std::optional<double> EvaluateFlatFormula(const QString& text) {
    const QStringView view(text);
    double first = 0.0;
    double rest = 0.0;
    qsizetype start = 0;
    for (bool isFirst = true;; isFirst = false) {
        const qsizetype plus = view.indexOf(u'+', start);
        const Value value = term(view.mid(start, (plus < 0 ? view.size() : plus) - start));
        if (!value)
            return std::nullopt;
        if (isFirst)
            first = *value;
        else
            rest += *value;
        if (plus < 0)
            break;
        start = plus + 1;
    }
    return finiteValue(first + rest);
}

std::optional<double> tryEvaluateFormula(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("pi"), QLatin1String("3.1415926535"), Qt::CaseInsensitive);
    t.replace(QLatin1Char('e'), QLatin1String("2.718282"), Qt::CaseInsensitive);
    // Innermost bracket first: the last "(" and the first ")" after it.
    for (;;) {
        const qsizetype open = t.lastIndexOf(QLatin1Char('('));
        if (open < 0 || !t.contains(QLatin1Char(')')))
            break;
        const qsizetype close = t.indexOf(QLatin1Char(')'), open + 1);
        if (close < 0)
            return std::nullopt;
        // A bracket that fails counts as 0 and the rest goes on.
        const std::optional<double> inner = EvaluateFlatFormula(t.mid(open + 1, close - open - 1));
        t.replace(open, close - open + 1, expressionNumberText(inner.value_or(0.0)));
    }
    const std::optional<double> value = EvaluateFlatFormula(t);
    if (!value)
        return std::nullopt;
    return rounded(*value);
}

double EvaluateFormula(const QString& text) {
    return tryEvaluateFormula(text).value_or(0.0);
}
