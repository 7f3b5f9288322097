#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

// Saves what the widget shows as name under the folder that ORVINTA_SHOTS names; nothing when it is
// not set. For looking at a window after a test has filled it.
inline void saveShot(QWidget* widget, const QString& name) {
    if (widget && qEnvironmentVariableIsSet("ORVINTA_SHOTS"))
        widget->grab().save(qEnvironmentVariable("ORVINTA_SHOTS") + QLatin1Char('/') + name);
}
