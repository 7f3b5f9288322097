/*
 * Turns the text of table cells into packed times and amounts, and packed times back into text.
 * parseTime reads a written date piece by piece with readDigits and joins the pieces with packed;
 * text that does not begin like a date is tried as an Excel day number through timeFromExcelDays.
 * Failure is a return value: 0 for a time, nullopt for an amount. The functions share no state, so
 * a worker may call them as freely as the window does.
 */
#include "import/ImportValues.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace ImportValues {

namespace {

// Reads up to maxDigits decimal digits at i; -1 when there is none.
int readDigits(QStringView text, qsizetype& i, int maxDigits) {
    int value = 0;
    int digits = 0;
    // isDigit() accepts the digits of other scripts too; the test below 0x80 keeps to 0-9, where
    // subtracting u'0' gives the value.
    while (i < text.size() && digits < maxDigits && text[i].isDigit() && text[i].unicode() < 0x80) {
        value = value * 10 + (text[i].unicode() - u'0');
        ++i;
        ++digits;
    }
    return digits == 0 ? -1 : value;
}

bool isDateSeparator(QChar c) {
    return c == u'-' || c == u'/' || c == u'.' || c == u'年' || c == u'月';
}

// The decimal digits spell the time, so packed times compare in the order of time. The year needs
// 64 bits: 2026 alone gives 20260000000000.
qint64 packed(const QDate& d, const QTime& t) {
    return qint64(d.year()) * 10000000000LL + qint64(d.month()) * 100000000LL + qint64(d.day()) * 1000000LL +
           qint64(t.hour()) * 10000 + t.minute() * 100 + t.second();
}

} // namespace

QString cleaned(QStringView text) {
    return text.trimmed().toString();
}

qint64 timeFromExcelDays(double days) {
    // 1 is 1900-01-01 and 2958465 is 9999-12-31.
    if (!std::isfinite(days) || days < 1 || days >= 2958466)
        return 0;
    const qint64 whole = qint64(std::floor(days));
    qint64 seconds = qint64(std::llround((days - double(whole)) * 86400.0));
    // Rounding can fill the day: the fraction .999999 is 86399.91 seconds, which becomes 86400, so
    // the date moves on by one and the time is 00:00:00. 45000.5 gives 20230315120000.
    const QDate date = QDate(1899, 12, 30).addDays(whole + seconds / 86400);
    seconds %= 86400;
    return packed(date, QTime(int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60)));
}

qint64 parseTime(QStringView raw) {
    const QStringView text = raw.trimmed();
    if (text.isEmpty())
        return 0;
    qsizetype i = 0;
    const int year = readDigits(text, i, 4);
    // Only four digits followed by a separator start a date. "45000.5" has a digit in fifth place
    // and goes on to the day numbers below.
    if (year >= 0 && i == 4 && i < text.size() && isDateSeparator(text[i])) {
        ++i;
        const int month = readDigits(text, i, 2);
        if (month < 0 || i >= text.size() || !isDateSeparator(text[i]))
            return 0;
        ++i;
        const int day = readDigits(text, i, 2);
        const QDate date(year, month, day);
        if (day < 0 || !date.isValid())
            return 0;
        if (i < text.size() && text[i] == u'日')
            ++i;
        qsizetype j = i;
        while (j < text.size() && (text[j] == u' ' || text[j] == u'T' || text[j] == u'\t'))
            ++j;
        int hour = 0, minute = 0, second = 0;
        const qsizetype timeStart = j;
        // Digits count as an hour only with a colon after them, so "2026-12-16 8" is midnight of
        // that day. After the colon a bad part spoils the whole: "8:75" gives 0, not the bare
        // date.
        const int h = readDigits(text, j, 2);
        if (h >= 0 && j < text.size() && (text[j] == u':' || text[j] == u'：')) {
            ++j;
            const int m = readDigits(text, j, 2);
            if (m < 0)
                return 0;
            hour = h;
            minute = m;
            if (j < text.size() && (text[j] == u':' || text[j] == u'：')) {
                ++j;
                const int s = readDigits(text, j, 2);
                if (s < 0)
                    return 0;
                second = s;
            }
            if (!QTime::isValid(hour, minute, second))
                return 0;
        } else {
            j = timeStart;
        }
        return packed(date, QTime(hour, minute, second));
    }
    // Excel keeps dates as day numbers; a CSV saved from it may too.
    bool number = false;
    const double days = text.toDouble(&number);
    return number ? timeFromExcelDays(days) : 0;
}

QString timeText(qint64 p) {
    // 20261216083005 gives "2026-12-16 08:30:05": each division drops the lower parts and % 100
    // the higher ones. 0 would print as all zeros, so callers test for it first.
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(p / 10000000000LL, 4, 10, QLatin1Char('0'))
        .arg(p / 100000000 % 100, 2, 10, QLatin1Char('0'))
        .arg(p / 1000000 % 100, 2, 10, QLatin1Char('0'))
        .arg(p / 10000 % 100, 2, 10, QLatin1Char('0'))
        .arg(p / 100 % 100, 2, 10, QLatin1Char('0'))
        .arg(p % 100, 2, 10, QLatin1Char('0'));
}

std::optional<double> parseAmount(QStringView text) {
    QString digits;
    digits.reserve(text.size());
    // These go wherever they stand, before the sign is looked for: "¥-25.00" becomes "-25.00" and
    // "1,234.50元" becomes "1234.50". A cell with nothing else in it is no amount, rather than 0.
    for (QChar c : text) {
        switch (c.unicode()) {
        case u' ':
        case u'\t':
        case u'\r':
        case u'\n':
        case u',':
        case u'，':
        case u'¥':
        case u'￥':
        case u'元':
        case 0x00A0:
            continue;
        default:
            digits.append(c);
        }
    }
    if (digits.isEmpty())
        return std::nullopt;
    // Digits, one point and a sign in front only: "1e5" or "0x10" are not amounts anyone writes.
    qsizetype i = digits.startsWith(u'-') || digits.startsWith(u'+') ? 1 : 0;
    bool point = false;
    bool digit = false;
    for (; i < digits.size(); ++i) {
        const QChar c = digits[i];
        if (c == u'.' && !point)
            point = true;
        else if (c >= u'0' && c <= u'9')
            digit = true;
        else
            return std::nullopt;
    }
    // A lone "-" or "." passes the loop but holds no number.
    if (!digit)
        return std::nullopt;
    bool ok = false;
    const double value = digits.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace ImportValues
