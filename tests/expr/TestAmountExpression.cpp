/*
 * Checks a text calculator that accepts loosely typed arithmetic and returns the result as digits,
 * or an empty string when there is no usable value. Tables of fixed cases settle cleaning,
 * precedence, brackets, functions in degrees and rounding, while random and very long inputs test
 * what must hold for any text. Two tests work out the expected answer themselves: one follows
 * digits and bracket pairs, the other generates an expression together with its value. The random
 * generators have fixed seeds, so a failing input comes back on the next run.
 */
#include "expr/AmountExpression.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// What any evaluation may leave: nothing, or digits and points after an optional sign. No operator
// and no foreign character survives.
const QRegularExpression kEvaluatedShape(QStringLiteral("^-?[0-9.]*$"));
// The number text of an operation's result.
const QRegularExpression kNumberText(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]*[1-9])?$"));

// The length counts alphabet entries, not characters, so an entry such as "sin(" makes the text
// longer than the number given. The alphabet must not be empty.
QString pick(QRandomGenerator& random, const QStringList& alphabet, int length) {
    QString text;
    for (int i = 0; i < length; ++i)
        text += alphabet[int(random.bounded(int(alphabet.size())))];
    return text;
}

// Value rounded to 13 significant digits, as every written-back result is; an exact tie goes to
// the even digit, as in the C library's formatting.
double rounded(double value) {
    // One digit before the point and twelve after make 13: 1/3 becomes 3.333333333333e-01. Reading
    // that text back gives the double nearest to the rounded decimal, which is what allows the
    // exact comparison with the evaluator's parsed result.
    char text[64];
    std::snprintf(text, sizeof text, "%.12e", value);
    return std::strtod(text, nullptr);
}

// A random expression of "+ - * / ^", brackets and literals, written so that no two operands touch
// and a sign appears only in front of a sequence's first operand, together with its value from a
// conventional evaluation that rounds after every operation and applies the same near-zero rules
// (the leading sign belongs to the first operand, as in "-3^2"). std::nullopt: the expression fails.
struct Generated {
    QString text;
    std::optional<double> value;
};

// Turns an overflow to infinity and the NaN of a negative base with a fractional exponent into a
// failure; any finite result is rounded before the next operation uses it.
std::optional<double> checked(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    return rounded(value);
}

