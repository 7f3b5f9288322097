#pragma once

#include <QDialog>

// The status bar's texts in a window of their own, one total per paragraph. Not modal;
// deletes itself when closed.
class StatusPopup : public QDialog {
    Q_OBJECT
public:
    StatusPopup(QWidget* mainWindow, const QString& caption, const QString& totals);

    // Top-left corner: centred over the main window, bottom edge 50 pixels above the main window's.
    static QPoint placement(const QRect& mainFrame, const QSize& popupFrame);
};
