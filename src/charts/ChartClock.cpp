/*
 * Keeps one replaceable clock in a function-local static; chartNow calls it and setChartClock
 * swaps it for later calls.
 */
#include "charts/ChartClock.h"

namespace {

std::function<QDateTime()>& chartClock() {
    static std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    return now;
}

} // namespace

QDateTime chartNow() {
    return chartClock()();
}

void setChartClock(std::function<QDateTime()> now) {
    chartClock() = now ? std::move(now) : [] { return QDateTime::currentDateTime(); };
}