// Builds one to five operands with operators between them, then computes the value in three
// passes. The depth falls by one for each nested bracket, and at 0 only literals are produced,
// which ends the recursion. Text and value grow side by side, so a change to one must be matched
// in the other.
Generated generateSequence(QRandomGenerator& random, int depth) {
    static const double literals[] = {0, 1, 2, 3, 7, 10, 12, 45, 99, 0.25, 0.5, 1.5, 12.75};
    const int count = 1 + int(random.bounded(5));
    QString text;
    QList<std::optional<double>> values;
    QList<QChar> operators;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            // The string lists the four basic operators twice and the power once, so a power is
            // drawn one time in nine. More powers would make overflow and failure more frequent.
            const QChar op = QStringLiteral("+-*/+-*/^")[int(random.bounded(9))];
            operators.append(op);
            text += op;
        }
        const bool negated = i == 0 && random.bounded(4) == 0;
        // A single negated bracket is not generated as a whole sequence; a negated one needs
        // further operands after it. The conditions also decide how many random numbers are drawn,
        // so reordering them changes the expressions a seed produces.
        if (depth > 0 && random.bounded(3) == 0 && (!negated || count > 1)) {
            const Generated inner = generateSequence(random, depth - 1);
            text += (negated ? QStringLiteral("-(") : QStringLiteral("(")) + inner.text + u')';
            // The sign is applied to the bracket's value before any power sees it: -(3)^2 counts
            // as (-3)^2, which is 9. A failed bracket stays failed.
            values.append(inner.value ? std::optional<double>(negated ? -*inner.value : *inner.value) : std::nullopt);
        } else {
            const double literal = literals[random.bounded(int(std::size(literals)))];
            // A negated zero is written without its sign. Its value becomes -0.0, which still
            // compares equal to the 0 parsed from the result.
            text += (negated && literal != 0 ? QStringLiteral("-") : QString()) + QString::number(literal);
            values.append(negated ? -literal : literal);
        }
    }
    // A failed bracket fails the whole expression even where a factor of 0 might seem to cancel
    // it. The text is still returned, since the evaluator must fail on it as well.
    for (const auto& value : std::as_const(values)) {
        if (!value)
            return {text, std::nullopt};
    }
    // Powers, then products and quotients, then sums, each left to right.
    const auto reduce = [&](const QString& level) {
        // One pass applies the operators of its level and copies the others, always keeping one
        // value more than operators. For 2-3^2*4 the first pass leaves 2, 9, 4 with - and *, the
        // second 2, 36 with -, and the third -34.
        QList<std::optional<double>> outValues{values[0]};
        QList<QChar> outOperators;
        for (int i = 0; i < operators.size(); ++i) {
            const QChar op = operators[i];
            // This reference points into outValues, so it must not be used after the append below,
            // which may move the storage; the continue makes sure of that.
            std::optional<double>& left = outValues.last();
            const std::optional<double> right = values[i + 1];
            if (!level.contains(op)) {
                outOperators.append(op);
                outValues.append(right);
                continue;
            }
            // Once a step has failed, later operators pass the failure on, so it reaches the
            // single value that remains after the last pass.
            if (!left || !right) {
                left = std::nullopt;
            } else if (op == u'^') {
                left = checked(std::pow(*left, *right));
            } else if (op == u'*') {
                left = checked(*left * *right);
            } else if (op == u'/') {
                // The divisor is tested first, so 0/0 fails instead of giving 0. With a valid
                // divisor, a dividend of at most 1e-7 in size gives exactly 0.
                if (std::fabs(*right) <= 1e-7)
                    left = std::nullopt;
                else
                    left = std::fabs(*left) <= 1e-7 ? 0.0 : checked(*left / *right);
            } else {
                left = checked(op == u'+' ? *left + *right : *left - *right);
            }
        }
        // The lists are replaced only after the loop, because the loop index still refers to the
        // old ones.
        values = outValues;
        operators = outOperators;
    };
    // The order of these calls is the precedence. After the third one no operator is left and
    // values holds one element.
    reduce(QStringLiteral("^"));
    reduce(QStringLiteral("*/"));
    reduce(QStringLiteral("+-"));
    // A failure anywhere fails the whole expression.
    return {text, values[0]};
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the test of
// the same name and is not a test itself.
class TestAmountExpression : public QObject {
    Q_OBJECT

private slots:
    void evaluates_data();
    void evaluates();
    void hugeAndTinyNumbers_data();
    void hugeAndTinyNumbers();
    void stepsCanBeUsedAlone();
    void anyTextGivesEmptyOrDigits();
    void textWithoutOperationComesBackCleaned();
    void operationsMatchAConventionalEvaluation();
    void amountNumbers_data();
    void amountNumbers();
};

