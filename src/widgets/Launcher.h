#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Starting other programs: the browser, a file's default handler, the calculator.
// In test mode nothing is started; the requests are recorded.
namespace Launcher {

void openUrl(const QString& address);
void openFile(const QString& path);
// Shows a folder in the file manager.
void openFolder(const QString& path);
// Starts the first calculator found; a clear message when there is none.
void startCalculator(QWidget* parent);

void setTestMode(bool on);
QStringList requests();

} // namespace Launcher
