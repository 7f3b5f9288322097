#pragma once

#include <QString>

class QLabel;

// What a label puts on the screen: its text as it stands when it shows plain text, otherwise
// what the markup leaves of it ("<b>x</b>" shows as "x").
QString shownText(const QLabel* label);
// The label of the tooltip on the screen; null when none is shown.
QLabel* toolTipLabel();