// Each row gives a typed text and the exact result text, not just its value, so trailing zeros and
// the number of digits matter. An empty result covers both input without any digits and a
// calculation that fails.
void TestAmountExpression::evaluates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Cleaning
    QTest::newRow("currency sign") << QStringLiteral("12元") << QStringLiteral("12");
    QTest::newRow("grouping comma") << QStringLiteral("1,000") << QStringLiteral("1000");
    QTest::newRow("letters only") << QStringLiteral("abc") << QString();
    QTest::newRow("empty") << QString() << QString();
    // Cleaning joins the digits 1 and 2 before operands are read, so this is 12+3.
    QTest::newRow("blanks and Chinese") << QStringLiteral(" 1 2 元 + 3 角") << QStringLiteral("15");
    QTest::newRow("upper-case name is no function") << QStringLiteral("SIN(30)") << QStringLiteral("30");

    // Precedence and signs
    QTest::newRow("1+2*3") << QStringLiteral("1+2*3") << QStringLiteral("7");
    QTest::newRow("(1+2)*3") << QStringLiteral("(1+2)*3") << QStringLiteral("9");
    QTest::newRow("2-3*4") << QStringLiteral("2-3*4") << QStringLiteral("-10");
    QTest::newRow("5--3") << QStringLiteral("5--3") << QStringLiteral("8");
    // The minus after * is a sign: 2*-3 is -6, times 4 is -24, plus 3 is -21.
    QTest::newRow("3+2*-3*4") << QStringLiteral("3+2*-3*4") << QStringLiteral("-21");
    QTest::newRow("-3^2 sign belongs to the number") << QStringLiteral("-3^2") << QStringLiteral("9");
    QTest::newRow("2-3^2") << QStringLiteral("2-3^2") << QStringLiteral("-7");
    QTest::newRow("2^-1") << QStringLiteral("2^-1") << QStringLiteral("0.5");
    // This is (2^3)^2 = 64; grouping from the right would give 2^9 = 512.
    QTest::newRow("2^3^2 left to right") << QStringLiteral("2^3^2") << QStringLiteral("64");
    QTest::newRow("8/2/2 left to right") << QStringLiteral("8/2/2") << QStringLiteral("2");
    QTest::newRow("12.5*3+4") << QStringLiteral("12.5*3+4") << QStringLiteral("41.5");
    QTest::newRow("(120-15)/3") << QStringLiteral("(120-15)/3") << QStringLiteral("35");
    QTest::newRow("2*1.50+1*2.5+3") << QStringLiteral("2*1.50+1*2.5+3") << QStringLiteral("8.5");
    QTest::newRow("3*05") << QStringLiteral("3*05") << QStringLiteral("15");

    // Missing operands read as 0; juxtaposition joins the texts
    QTest::newRow("+5") << QStringLiteral("+5") << QStringLiteral("5");
    QTest::newRow("5-") << QStringLiteral("5-") << QStringLiteral("5");
    QTest::newRow("*5") << QStringLiteral("*5") << QStringLiteral("0");
    QTest::newRow("5*") << QStringLiteral("5*") << QStringLiteral("0");
    // The missing divisor reads as 0, so this fails like 5/0, whereas 5* gives a valid 0.
    QTest::newRow("5/") << QStringLiteral("5/") << QString();
    QTest::newRow("2(3)") << QStringLiteral("2(3)") << QStringLiteral("23");
    QTest::newRow("(2)(-1) joins into 2-1") << QStringLiteral("(2)(-1)") << QStringLiteral("1");
    // The right operand is 2.3, so 1+2.3 is replaced by 3.3 and the unread ".4" stays behind it.
    // Such a result is not a number, which isAmountNumber has to detect.
    QTest::newRow("right operand stops at a second point") << QStringLiteral("1+2.3.4") << QStringLiteral("3.3.4");

    // Division and the near-zero thresholds
    QTest::newRow("10/4") << QStringLiteral("10/4") << QStringLiteral("2.5");
    QTest::newRow("5/0") << QStringLiteral("5/0") << QString();
    QTest::newRow("5/0.00000001") << QStringLiteral("5/0.00000001") << QString();
    QTest::newRow("divisor exactly 1e-7") << QStringLiteral("5/0.0000001") << QString();
    // Eight digits before the point leave five after it under the 13-digit limit.
    QTest::newRow("divisor just above 1e-7") << QStringLiteral("5/0.00000011") << QStringLiteral("45454545.45455");
    QTest::newRow("0/5") << QStringLiteral("0/5") << QStringLiteral("0");
    QTest::newRow("dividend exactly 1e-7") << QStringLiteral("0.0000001/5") << QStringLiteral("0");
    // Small results are written out in full, never with an exponent, because a letter would not
    // pass as an amount.
    QTest::newRow("dividend just above 1e-7") << QStringLiteral("0.00000011/5") << QStringLiteral("0.000000022");
    QTest::newRow("division by zero inside brackets") << QStringLiteral("1+(5/0)") << QString();

    // Rounding to 13 significant digits after every step
    QTest::newRow("1/3*3") << QStringLiteral("1/3*3") << QStringLiteral("0.9999999999999");
    // The quotient is cut to 13 digits before the next step uses it, which is why 1/3*3 gives
    // 0.9999999999999 and not 1.
    QTest::newRow("1/3") << QStringLiteral("1/3") << QStringLiteral("0.3333333333333");
    QTest::newRow("1/100000") << QStringLiteral("1/100000") << QStringLiteral("0.00001");

    // Functions, in degrees with the program's constant for pi
    QTest::newRow("sin(30)") << QStringLiteral("sin(30)") << QStringLiteral("0.499999999987");
    // The last digits depend on the program's constant for pi. With a more exact pi, sin(30) and
    // cos(60) would both round to 0.5, so changing the constant breaks these rows.
    QTest::newRow("cos(60)") << QStringLiteral("cos(60)") << QStringLiteral("0.5000000000259");
    QTest::newRow("tg(45)") << QStringLiteral("tg(45)") << QStringLiteral("0.9999999999551");
    // "ctg(" contains "tg(", so a search for the shorter name would also match here. The two
    // results lie on different sides of 1, which shows which function ran.
    QTest::newRow("ctg(45) is not a tangent") << QStringLiteral("ctg(45)") << QStringLiteral("1.000000000045");
    QTest::newRow("ctg(30)") << QStringLiteral("ctg(30)") << QStringLiteral("1.732050807629");
    QTest::newRow("sin(90)") << QStringLiteral("sin(90)") << QStringLiteral("1");
    QTest::newRow("2*cos(60)") << QStringLiteral("2*cos(60)") << QStringLiteral("1.000000000052");
    QTest::newRow("2*sin(30)") << QStringLiteral("2*sin(30)") << QStringLiteral("0.999999999974");
    QTest::newRow("expression as argument") << QStringLiteral("sin(15*2)") << QStringLiteral("0.499999999987");
    QTest::newRow("sin()+5") << QStringLiteral("sin()+5") << QStringLiteral("5");
    // The argument is "(30", whose open bracket does no harm, and the second ")" is left over and
    // dropped.
    QTest::newRow("sin((30)) ends at the first )") << QStringLiteral("sin((30))") << QStringLiteral("0.499999999987");
    // An argument with nothing left after cleaning fails the whole expression, unlike the empty
    // call in sin()+5, which still gives 5.
    QTest::newRow("argument that cleans to nothing") << QStringLiteral("sin(abc)+5") << QString();
    QTest::newRow("argument dividing by zero") << QStringLiteral("sin(1/0)") << QString();
    QTest::newRow("ctg(0) is not finite") << QStringLiteral("ctg(0)") << QString();
    // A call without ")" loses its name and keeps its argument, like an unmatched bracket.
    QTest::newRow("sin(30 unclosed") << QStringLiteral("sin(30") << QStringLiteral("30");
    QTest::newRow("2*sin(30 unclosed") << QStringLiteral("2*sin(30") << QStringLiteral("60");

    // Brackets
    QTest::newRow("(2+3") << QStringLiteral("(2+3") << QStringLiteral("5");
    QTest::newRow("2+3)") << QStringLiteral("2+3)") << QStringLiteral("5");
    QTest::newRow("()") << QStringLiteral("()") << QString();
    // An empty bracket is a failure, not a missing operand that reads as 0; otherwise this would
    // give 1.
    QTest::newRow("(abc) is empty inside") << QStringLiteral("1+(abc)") << QString();
    QTest::newRow("((2))") << QStringLiteral("((2))") << QStringLiteral("2");
    QTest::newRow("negative bracket result as operand") << QStringLiteral("2*(1-4)") << QStringLiteral("-6");

    // A negative value written back keeps its sign next to another sign or a power.
    QTest::newRow("product of two negative brackets after +") << QStringLiteral("1+(1-3)*(2-5)") << QStringLiteral("7");
    // The bracket leaves -2, and its sign must stay with the number: 1+(-2)^2 is 5. Read as a
    // subtraction, it would become 1-2^2 = -3.
    QTest::newRow("negative bracket squared after +") << QStringLiteral("1+(0-2)^2") << QStringLiteral("5");
    QTest::newRow("negative bracket squared after -") << QStringLiteral("1-(0-2)^2") << QStringLiteral("-3");
    QTest::newRow("negative bracket squared after *") << QStringLiteral("2*(0-2)^2") << QStringLiteral("8");
    QTest::newRow("minus a negative bracket") << QStringLiteral("-(0-2)") << QStringLiteral("2");
    QTest::newRow("times minus a negative bracket") << QStringLiteral("2*-(0-2)") << QStringLiteral("4");
    // From left to right, 2/-4 is -0.5, times -2 is 1, plus 1 is 2. The sign of the intermediate
    // result must survive next to the plus.
    QTest::newRow("negative quotient times negative") << QStringLiteral("1+2/-4*-2") << QStringLiteral("2");
    QTest::newRow("typed product of two negatives after +") << QStringLiteral("1+-2*-3") << QStringLiteral("7");
    QTest::newRow("typed product of three factors, two negative")
        << QStringLiteral("1+2*-3*-4") << QStringLiteral("25");
    QTest::newRow("minus a negative function value")
        << QStringLiteral("1-sin(-30)") << QStringLiteral("1.499999999987");

    // The backslash is dropped like any other foreign character.
    QTest::newRow("backslash alone") << QStringLiteral("\\") << QString();
    QTest::newRow("backslash between digits") << QStringLiteral("1\\2") << QStringLiteral("12");
    // U+FDD0 is a Unicode noncharacter. When typed it has to be dropped with other foreign
    // characters, giving 53; taken as a minus it would give 2.
    QTest::newRow("internal sign character typed")
        << QStringLiteral("5") + QChar(0xFDD0) + QStringLiteral("3") << QStringLiteral("53");
    QTest::newRow("backslash before an operator") << QStringLiteral("5\\+1") << QStringLiteral("6");

    // Powers without a finite real value
    QTest::newRow("negative base, fractional exponent") << QStringLiteral("-8^0.5") << QString();
    // The root of a negative number is NaN in real arithmetic, so no digits may be written.
    QTest::newRow("negative bracket base, fractional exponent") << QStringLiteral("(0-8)^0.5") << QString();
    QTest::newRow("zero to a negative power") << QStringLiteral("0^-1") << QString();

    // No operation: the cleaned text as typed
    QTest::newRow("12.50") << QStringLiteral("12.50") << QStringLiteral("12.50");
    QTest::newRow("007") << QStringLiteral("007") << QStringLiteral("007");
    QTest::newRow("-5") << QStringLiteral("-5") << QStringLiteral("-5");
    QTest::newRow("(12.50)") << QStringLiteral("(12.50)") << QStringLiteral("12.50");
}

