/*
 * Checks EvaluateFormula against a table of texts and expected numbers, then checks that
 * tryEvaluateFormula tells a real 0 from a failure. Both functions take the formula as plain text;
 * the first answers a failure with 0.0 and the second with an empty optional. Each _data slot
 * fills rows that Qt Test hands to the slot of the same name, one run per row. The last slot feeds
 * random and very long texts and asks for a finite number from each.
 */
#include "expr/ReportFormula.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#include <cmath>

class TestReportFormula : public QObject {
    Q_OBJECT

private slots:
    void evaluates_data();
    void evaluates();
    void failuresAreToldApart_data();
    void failuresAreToldApart();
    void anyTextGivesAFiniteNumber();
};

void TestReportFormula::evaluates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    // Precedence, each level left to right
    QTest::newRow("1+2*3") << QStringLiteral("1+2*3") << 7.0;
    QTest::newRow("10/4") << QStringLiteral("10/4") << 2.5;
    QTest::newRow("8/2/2") << QStringLiteral("8/2/2") << 2.0;
    QTest::newRow("2*3^2") << QStringLiteral("2*3^2") << 18.0;
    QTest::newRow("2^-1") << QStringLiteral("2^-1") << 0.5;
    QTest::newRow("10-2-3") << QStringLiteral("10-2-3") << 5.0;
    QTest::newRow("1+2-3+4") << QStringLiteral("1+2-3+4") << 4.0;
    QTest::newRow("2*-3") << QStringLiteral("2*-3") << -6.0;
    QTest::newRow("6/-2") << QStringLiteral("6/-2") << -3.0;
    QTest::newRow("5--3") << QStringLiteral("5--3") << 8.0;
    // Two of the minus signs belong to the 3 and cancel out: 5-(-(-3)) is 2.
    QTest::newRow("third minus splits again") << QStringLiteral("5---3") << 2.0;
    // The power is taken before the sign, so this is -(2^2) and not (-2)^2.
    QTest::newRow("-2^2") << QStringLiteral("-2^2") << -4.0;
    QTest::newRow("1+-2") << QStringLiteral("1+-2") << -1.0;

    // Brackets, innermost first
    QTest::newRow("2*(1-4)") << QStringLiteral("2*(1-4)") << -6.0;
    QTest::newRow("(1-4)*2") << QStringLiteral("(1-4)*2") << -6.0;
    QTest::newRow("2-(0-3)") << QStringLiteral("2-(0-3)") << 5.0;
    QTest::newRow("nested") << QStringLiteral("((2+3)*(4-1))^2") << 225.0;
    // A bracket's value is put back as digits and joins the number before it: 52+13 is 65, so
    // 12(65) becomes 1265. Then 100*1265/11 is 11500, and minus 20 gives 11480.
    QTest::newRow("juxtaposition joins") << QStringLiteral("100*12(52+13)/(14-3)-20") << 11480.0;
    // The bracket's 0.00001 has to go back in plain notation; as 1e-05 its "e" would be read as
    // the constant.
    QTest::newRow("(1/100000)*2") << QStringLiteral("(1/100000)*2") << 0.00002;
    // With no closing bracket at all, "(2" counts as text worth 0 and only the 3 is left.
    QTest::newRow("(2+3 without )") << QStringLiteral("(2+3") << 3.0;
    QTest::newRow("2+3) without (") << QStringLiteral("2+3)") << 5.0;
    QTest::newRow(")(") << QStringLiteral(")(") << 0.0;
    // Once one bracket has been closed, a later unclosed one fails the whole formula, unlike the
    // "(2+3" row.
    QTest::newRow("( after the last )") << QStringLiteral("(1+1)+(2") << 0.0;
    QTest::newRow("()") << QStringLiteral("()+4") << 4.0;

    // Rounding to 13 significant digits between steps
    QTest::newRow("1/3*3") << QStringLiteral("1/3*3") << 0.9999999999999;
    QTest::newRow("2/3*3") << QStringLiteral("2/3*3") << 2.0;
    QTest::newRow("1/3") << QStringLiteral("1/3") << 0.3333333333333;

    // Failures give 0; inside a bracket only that bracket
    QTest::newRow("5/0") << QStringLiteral("5/0") << 0.0;
    // A divisor this small is treated as zero, so the result is a failure and not 50000000.
    QTest::newRow("5/0.0000001") << QStringLiteral("5/0.0000001") << 0.0;
    QTest::newRow("5+(1/0)") << QStringLiteral("5+(1/0)") << 5.0;
    // Chained powers are refused, so neither 64 nor 512 comes out. In the next row the failed
    // bracket becomes 0 and 1+0*3 is 1.
    QTest::newRow("2^3^2") << QStringLiteral("2^3^2") << 0.0;
    QTest::newRow("1+(2^3^2)*3") << QStringLiteral("1+(2^3^2)*3") << 1.0;
    QTest::newRow("0/5") << QStringLiteral("0/5") << 0.0;

    // Constants
    QTest::newRow("pi+pi") << QStringLiteral("pi+pi") << 6.283185307;
    QTest::newRow("PI") << QStringLiteral("PI") << 3.1415926535;
    QTest::newRow("e") << QStringLiteral("e") << 2.718282;
    QTest::newRow("E*2") << QStringLiteral("E*2") << 5.436564;

    // Missing operands and text read as 0
    QTest::newRow("3-") << QStringLiteral("3-") << 3.0;
    QTest::newRow("7*") << QStringLiteral("7*") << 0.0;
    QTest::newRow("2^") << QStringLiteral("2^") << 1.0;
    QTest::newRow("^2") << QStringLiteral("^2") << 0.0;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("unprinted column") << QStringLiteral("2*[第九列]+1") << 1.0;
    // The leading digits of an operand count and the rest is dropped, giving 12+3. A leading
    // blank, as in the next row, makes the operand 0.
    QTest::newRow("text after a number") << QStringLiteral("12元+3") << 15.0;
    QTest::newRow("blank before a number") << QStringLiteral(" 12+3") << 3.0;

    // Cells as the builder splices them: "inf" and "nan" read as 0, an exponent's "e" is the constant
    QTest::newRow("inf cell") << QStringLiteral("inf*2+1") << 1.0;
    QTest::newRow("nan cell") << QStringLiteral("nan+1") << 1.0;
    // The "e" is replaced by its digits within the text, so "1e" turns into 12.718282, and adding
    // 15 gives 27.718282.
    QTest::newRow("exponent cell as shown") << QStringLiteral("1e+15") << 27.718282;
    QTest::newRow("exponent cell as plain text") << QStringLiteral("1000000000000000*2") << 2e15;

    // Values that are not finite fail
    QTest::newRow("10^400") << QStringLiteral("10^400") << 0.0;
    QTest::newRow("10^400 inside a bracket") << QStringLiteral("(10^400)+1") << 1.0;
    QTest::newRow("0^-1") << QStringLiteral("0^-1+3") << 0.0;
    // Each power is finite by itself; only the product, 10^600, leaves the range of a double.
    QTest::newRow("product overflows") << QStringLiteral("10^300*10^300") << 0.0;
    QTest::newRow("sum overflows") << QStringLiteral("10^308+10^308") << 0.0;
    QTest::newRow("400 digits") << QString(400, u'9') + QStringLiteral("+1") << 0.0;
    // The bracket goes back as "-8", and the sign then applies after the power: -(8^0.5), where a
    // true negative base would give NaN.
    QTest::newRow("negative base, fractional power") << QStringLiteral("(0-8)^0.5") << -2.828427124746;
}

