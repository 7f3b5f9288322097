/*
 * Turns each user command into the state that buildJournalStatement() later reads. The kind
 * decides which of the other fields count, so a command may leave values it does not use.
 */
#include "journal/JournalFilter.h"

#include "storage/DateTimeText.h"

#include <QStringList>

void JournalFilter::applyPeriod(const PeriodSelection& period) {
    if (period.hasRange) {
        kind = kTimeKind;
        range = period.range;
    } else {
        kind.clear();
        range = {};
    }
    // The active flag and the remembered condition survive a period command.
    searchText.clear();
    combination = Combination::None;
    dayCount = period.dayCount;
}

bool JournalFilter::applyFieldSearch(const QString& fieldName, const QString& text) {
    if (fieldName.isEmpty() || text.isEmpty()) {
        fieldSearchActive = false;
        return false;
    }
    kind = fieldName;
    searchText = text;
    // A field search covers no fixed number of days.
    dayCount = 0;
    fieldSearchActive = true;
    return true;
}

// Leaves the field search state alone, because And and Or join this range to the remembered
// condition.
void JournalFilter::applyDateRange(Combination how, const QDateTime& from, const QDateTime& to) {
    kind = kTimeKind;
    combination = how;
    range = {formatDateTime(from), formatDateTime(to)};
    dayCount = dateRangeDayCount(from, to);
}

QStringList searchFieldNames() {
    return {QStringLiteral("收支类别"), QStringLiteral("收支账户"), QStringLiteral("经手人"), QStringLiteral("备注")};
}

QString searchFieldColumn(const QString& fieldName) {
    // These names must match searchFieldNames() exactly.
    if (fieldName == u"收支类别")
        return QStringLiteral("lb");
    if (fieldName == u"收支账户")
        return QStringLiteral("fl");
    if (fieldName == u"经手人")
        return QStringLiteral("ljr");
    if (fieldName == u"备注")
        return QStringLiteral("bs");
    return {};
}
