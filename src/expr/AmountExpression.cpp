#include "expr/AmountExpression.h"

#include "storage/NumberText.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace {

// Amounts have always been computed with this value, so results such as sin(30) = 0.499999999987
// must keep it rather than a more precise one.
constexpr double kPi = 3.1415926535;
// Divisors and dividends this close to zero count as zero.
constexpr double kNearZero = 1e-7;

// The minus sign of a value the evaluator writes back into the text. It stays attached to its
// number: written as a plain "-", the result of (1-3) in "1+(1-3)*(2-5)" would become a boundary
// or join another sign ("1+--6"), and the amount would come out wrong. A typed "-" keeps the usual
// rules. Input text never holds this character (see fromInput).
constexpr QChar kValueMinus(0xFDD0);
// Stands in for a typed kValueMinus; dropped like any other foreign character.
constexpr QChar kForeign(0xFDD1);

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSign(QChar c) {
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

bool endsInNumber(const QString& text) {
    return !text.isEmpty() && (isDigit(text.back()) || text.back() == QLatin1Char('.'));
}

QString fromInput(const QString& text) {
    QString t = text;
    t.replace(kValueMinus, kForeign);
    return t;
}

// The result as callers see it: the attached sign becomes an ordinary "-", and a typed sign in
// front of it ("-(0-5)") cancels it.
QString toOutput(QString text) {
    if (text.size() >= 2 && text[0] == QLatin1Char('-') && text[1] == kValueMinus)
        text.remove(0, 2);
    text.replace(kValueMinus, QLatin1Char('-'));
    return text;
}

// A value about to be written back: its "-" becomes the attached sign.
QString attached(QString text) {
    if (text.size() >= 3 && text[0] == QLatin1Char('-') && text[1] == kValueMinus)
        return text.mid(2);
    if (text.size() >= 2 && text[0] == QLatin1Char('-') && (isDigit(text[1]) || text[1] == QLatin1Char('.')))
        text[0] = kValueMinus;
    return text;
}

// Appends to the bracket pass's output. An attached sign right after a number is juxtaposition,
// which joins the texts: "(2)(-1)" reads "2-1".
void appendKept(QString& out, QChar c) {
    out.append(c == kValueMinus && endsInNumber(out) ? QLatin1Char('-') : c);
}

// The backslash is dropped like any other foreign character: it has no meaning in an amount.
bool isKept(QChar c) {
    switch (c.unicode()) {
    case '.':
    case '+':
    case '-':
    case '*':
    case '/':
    case '^':
        return true;
    default:
        return isDigit(c) || c == kValueMinus;
    }
}

// End of the operand that starts at `from`: an optional sign, then digits with at most one point.
qsizetype operandEnd(const QString& text, qsizetype from) {
    qsizetype end = from;
    if (end < text.size() && isSign(text[end]))
        ++end;
    if (end < text.size() && text[end] == kValueMinus)
        ++end;
    bool point = false;
    for (; end < text.size(); ++end) {
        if (text[end] == QLatin1Char('.') && !point)
            point = true;
        else if (!isDigit(text[end]))
            break;
    }
    return end;
}

// The number an operand's text stands for; without an attached sign this is plain readNumber.
double operandValue(const QString& text, qsizetype from, qsizetype to) {
    double sign = 1.0;
    if (to - from >= 2 && isSign(text[from]) && text[from + 1] == kValueMinus) {
        sign = text[from] == QLatin1Char('-') ? 1.0 : -1.0;
        from += 2;
    } else if (to - from >= 1 && text[from] == kValueMinus) {
        sign = -1.0;
        from += 1;
    }
    return sign * readNumber(text.mid(from, to - from));
}

enum class Pass { Power, Multiply };

// One pass of the power or the multiplication level. The left operand is whatever stands between
// the latest boundary and the operator; a "-" at the very start is a sign and never a boundary.
// Returns false when the whole expression fails.
bool rewriteLevel(QString& text, Pass pass) {
    qsizetype boundary = -1;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        const bool isOperator =
            pass == Pass::Power ? c == QLatin1Char('^') : (c == QLatin1Char('*') || c == QLatin1Char('/'));
        if (isOperator) {
            const qsizetype end = operandEnd(text, i + 1);
            const double left = operandValue(text, boundary + 1, i);
            const double right = operandValue(text, i + 1, end);
            double value = 0.0;
            if (c == QLatin1Char('^')) {
                value = std::pow(left, right);
            } else if (c == QLatin1Char('*')) {
                value = left * right;
            } else {
                if (std::fabs(right) <= kNearZero)
                    return false;
                value = std::fabs(left) <= kNearZero ? 0.0 : left / right;
            }
            // A non-finite value has no number text; without this check the text would shrink
            // into something meaningless instead of failing.
            const QString result = expressionNumberText(value);
            if (result.isEmpty())
                return false;
            text.replace(boundary + 1, end - boundary - 1, attached(result));
            i = boundary + 1;
            continue;
        }
        const bool isBoundary = c == QLatin1Char('+') || (c == QLatin1Char('-') && i > 0) ||
                                (pass == Pass::Power && (c == QLatin1Char('*') || c == QLatin1Char('/')));
        if (isBoundary)
            boundary = i;
        ++i;
    }
    return true;
}