void TestReportFormula::evaluates() {
    QFETCH(QString, text);
    QFETCH(double, expected);
    const double value = EvaluateFormula(text);
    // The tolerance is relative above 1 and absolute below it: about 1.1e-8 for 11480, but 1e-12
    // for 0.00002.
    QVERIFY2(std::fabs(value - expected) <= 1e-12 * std::max(1.0, std::fabs(expected)),
             qPrintable(QStringLiteral("%1 gave %2").arg(text, QString::number(value, 'g', 17))));
}

void TestReportFormula::failuresAreToldApart_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fails");

    QTest::newRow("real zero") << QStringLiteral("3-3") << false;
    QTest::newRow("text reads as zero") << QStringLiteral("abc") << false;
    // A failed bracket counts as 0 for the text around it, so the formula as a whole still has a
    // value.
    QTest::newRow("failed bracket only") << QStringLiteral("(1/0)") << false;
    QTest::newRow("division by zero") << QStringLiteral("1/0") << true;
    QTest::newRow("two powers") << QStringLiteral("2^2^2") << true;
    QTest::newRow("unclosed bracket after a closed one") << QStringLiteral("(1)(") << true;
    QTest::newRow("not finite") << QStringLiteral("10^309") << true;
}

void TestReportFormula::failuresAreToldApart() {
    QFETCH(QString, text);
    QFETCH(bool, fails);
    QCOMPARE(!tryEvaluateFormula(text).has_value(), fails);
    // The -1.0 is only a fallback: for rows that must not fail, the line above has already shown
    // that there is a value.
    QCOMPARE(EvaluateFormula(text), fails ? 0.0 : tryEvaluateFormula(text).value_or(-1.0));
}