// QString treats null and empty as equal, so a row expecting QString() accepts either.
void TestAmountExpression::evaluates() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(EvaluateAmount(text), expected);
}

// These rows lie at the edges of double, whose largest value is about 1.8e308. Overflow fails,
// underflow gives 0, and results are spelled out in full at any size.
void TestAmountExpression::hugeAndTinyNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // As a double this number would be infinite. It survives as text as long as no operation has
    // to convert it.
    const QString nines = QString(400, u'9');
    QTest::newRow("exponent letter is dropped") << QStringLiteral("1e308") << QStringLiteral("1308");
    QTest::newRow("400 nines stay as typed") << nines << nines;
    QTest::newRow("400 nines plus 1 overflows") << nines + QStringLiteral("+1") << QString();
    // Infinity times 0 is NaN, so this must be empty and not 0.
    QTest::newRow("400 nines times 0 is not a number") << nines + QStringLiteral("*0") << QString();
    QTest::newRow("400 nines as function argument") << QStringLiteral("sin(") + nines + u')' << QString();
    QTest::newRow("1e301 written out") << u'1' + QString(300, u'0') + QStringLiteral("*10")
                                       << u'1' + QString(301, u'0');
    QTest::newRow("13 digits of a huge product")
        << QStringLiteral("123456789012345678*1") << QStringLiteral("123456789012300000");
    // The value has 15 significant digits; rounded to 13 the nines carry over into 1 followed by
    // 14 zeros.
    QTest::newRow("rounding carries into a new digit")
        << QStringLiteral("99999999999999.7*1") << QStringLiteral("100000000000000");
    QTest::newRow("10^308*10 overflows") << QStringLiteral("10^308*10") << QString();
    QTest::newRow("10^400 overflows") << QStringLiteral("10^400") << QString();
    QTest::newRow("-10^309 overflows") << QStringLiteral("-10^309") << QString();
    QTest::newRow("10^-300 written out") << QStringLiteral("10^-300")
                                         << QStringLiteral("0.") + QString(299, u'0') + u'1';
    QTest::newRow("10^-400 underflows to 0") << QStringLiteral("10^-400") << QStringLiteral("0");
    QTest::newRow("tiny value rounded") << QStringLiteral("0.00000000000012345678901234*1")
                                        << QStringLiteral("0.0000000000001234567890123");
    QTest::newRow("below the smallest double")
        << QStringLiteral("0.") + QString(400, u'0') + QStringLiteral("1*1") << QStringLiteral("0");
}