// The addition level: everything before the first operator is one (possibly signed) number.
bool rewriteSums(QString& text) {
    for (;;) {
        qsizetype op = -1;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('+') || (text[i] == QLatin1Char('-') && i > 0)) {
                op = i;
                break;
            }
        }
        if (op < 0)
            return true;
        const qsizetype end = operandEnd(text, op + 1);
        const double left = operandValue(text, 0, op);
        const double right = operandValue(text, op + 1, end);
        const QString result = expressionNumberText(text[op] == QLatin1Char('+') ? left + right : left - right);
        if (result.isEmpty())
            return false;
        text.replace(0, end, attached(result));
    }
}

enum class Function { Sine, Cosine, Tangent, Cotangent };

struct FunctionName {
    QLatin1String name;
    Function function;
};

constexpr FunctionName kFunctions[] = {
    {QLatin1String("sin("), Function::Sine},
    {QLatin1String("cos("), Function::Cosine},
    {QLatin1String("tg("), Function::Tangent},
    {QLatin1String("ctg("), Function::Cotangent},
};

// First occurrence of the name at or after `from`; a "tg(" that ends a "ctg(" is not a tangent.
qsizetype findFunction(const QString& text, const FunctionName& f, qsizetype from) {
    qsizetype pos = text.indexOf(f.name, from);
    if (f.function == Function::Tangent) {
        while (pos > 0 && text[pos - 1] == QLatin1Char('c'))
            pos = text.indexOf(f.name, pos + 1);
    }
    return pos;
}

double functionValue(Function function, double degrees) {
    const double radians = degrees * kPi / 180.0;
    switch (function) {
    case Function::Sine:
        return std::sin(radians);
    case Function::Cosine:
        return std::cos(radians);
    case Function::Tangent:
        return std::tan(radians);
    case Function::Cotangent:
        return 1.0 / std::tan(radians);
    }
    return 0.0;
}

QString evaluateFlat(const QString& text) {
    QString t = text;
    if (t.contains(QLatin1Char('^')) && !rewriteLevel(t, Pass::Power))
        return {};
    if ((t.contains(QLatin1Char('*')) || t.contains(QLatin1Char('/'))) && !rewriteLevel(t, Pass::Multiply))
        return {};
    if (!rewriteSums(t))
        return {};
    return t;
}

QString resolveBrackets(const QString& text) {
    // One forward scan that builds the rewritten text; the positions of open brackets refer to it.
    QString out;
    out.reserve(text.size());
    QList<qsizetype> open;
    for (const QChar c : text) {
        if (c == QLatin1Char('(')) {
            open.append(out.size());
            out.append(c);
        } else if (c == QLatin1Char(')')) {
            if (open.isEmpty())
                continue;
            const qsizetype p = open.takeLast();
            const QString inner = evaluateFlat(out.mid(p + 1));
            if (inner.isEmpty())
                return {};
            out.truncate(p);
            const QString value = attached(inner);
            for (const QChar v : value)
                appendKept(out, v);
        } else if (isKept(c)) {
            appendKept(out, c);
        }
    }
    if (!open.isEmpty()) {
        QString closed;
        closed.reserve(out.size());
        qsizetype next = 0;
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (next < open.size() && open[next] == i)
                ++next;
            else
                appendKept(closed, out[i]);
        }
        out = closed;
    }
    return evaluateFlat(out);
}

QString expandFunctions(const QString& text) {
    QString t = text;
    for (const FunctionName& f : kFunctions) {
        const qsizetype nameLength = f.name.size();
        qsizetype from = 0;
        for (;;) {
            const qsizetype pos = findFunction(t, f, from);
            if (pos < 0)
                break;
            // Deleting text can join a new name across the gap, so the search backs up by a name's length.
            const qsizetype backedUp = std::max<qsizetype>(0, pos - (nameLength - 1));
            const qsizetype argumentStart = pos + nameLength;
            const qsizetype close = t.indexOf(QLatin1Char(')'), argumentStart);
            if (close < 0) {
                // A call left open ("sin(30"): the name is dropped and its argument stays, as an
                // unmatched bracket would be dropped.
                t.remove(pos, nameLength);
                from = backedUp;
                continue;
            }
            if (close == argumentStart) {
                t.remove(close, 1);
                t.remove(pos, nameLength);
                from = backedUp;
                continue;
            }
            const QString argument = resolveBrackets(t.mid(argumentStart, close - argumentStart));
            if (argument.isEmpty())
                return {};
            const double degrees = operandValue(argument, 0, argument.size());
            const QString value = expressionNumberText(functionValue(f.function, degrees));
            if (value.isEmpty())
                return {};
            const QString written = attached(value);
            t.replace(pos, close + 1 - pos, written);
            // A number text holds no letters, so no name can start inside it.
            from = pos + written.size();
        }
    }
    return resolveBrackets(t);
}

} // namespace

QString EvaluateAmount(const QString& text) {
    return ExpandFunctions(text);
}

QString ExpandFunctions(const QString& text) {
    return toOutput(expandFunctions(fromInput(text)));
}

QString ResolveBrackets(const QString& text) {
    return toOutput(resolveBrackets(fromInput(text)));
}

QString EvaluateFlat(const QString& text) {
    return toOutput(evaluateFlat(fromInput(text)));
}

bool isAmountNumber(const QString& text) {
    qsizetype i = !text.isEmpty() && text[0] == QLatin1Char('-') ? 1 : 0;
    bool digit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i]))
            digit = true;
        else if (text[i] == QLatin1Char('.') && !point)
            point = true;
        else
            return false;
    }
    return digit && std::isfinite(readNumber(text));
}
