#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

class QPrinter;
class QWidget;

// File, folder and colour pickers. In test mode they return the preset answer without a window
// (an empty text / invalid colour means "cancelled").
namespace Dialogs {

// selectedFilter, when given, receives the filter the user chose (in test mode the preset one).
// filterSuffix: a name typed without a suffix gets the chosen filter's ("*.xls" gives ".xls")
// before the dialog checks for an existing file to replace (in test mode: added to the preset path).
QString savePath(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter,
                 QString* selectedFilter = nullptr, bool filterSuffix = false);
QString folder(QWidget* parent, const QString& caption, const QString& start);
// An existing file to open; empty when cancelled.
QString openPath(QWidget* parent, const QString& caption, const QString& filter);
QColor colour(QWidget* parent, const QColor& initial);
// The font picker; nothing when cancelled.
std::optional<QFont> font(QWidget* parent, const QFont& initial, const QString& caption = {});
// The print dialog over the printer of a document of pageCount pages, with a page range and the
// current page to choose; false when cancelled. In test mode: the preset answer (default
// cancelled), the printer left as it is.
bool printer(QWidget* parent, QPrinter* printer, int pageCount);

void setTestMode(bool on);
void presetPath(const QString& path);
void presetFilter(const QString& filter);
void presetColour(const QColor& colour);
void presetFont(const std::optional<QFont>& font);
void presetPrinter(bool accepted);

} // namespace Dialogs