void TestReportFormula::anyTextGivesAFiniteNumber() {
    // Some pieces are longer than one character, and the run of 40 nines lets a few powers or
    // products overflow.
    const QStringList alphabet = {
        QStringLiteral("0"), QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("9"),   QStringLiteral("."),
        QStringLiteral("+"), QStringLiteral("-"),  QStringLiteral("*"),  QStringLiteral("/"),   QStringLiteral("^"),
        QStringLiteral("("), QStringLiteral(")"),  QStringLiteral("e"),  QStringLiteral("pi"),  QStringLiteral("["),
        QStringLiteral("]"), QStringLiteral(" "),  QStringLiteral("元"), QStringLiteral("inf"), QStringLiteral("nan"),
        QString(40, u'9')};
    // The fixed seed gives the same 5000 texts on each run, so a failing text can be reproduced.
    QRandomGenerator random(4242);
    QStringList inputs;
    for (int i = 0; i < 5000; ++i) {
        QString text;
        const int length = int(random.bounded(30));
        for (int j = 0; j < length; ++j)
            text += alphabet[int(random.bounded(int(alphabet.size())))];
        inputs << text;
    }
    // Deep nesting and long operator chains, where work or stack use that grows with each bracket
    // or operator would show.
    inputs << QString(5000, u'(') + u'1' + QString(5000, u')') << QString(10000, u'(') << QString(10000, u')')
           << QStringLiteral("1+").repeated(5000) << QStringLiteral("2*").repeated(5000)
           << QStringLiteral("1/").repeated(5000) << QStringLiteral("--").repeated(5000)
           << QString(10000, u'9');
    for (const QString& input : std::as_const(inputs)) {
        const double value = EvaluateFormula(input);
        QVERIFY2(std::isfinite(value), qPrintable(input.left(60)));
    }
    // Long inputs whose outcome is known.
    QCOMPARE(EvaluateFormula(QString(5000, u'(') + u'7' + QString(5000, u')')), 7.0);
    // 5000 ones from the repeated part and the final one make 5001, so no term may be lost.
    QCOMPARE(EvaluateFormula(QStringLiteral("1+").repeated(5000) + u'1'), 5001.0);
    QCOMPARE(EvaluateFormula(QStringLiteral("1*").repeated(5000) + u'1'), 1.0);
    QCOMPARE(EvaluateFormula(QString(10000, u'(')), 0.0);
}

QTEST_APPLESS_MAIN(TestReportFormula)
#include "TestReportFormula.moc"
