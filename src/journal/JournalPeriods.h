#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Every date computation of the journal list: the seven period commands, the date-range search
// and the labels they write into the status bar. "now" is always passed in, so that the
// results can be checked at fixed dates.

// A range of addtime as two DateTimeText bounds, both inclusive.
struct TimeRange {
    QString from;
    QString to;
    bool operator==(const TimeRange&) const = default;
};

// The period commands of the "查看方式" menu, in menu order.
enum class JournalPeriod { All, Today, Yesterday, Last7Days, Last30Days, ThisMonth, LastMonth };

// A text for part 0 of the status bar and the width that part gets.
struct StatusLabel {
    QString text;
    int width = 0;
};

struct PeriodSelection {
    bool hasRange = false; // false only for "所有记录"
    TimeRange range;
    StatusLabel label;
    int dayCount = 0; // days the period covers, for the per-day averages
};

QList<JournalPeriod> journalPeriods();
// "所有记录", "今天", … as shown in the menu.
QString periodMenuText(JournalPeriod period);
PeriodSelection periodSelection(JournalPeriod period, const QDateTime& now);

// The first load after sign-in ("a" … "d") and the reload after adding ("aa" … "dd");
// any other value loads nothing.
std::optional<JournalPeriod> periodForLoadMode(const QString& loadMode);
std::optional<JournalPeriod> periodForLoadModeAfterAdd(const QString& loadModeAfterAdd);

// The two date boxes when the main window opens: the 1st of this month 00:00:00, today 23:59:59.
std::pair<QDateTime, QDateTime> initialDateRange(const QDateTime& now);

// Days of a date-range search: the wall-clock difference in days (whole seconds) plus one, cut toward zero.
// Zero or negative when the start lies after the end.
int dateRangeDayCount(const QDateTime& from, const QDateTime& to);

inline constexpr int kFieldSearchLabelWidth = 300;
inline constexpr int kDateRangeLabelWidth = 400;
inline constexpr int kCombinedSearchLabelWidth = 650;

StatusLabel fieldSearchLabel(const QString& fieldName, const QString& operatorText, const QString& searchText);
// With an active field search the label continues the current part-0 text (minus "的筛选").
StatusLabel dateRangeLabel(bool fieldSearchActive, const QString& currentLabel, const QString& combinationText,
                           const QDateTime& from, const QDateTime& to);
