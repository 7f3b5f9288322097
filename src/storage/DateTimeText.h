#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The one text form of times in tables and conditions: "yyyy-MM-dd HH:mm:ss", compared as text.
// The display form of date boxes, the same as the stored text.
inline const QString kDateTimeDisplayFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString formatDateTime(const QDateTime& t);
QString formatDate(const QDate& d);
inline QString formatDate(const QDateTime& t) {
    return formatDate(t.date());
}
// "yyyyMMdd_HHmmss" of the given (default: current) local time, for backup file names.
QString formatBackupStamp(const QDateTime& t = QDateTime::currentDateTime());
// "星期日" … "星期六", Sunday first.
QString weekdayName(const QDateTime& t = QDateTime::currentDateTime());
QString weekdayName(const QDate& d);
// The text before the first occurrence of separator; empty when it does not occur.
QString textBefore(const QString& text, const QString& separator);
// Parses "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd"; invalid on anything else.
QDateTime parseDateTime(const QString& text);

// Date-time values counted in days since 1899-12-30 00:00:00, time of day as the fraction.
constexpr double kMinOleDays = -657434.0; // 0100-01-01
constexpr double kMaxOleDays = 2958465.0; // 9999-12-31
double clampDateTime(double days);
double toOleDays(const QDateTime& t);
QDateTime fromOleDays(double days);

// Packs "yyyy-MM-dd HH:mm:ss" into yyyyMMddHHmmss, which orders as the text does; 0 when the
// bytes are not of that form.
qint64 packDateTimeText(const char* text, int length);

// Period bounds of a day: "yyyy-MM-dd 00:00:00" and "yyyy-MM-dd 23:59:59".
QString dayStart(const QDate& d);
QString dayEnd(const QDate& d);
