/*
 * Converts date-times between Qt's types, the text form that tables store, day counts with a
 * fraction, and a sortable integer. Texts are built from plain numbers, so no locale has a say in
 * them. The two day-count conversions share one epoch and one sign rule, and reading a count
 * clamps it before anything else. Nothing here keeps state between calls.
 */
#include "storage/DateTimeText.h"

#include <QTime>
#include <cmath>

namespace {
const QDate kOleEpoch(1899, 12, 30);

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
} // namespace

QString formatDate(const QDate& d) {
    if (!d.isValid())
        return {};
    return QString::number(d.year()) + QLatin1Char('-') + twoDigits(d.month()) + QLatin1Char('-') + twoDigits(d.day());
}

QString formatDateTime(const QDateTime& t) {
    if (!t.isValid())
        return {};
    const QTime time = t.time();
    return formatDate(t.date()) + QLatin1Char(' ') + twoDigits(time.hour()) + QLatin1Char(':') +
           twoDigits(time.minute()) + QLatin1Char(':') + twoDigits(time.second());
}

QString formatBackupStamp(const QDateTime& t) {
    const QDate d = t.date();
    const QTime time = t.time();
    return QString::number(d.year()) + twoDigits(d.month()) + twoDigits(d.day()) + QLatin1Char('_') +
           twoDigits(time.hour()) + twoDigits(time.minute()) + twoDigits(time.second());
}

QString weekdayName(const QDate& d) {
    static const char16_t* const names[] = {u"星期日", u"星期一", u"星期二", u"星期三",
                                            u"星期四", u"星期五", u"星期六"};
    if (!d.isValid())
        return {};
    // Qt numbers Monday 1 to Sunday 7, so 7 % 7 = 0 picks the Sunday that heads the table.
    return QString::fromUtf16(names[d.dayOfWeek() % 7]);
}

QString weekdayName(const QDateTime& t) {
    return weekdayName(t.date());
}

QString textBefore(const QString& text, const QString& separator) {
    const qsizetype at = text.indexOf(separator);
    if (at < 0 || separator.isEmpty())
        return {};
    return text.left(at);
}

QDateTime parseDateTime(const QString& text) {
    const QString s = text.trimmed();
    QDateTime t = QDateTime::fromString(s, kDateTimeDisplayFormat);
    if (!t.isValid()) {
        const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            t = QDateTime(d, QTime(0, 0));
    }
    return t;
}

double clampDateTime(double days) {
    // NaN fails both comparisons below and would pass through unclamped.
    if (std::isnan(days))
        return 0.0;
    if (days < kMinOleDays)
        return kMinOleDays;
    if (days > kMaxOleDays)
        return kMaxOleDays;
    return days;
}

double toOleDays(const QDateTime& t) {
    const qint64 dayNumber = kOleEpoch.daysTo(t.date());
    const double fraction = t.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction counts away from zero, as the Windows DATE type does.
    return dayNumber >= 0 ? dayNumber + fraction : dayNumber - fraction;
}

QDateTime fromOleDays(double days) {
    days = clampDateTime(days);
    const double whole = std::trunc(days);
    // The sign belongs to the day alone: -1.25 splits into day -1 and 0.25, which is 06:00 on
    // 1899-12-29.
    const double fraction = std::fabs(days - whole);
    // Few times of day are exact binary fractions; truncating could lose a millisecond where
    // rounding does not.
    qint64 ms = std::llround(fraction * 86400000.0);
    qint64 dayNumber = qint64(whole);
    if (ms >= 86400000) {
        ms -= 86400000;
        dayNumber += days >= 0 ? 1 : -1;
    }
    return QDateTime(kOleEpoch.addDays(dayNumber), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString dayStart(const QDate& d) {
    return formatDate(d) + QStringLiteral(" 00:00:00");
}
QString dayEnd(const QDate& d) {
    return formatDate(d) + QStringLiteral(" 23:59:59");
}

qint64 packDateTimeText(const char* t, int length) {
    // The length is tested first, which keeps each fixed index below inside the bytes.
    if (length != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return 0;
    static constexpr int kDigitAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    qint64 packed = 0;
    for (int at : kDigitAt) {
        const char c = t[at];
        if (c < '0' || c > '9')
            return 0;
        // "2024-03-05 07:08:09" becomes 20240305070809. Only digits are checked, not ranges, so
        // month 13 packs as well.
        packed = packed * 10 + (c - '0');
    }
    return packed;
}
