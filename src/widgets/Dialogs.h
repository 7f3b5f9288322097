#pragma once

#include <QColor>
#include <QString>

class QWidget;

// File, folder and colour pickers. In test mode they return the preset answer without a window
// (an empty text / invalid colour means "cancelled").
namespace Dialogs {

// selectedFilter, when given, receives the filter the user chose (in test mode the preset one).
QString savePath(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter,
                 QString* selectedFilter = nullptr);
QString folder(QWidget* parent, const QString& caption, const QString& start);
QColor colour(QWidget* parent, const QColor& initial);

void setTestMode(bool on);
void presetPath(const QString& path);
void presetFilter(const QString& filter);
void presetColour(const QColor& colour);

} // namespace Dialogs
