#pragma once

#include <QString>

#include <bit>
#include <cmath>

// The three ways the program writes a number, kept together so that they stay consistent.

// Amounts in lists and log details: at most 13 significant digits, no trailing zeros,
// plain decimals except for very large or very small magnitudes (100 → "100", 12.5 → "12.5").
QString amountText(double value);
// The same text as Latin-1 bytes from p on, returning their end; whole cents are written
// without the detour. The text takes at most kMaxAmountTextBytes, the room p must have; nothing
// past the text's end is written.
inline constexpr int kMaxAmountTextBytes = 32;
inline char* putAmountText(char* p, double value);
// Two decimal digits of value (0-99) at p, for fixed-width fields such as times.
inline void putDigitPair(char* p, unsigned value) {
    static constexpr char kPairs[] =
        "0001020304050607080910111213141516171819202122232425262728293031323334353637383940"
        "4142434445464748495051525354555657585960616263646566676869707172737475767778798081"
        "828384858687888990919293949596979899";
    p[0] = kPairs[2 * value];
    p[1] = kPairs[2 * value + 1];
}

namespace NumberTextDetail {
inline int digitCount(quint64 value) {
    static constexpr quint64 kPowers[20] = {1ull,
                                            10ull,
                                            100ull,
                                            1000ull,
                                            10000ull,
                                            100000ull,
                                            1000000ull,
                                            10000000ull,
                                            100000000ull,
                                            1000000000ull,
                                            10000000000ull,
                                            100000000000ull,
                                            1000000000000ull,
                                            10000000000000ull,
                                            100000000000000ull,
                                            1000000000000000ull,
                                            10000000000000000ull,
                                            100000000000000000ull,
                                            1000000000000000000ull,
                                            10000000000000000000ull};
    // log10 from the bit width (1233/4096 ~ log10 2), one below or right.
    const quint64 v = value | 1;
    const int estimate = (int(std::bit_width(v)) * 1233) >> 12;
    return estimate + 1 - int(v < kPowers[estimate]);
}
} // namespace NumberTextDetail

// An integer's decimal digits from p on ("-" first when negative, at most 20 bytes); their end.
inline char* putInteger(char* p, qint64 value) {
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    if (value < 0)
        *p++ = '-';
    // Written in place from the last digit back, two at a time: long exports write millions.
    char* const end = p + NumberTextDetail::digitCount(magnitude);
    char* d = end;
    while (magnitude >= 100) {
        d -= 2;
        putDigitPair(d, unsigned(magnitude % 100));
        magnitude /= 100;
    }
    if (magnitude >= 10)
        putDigitPair(d - 2, unsigned(magnitude));
    else
        d[-1] = char('0' + magnitude);
    return end;
}

namespace NumberTextDetail {
char* putAmountTextByText(char* p, double value);
} // namespace NumberTextDetail

inline char* putAmountText(char* p, double value) {
    if (value == 0.0) {
        *p = '0';
        return p + 1;
    }
    // A value that is the double nearest to a whole number of cents below 10^13 cents: its 13
    // significant digits are the cents themselves, so they are written directly. Below 10^13 the
    // half added is exact, so the conversion rounds as std::round does, without the library call.
    if (std::fabs(value) < 1e11) {
        const double scaled = value * 100.0;
        const auto cents = qint64(scaled + std::copysign(0.5, scaled));
        if (double(cents) / 100.0 == value) {
            const quint64 magnitude = cents < 0 ? 0 - quint64(cents) : quint64(cents);
            if (cents < 0)
                *p++ = '-';
            p = putInteger(p, qint64(magnitude / 100));
            if (const auto fraction = unsigned(magnitude % 100); fraction != 0) {
                *p++ = '.';
                if (fraction % 10 == 0) {
                    *p = char('0' + fraction / 10);
                    return p + 1;
                }
                putDigitPair(p, fraction);
                return p + 2;
            }
            return p;
        }
    }
    return NumberTextDetail::putAmountTextByText(p, value);
}

// Sums in the status bar: rounded to two decimals, always two decimals, no grouping ("1234.50").
QString totalsNumberText(double value);

// The expression evaluator's number text: 13 significant digits, plain decimals, never an
// exponent, no trailing zeros or point ("0.3333333333333", "0.00001"). Empty for NaN/infinity.
QString expressionNumberText(double value);

// Reads a number as the evaluators do: optional sign, digits, at most one point, as far as
// they go; anything else after it is ignored; text that does not start with a number is 0.
double readNumber(QStringView text);