void TestAmountExpression::hugeAndTinyNumbers() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(EvaluateAmount(text), expected);
}

// Also shows why the order of the steps matters. ResolveBrackets does not know function names, so
// 2*sin(30) becomes 2*30 = 60; functions have to be expanded before brackets are resolved.
void TestAmountExpression::stepsCanBeUsedAlone() {
    // Each step knows only its own layer.
    QCOMPARE(ResolveBrackets(QStringLiteral("2*sin(30)")), QStringLiteral("60"));
    QCOMPARE(ResolveBrackets(QStringLiteral("(1+2)*3")), QStringLiteral("9"));
    // Besides replacing the call, this also computes the product that is left: 2 * 0.499999999987.
    QCOMPARE(ExpandFunctions(QStringLiteral("sin(30)*2")), QStringLiteral("0.999999999974"));
    QCOMPARE(EvaluateFlat(QStringLiteral("1+2*3^2")), QStringLiteral("19"));
    QCOMPARE(EvaluateFlat(QStringLiteral("-5")), QStringLiteral("-5"));
    QCOMPARE(EvaluateFlat(QStringLiteral("5/0")), QString());
}

// Feeds in single characters, random mixtures and long runs, and checks only the shape of the
// result, since no expected value is known for them.
void TestAmountExpression::anyTextGivesEmptyOrDigits() {
    // Juxtaposed bracket results and a right operand cut at a second point can leave several
    // numbers run together ("1+2.3.4" gives "3.3.4"), so the general promise is only the shape.
    QStringList inputs;
    // Covers each ASCII character, control characters included, both alone and between two digits.
    for (char16_t c = 0; c < 128; ++c) {
        inputs << QString(QChar(c)) << QStringLiteral("1") + QChar(c) + QStringLiteral("2");
    }
    for (char16_t c = 0x4E00; c < 0x9FA6; c += 37)
        inputs << QStringLiteral("3") + QChar(c) + QStringLiteral("*4");
    inputs << QString(QChar(0xD83D)) + QChar(0xDE00) + QStringLiteral("5"); // a character outside the BMP

    const QStringList alphabet = {
        QStringLiteral("0"),   QStringLiteral("1"),         QStringLiteral("2"),    QStringLiteral("5"),
        QStringLiteral("9"),   QStringLiteral("00"),        QStringLiteral("."),    QStringLiteral("+"),
        QStringLiteral("-"),   QStringLiteral("*"),         QStringLiteral("/"),    QStringLiteral("^"),
        QStringLiteral("("),   QStringLiteral(")"),         QStringLiteral("sin("), QStringLiteral("cos("),
        QStringLiteral("tg("), QStringLiteral("ctg("),      QStringLiteral("s"),    QStringLiteral("c"),
        QStringLiteral("t"),   QStringLiteral("g"),         QStringLiteral("e"),    QStringLiteral(" "),
        QStringLiteral(","),   QStringLiteral("\\"),        QStringLiteral("元"),   QStringLiteral("角"),
        QStringLiteral("，"),  QStringLiteral("9999999999")};
    // With a fixed seed the same inputs return on each run. Adding or moving alphabet entries
    // changes the strings that follow from it.
    QRandomGenerator random(20240611);
    for (int i = 0; i < 4000; ++i)
        inputs << pick(random, alphabet, int(random.bounded(40)));
    for (int i = 0; i < 10; ++i)
        inputs << pick(random, alphabet, 10000);

    // Long runs that stress each pass.
    inputs << QString(10000, u'(') << QString(10000, u')') << QString(10000, u'-') << QString(10000, u'+')
           << QString(10000, u'*') << QString(10000, u'^') << QString(10000, u'.') << QString(10000, u'\\')
           << QString(10000, u'9') << QStringLiteral("()").repeated(5000) << QStringLiteral("sin(1)").repeated(1666)
           << QStringLiteral("ctg(").repeated(2500) << QStringLiteral("sisin()n(").repeated(1111)
           << QStringLiteral("2^").repeated(5000) << QStringLiteral("-1^0.5").repeated(1666)
           << QStringLiteral("1.5/").repeated(2500) << QStringLiteral("0.").repeated(5000);

    // A run such as "sisin()n(" is awkward because cutting out the inner call forms a new function
    // name. The message shows only the first 60 characters, as inputs can be thousands long.
    for (const QString& input : std::as_const(inputs)) {
        const QString result = EvaluateAmount(input);
        QVERIFY2(kEvaluatedShape.match(result).hasMatch(),
                 qPrintable(QStringLiteral("%1 gave %2").arg(input.left(60), result.left(60))));
    }

    // Long inputs whose outcome is known.
    QCOMPARE(EvaluateAmount(QString(5000, u'(') + u'1' + QString(5000, u')')), QStringLiteral("1"));
    QCOMPARE(EvaluateAmount(QString(5000, u'(') + QString(5000, u')')), QString());
    // 5000 ones from the repeated part and the final 1 make 5001.
    QCOMPARE(EvaluateAmount(QStringLiteral("1+").repeated(5000) + u'1'), QStringLiteral("5001"));
    QCOMPARE(EvaluateAmount(QStringLiteral("1*").repeated(5000) + u'1'), QStringLiteral("1"));
    // Taken from left to right, each further ^2 squares the value, so it overflows long before the
    // run ends.
    QCOMPARE(EvaluateAmount(QStringLiteral("2^").repeated(5000) + u'1'), QString());
    QCOMPARE(EvaluateAmount(QStringLiteral("sin(").repeated(2500)), QString());
    QCOMPARE(EvaluateAmount(QString(10000, u'9')), QString(10000, u'9'));
    // One operation is enough to turn the long number into an infinite double, whereas the same
    // digits alone come back unchanged above.
    QCOMPARE(EvaluateAmount(QString(10000, u'9') + QStringLiteral("-1")), QString());
}

