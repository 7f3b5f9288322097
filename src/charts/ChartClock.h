#pragma once

#include <QDateTime>
#include <functional>

// The clock both chart windows read their current year, month and day from; a test may fix it.
QDateTime chartNow();
// An empty function restores the system clock.
void setChartClock(std::function<QDateTime()> clock);
