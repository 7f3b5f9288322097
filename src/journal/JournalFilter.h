#pragma once

#include "journal/JournalPeriods.h"

#include <QString>

// A field condition of the list: the column contains (or does not contain) the text.
struct FieldCondition {
    QString column; // lb, fl, ljr or bs; empty = no condition
    bool notContains = false;
    QString text;
    bool isEmpty() const { return column.isEmpty(); }
};

enum class Combination { None, And, Or };

// What the journal list shows. Written by the period commands and the two searches, read by
// every load; it stays in force for all later reloads until another command replaces it.
class JournalFilter {
public:
    // "" (all records), one of the four field names, or "time".
    QString kind;
    QString searchText;
    TimeRange range;
    // The field condition of the last load that ran with a field kind; kept across later loads.
    FieldCondition remembered;
    Combination combination = Combination::None;
    // On after a field search with a text, off after one without; nothing else changes it.
    bool fieldSearchActive = false;
    int dayCount = 0;

    static inline const QString kTimeKind = QStringLiteral("time");

    void applyPeriod(const PeriodSelection& period);
    // False (and the flag off, nothing else changed) when the field name or the text is empty.
    bool applyFieldSearch(const QString& fieldName, const QString& text);
    void applyDateRange(Combination combination, const QDateTime& from, const QDateTime& to);
};

// The four searchable fields of the field box and their columns.
QStringList searchFieldNames();
// "收支类别" → "lb", "收支账户" → "fl", "经手人" → "ljr", "备注" → "bs"; empty for anything else.
QString searchFieldColumn(const QString& fieldName);