// The alphabet has no operators and cannot spell a function name, so the expected text can be
// worked out by a simple scan.
void TestAmountExpression::textWithoutOperationComesBackCleaned() {
    // Without operators and function names the result is the input's digits and points in order,
    // or empty when some pair of brackets encloses none of them.
    const QStringList alphabet = {QStringLiteral("0"),  QStringLiteral("1"),  QStringLiteral("7"), QStringLiteral("."),
                                  QStringLiteral("("),  QStringLiteral(")"),  QStringLiteral("a"), QStringLiteral("x"),
                                  QStringLiteral("e"),  QStringLiteral(" "),  QStringLiteral(","), QStringLiteral("\\"),
                                  QStringLiteral("元"), QStringLiteral("中"), QStringLiteral("$")};
    QRandomGenerator random(7);
    for (int i = 0; i < 3000; ++i) {
        const QString input = pick(random, alphabet, int(random.bounded(30)));
        QString kept;
        bool emptyPair = false;
        // Holds, for each open bracket, how many characters had been kept when it was met. If the
        // count is the same at the closing bracket, the pair is empty: "1(a)2" has 1 at both ends,
        // so nothing is expected.
        QList<qsizetype> open;
        for (qsizetype j = 0; j < input.size(); ++j) {
            const QChar c = input[j];
            if (c.isDigit() || c == u'.') {
                kept += c;
            } else if (c == u'(') {
                open.append(kept.size());
            } else if (c == u')' && !open.isEmpty()) {
                // A ")" without a partner is ignored. Once emptyPair is set the stack is no longer
                // popped, which does no harm because the flag is never cleared.
                emptyPair = emptyPair || open.takeLast() == kept.size();
            }
        }
        QCOMPARE(EvaluateAmount(input), emptyPair ? QString() : kept);
    }
}

