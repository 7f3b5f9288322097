/*
 * Writes a date as Chinese lunar text, with the weekday after it. formatLunarDate converts the day
 * once through toLunar and replaces the pattern's codes with names picked from the character
 * tables; lunarDateLine adds the weekday and falls back to it alone when that text is empty.
 */
#include "LunarDateLine.h"

#include "LunarCalendar.h"

namespace {

constexpr char16_t kStems[] = u"甲乙丙丁戊己庚辛壬癸";
constexpr char16_t kBranches[] = u"子丑寅卯辰巳午未申酉戌亥";
constexpr char16_t kAnimals[] = u"鼠牛虎兔龙蛇马羊猴鸡狗猪";
constexpr char16_t kMonthNumbers[] = u"正二三四五六七八九十冬腊";
constexpr char16_t kDigits[] = u"〇一二三四五六七八九十";

// 1984 began a sexagenary cycle (甲子), so did every year 60 years before or after it.
int cycleIndex(int year) {
    // The remainder is negative before 1984, so 60 is added and reduced again: 1900 gives -24,
    // then 36, which is 庚子.
    return ((year - 1984) % 60 + 60) % 60;
}

QString yearName(int year) {
    const int index = cycleIndex(year);
    return QString(QChar(kStems[index % 10])) + QChar(kBranches[index % 12]);
}

QString animalName(int year) {
    return QString(QChar(kAnimals[cycleIndex(year) % 12]));
}

QString monthName(int month, bool leap) {
    QString name;
    if (leap)
        name += u'闰';
    name += QChar(kMonthNumbers[month - 1]);
    name += u'月';
    return name;
}

// 20 and 30 are handled first because day % 10 would pick 〇 for them. 10 keeps its own digit,
// giving 初十, while 11 becomes 十一 and 21 廿一.
QString dayName(int day) {
    if (day == 20)
        return QStringLiteral("二十");
    if (day == 30)
        return QStringLiteral("三十");
    const QChar prefix = day <= 10 ? u'初' : day < 20 ? u'十' : u'廿';
    const int digit = day <= 10 ? day : day % 10;
    return QString(prefix) + QChar(kDigits[digit]);
}

QString weekdayText(QDate date) {
    // QDate counts Monday as 1 and Sunday as 7.
    const int day = date.dayOfWeek();
    return day == 7 ? QStringLiteral("星期天") : QStringLiteral("星期") + QChar(kDigits[day]);
}

} // namespace

QString formatLunarDate(const QDateTime& dateTime, const QString& pattern) {
    if (!dateTime.isValid())
        return {};
    const std::optional<LunarDate> lunar = toLunar(dateTime.date());
    if (!lunar)
        return {};

    QString text;
    text.reserve(pattern.size() + 8);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A "%" at the very end gets a null code, matches nothing and is copied.
        const QChar code = i + 1 < pattern.size() ? pattern.at(i + 1) : QChar();
        if (c == u'%' && code == u'Y')
            text += yearName(lunar->year);
        else if (c == u'%' && code == u'S')
            text += animalName(lunar->year);
        else if (c == u'%' && code == u'M')
            text += monthName(lunar->month, lunar->leap);
        else if (c == u'%' && code == u'D')
            text += dayName(lunar->day);
        else {
            // Only the current character is consumed, so what follows an unmatched "%" is still
            // examined: "%%Y" gives "%" and the year's name.
            text += c;
            continue;
        }
        ++i;
    }
    return text;
}

QString lunarDateLine(const QDateTime& dateTime, const QString& pattern) {
    if (!dateTime.isValid())
        return {};
    const QString weekday = weekdayText(dateTime.date());
    const QString lunar = formatLunarDate(dateTime, pattern);
    // An empty pattern also ends up as the weekday alone.
    return lunar.isEmpty() ? weekday : lunar + u' ' + weekday;
}
