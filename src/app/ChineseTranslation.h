#pragma once

#include <QString>

// Qt's own Chinese texts for the standard buttons, the edit boxes' context menus and the date
// pickers' calendars, as a user of a Chinese desktop sees them. Call once, after the application
// object and before the first window.
namespace ChineseTranslation {

// Sets the default locale to Chinese (China) and installs "qtbase_zh_CN" from the folder (default:
// Qt's translations folder). False when the file is missing or unreadable: the program then runs
// with Qt's English texts.
bool install(const QString& folder = QString());

} // namespace ChineseTranslation