// Compares the evaluator with the value generateSequence computed for the same text. A failed
// expression must come back empty, and any other must be a plainly written number.
void TestAmountExpression::operationsMatchAConventionalEvaluation() {
    QRandomGenerator random(42);
    // Counts the expressions expected to fail. The bounds at the end keep the test from passing
    // when the generator produces almost only one kind.
    int failures = 0;
    for (int i = 0; i < 3000; ++i) {
        const Generated generated = generateSequence(random, 3);
        const QString result = EvaluateAmount(generated.text);
        if (!generated.value) {
            QVERIFY2(result.isEmpty(), qPrintable(generated.text + QStringLiteral(" gave ") + result));
            ++failures;
            continue;
        }
        QVERIFY2(kNumberText.match(result).hasMatch(), qPrintable(generated.text + QStringLiteral(" gave ") + result));
        // Exact equality is intended: both sides round to 13 digits after each operation, so a
        // tolerance would hide a skipped rounding or a wrong order of steps.
        QVERIFY2(result.toDouble() == *generated.value,
                 qPrintable(QStringLiteral("%1 gave %2, expected %3")
                                .arg(generated.text, result, QString::number(*generated.value, 'g', 17))));
    }
    // Both outcomes must have been exercised.
    QVERIFY(failures > 50 && failures < 2900);
}

