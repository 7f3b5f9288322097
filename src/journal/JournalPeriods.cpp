/*
 * Turns a period command or a pair of date boxes into the text bounds, day count and status label
 * that a load needs. periodSelection() is the centre: it derives everything from the given moment
 * and builds its ranges with dayRange() for whole days or recentDays() for a span ending now. The
 * load mode letters only select a period, which then takes the same path.
 */
#include "journal/JournalPeriods.h"

#include "storage/DateTimeText.h"

namespace {

// Widens both dates to whole days, from the start of the first to the end of the last. The day
// count is the caller's and is not checked against the dates; today and yesterday pass 0.
PeriodSelection dayRange(const QDate& from, const QDate& to, const QString& label, int width, int dayCount) {
    PeriodSelection s;
    s.hasRange = true;
    s.range = {dayStart(from), dayEnd(to)};
    s.label = {label, width};
    s.dayCount = dayCount;
    return s;
}

// "now minus n days to now", keeping the clock time.
PeriodSelection recentDays(const QDateTime& now, int days, const QString& label, int width) {
    PeriodSelection s;
    s.hasRange = true;
    // On March 15 at 10:30, 7 days back is March 8 at 10:30, so the range touches eight dates and
    // the first only in part.
    s.range = {formatDateTime(QDateTime(now.date().addDays(-days), now.time())), formatDateTime(now)};
    s.label = {label, width};
    s.dayCount = days;
    return s;
}

} // namespace

QList<JournalPeriod> journalPeriods() {
    return {JournalPeriod::All,        JournalPeriod::Today,     JournalPeriod::Yesterday, JournalPeriod::Last7Days,
            JournalPeriod::Last30Days, JournalPeriod::ThisMonth, JournalPeriod::LastMonth};
}

QString periodMenuText(JournalPeriod period) {
    switch (period) {
    case JournalPeriod::All:
        return QStringLiteral("所有记录");
    case JournalPeriod::Today:
        return QStringLiteral("今天");
    case JournalPeriod::Yesterday:
        return QStringLiteral("昨天");
    case JournalPeriod::Last7Days:
        return QStringLiteral("最近7天");
    case JournalPeriod::Last30Days:
        return QStringLiteral("最近30天");
    case JournalPeriod::ThisMonth:
        return QStringLiteral("本月");
    case JournalPeriod::LastMonth:
        return QStringLiteral("上月");
    }
    return {};
}

PeriodSelection periodSelection(JournalPeriod period, const QDateTime& now) {
    const QDate today = now.date();
    switch (period) {
    // The range stays unset and the day count 0, which makes applyPeriod() clear the kind, so the
    // load has no time condition.
    case JournalPeriod::All: {
        PeriodSelection s;
        s.label = {QStringLiteral("所有记录"), 70};
        return s;
    }
    case JournalPeriod::Today:
        return dayRange(today, today, QStringLiteral("今天的账目"), 80, 0);
    case JournalPeriod::Yesterday: {
        const QDate day = today.addDays(-1);
        return dayRange(day, day, QStringLiteral("昨天的账目"), 80, 0);
    }
    case JournalPeriod::Last7Days:
        return recentDays(now, 7, QStringLiteral("最近7天的账目"), 110);
    case JournalPeriod::Last30Days:
        return recentDays(now, 30, QStringLiteral("最近30天的账目"), 120);
    case JournalPeriod::ThisMonth:
        // The day of the month is also the number of days so far: on March 15 the range runs from
        // the 1st to the 15th and counts 15.
        return dayRange(QDate(today.year(), today.month(), 1), today, QStringLiteral("本月的账目"), 80, today.day());
    case JournalPeriod::LastMonth: {
        // addMonths lowers the day to the end of a shorter month (March 31 → February 29).
        const QDate day = today.addMonths(-1);
        // Only year and month of the shifted date are used, so the lowered day does no harm. From
        // March 31 of a leap year the range is February 1 to 29 with 29 days; from January it
        // falls in December of the year before.
        return dayRange(QDate(day.year(), day.month(), 1), QDate(day.year(), day.month(), day.daysInMonth()),
                        QStringLiteral("上月的账目"), 80, day.daysInMonth());
    }
    }
    return {};
}

std::optional<JournalPeriod> periodForLoadMode(const QString& loadMode) {
    if (loadMode == QLatin1String("a"))
        return JournalPeriod::All;
    if (loadMode == QLatin1String("b"))
        return JournalPeriod::Today;
    if (loadMode == QLatin1String("c"))
        return JournalPeriod::Yesterday;
    if (loadMode == QLatin1String("d"))
        return JournalPeriod::ThisMonth;
    return std::nullopt;
}

std::optional<JournalPeriod> periodForLoadModeAfterAdd(const QString& loadModeAfterAdd) {
    // The length is tested first, so both characters exist when they are compared. "bb" goes on as
    // "b" and means today; "b" and "ab" give nothing, and "ee" passes here but finds no period.
    if (loadModeAfterAdd.size() != 2 || loadModeAfterAdd[0] != loadModeAfterAdd[1])
        return std::nullopt;
    return periodForLoadMode(loadModeAfterAdd.left(1));
}

std::pair<QDateTime, QDateTime> initialDateRange(const QDateTime& now) {
    const QDate today = now.date();
    return {QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0, 0)), QDateTime(today, QTime(23, 59, 59))};
}

int dateRangeDayCount(const QDateTime& from, const QDateTime& to) {
    // Wall-clock days in whole seconds, as the date boxes show them; a summer-time change does not
    // shift the count, nor do milliseconds the boxes do not show.
    const int seconds = to.time().msecsSinceStartOfDay() / 1000 - from.time().msecsSinceStartOfDay() / 1000;
    // The seconds are negative when the end has the earlier clock time, which takes part of a day
    // off the date difference.
    const double days = double(from.date().daysTo(to.date())) + double(seconds) / 86400.0;
    // March 1 00:00:00 to March 3 23:59:59 is just under 3 days, plus one just under 4, cut to 3.
    // Two equal moments give 1.
    return int(days + 1.0);
}

StatusLabel fieldSearchLabel(const QString& fieldName, const QString& operatorText, const QString& searchText) {
    return {QStringLiteral("根据") + fieldName + operatorText + QStringLiteral("：") + searchText +
                QStringLiteral(" 的筛选"),
            kFieldSearchLabelWidth};
}

StatusLabel dateRangeLabel(bool fieldSearchActive, const QString& currentLabel, const QString& combinationText,
                           const QDateTime& from, const QDateTime& to) {
    const QString range =
        formatDateTime(from) + QStringLiteral(" 到 ") + formatDateTime(to) + QStringLiteral(" 的筛选");
    if (fieldSearchActive) {
        QString start = currentLabel;
        // The range text ends with these words already, so they are taken off the first part.
        start.remove(QStringLiteral("的筛选"));
        return {start + combinationText + QStringLiteral(" 记账时间从 ") + range, kCombinedSearchLabelWidth};
    }
    return {QStringLiteral("根据记账时间从 ") + range, kDateRangeLabelWidth};
}
