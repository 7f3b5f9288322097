#include "app/StatusPopup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

StatusPopup::StatusPopup(QWidget* mainWindow, const QString& caption, const QString& totals) : QDialog(mainWindow) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(caption);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    // Plain-text labels break lines at "\n" and show "\r" as a blank, so the text stays as given.
    auto* textLabel = new QLabel(QString(totals).replace(QStringLiteral("，"), QStringLiteral("\r\n\r\n")), this);
    textLabel->setObjectName(QStringLiteral("totalsLabel"));
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 28, 20);
    layout->setSpacing(16);
    layout->addWidget(picture, 0, Qt::AlignTop);
    layout->addWidget(textLabel, 1);
    // Wide enough for the caption in the title bar.
    setMinimumWidth(260);
    adjustSize();

    if (mainWindow) {
        const QWidget* main = mainWindow->window();
        // Frame sizes are only known once shown; the title bar is estimated from the style.
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const QSize frame(width(), height() + titleBar);
        move(placement(main->frameGeometry(), frame));
    }
}

QPoint StatusPopup::placement(const QRect& mainFrame, const QSize& popupFrame) {
    return {mainFrame.x() + (mainFrame.width() - popupFrame.width()) / 2,
            mainFrame.y() + mainFrame.height() - popupFrame.height() - 50};
}