// A usable amount needs at least one digit, at most one point and a finite value. Typed forms such
// as 007 and 5. are accepted as they are.
void TestAmountExpression::amountNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");

    QTest::newRow("integer") << QStringLiteral("36") << true;
    QTest::newRow("as typed") << QStringLiteral("12.50") << true;
    QTest::newRow("leading zeros") << QStringLiteral("007") << true;
    QTest::newRow("negative") << QStringLiteral("-0.5") << true;
    QTest::newRow("trailing point") << QStringLiteral("5.") << true;
    QTest::newRow("leading point") << QStringLiteral(".5") << true;
    QTest::newRow("empty") << QString() << false;
    // Takes the evaluator's real output, so the row follows the case where digits remain that do
    // not form one number.
    QTest::newRow("two points") << EvaluateAmount(QStringLiteral("1+2.3.4")) << false;
    QTest::newRow("point alone") << QStringLiteral(".") << false;
    QTest::newRow("sign alone") << QStringLiteral("-") << false;
    QTest::newRow("sign and point") << QStringLiteral("-.") << false;
    // EvaluateAmount hands such a text back unchanged when no operation is involved, so a result
    // that is not empty still needs this check.
    QTest::newRow("too large") << QString(400, u'9') << false;
}

void TestAmountExpression::amountNumbers() {
    QFETCH(QString, text);
    QFETCH(bool, number);
    QCOMPARE(isAmountNumber(text), number);
}

// Runs the tests with a QCoreApplication, without a GUI. The .moc include that follows is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestAmountExpression)
#include "TestAmountExpression.moc"
