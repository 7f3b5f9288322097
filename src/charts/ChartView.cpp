/*
 * Gives a chart widget its white background, its tooltips and its export as a picture. Tooltip
 * events are answered with the text that the subclass returns from toolTipAt, and the context menu
 * leads to savePicture, which renders the widget as it stands on screen.
 */
#include "charts/ChartView.h"

#include "widgets/Dialogs.h"
#include "widgets/Messages.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPixmap>
#include <QSaveFile>
#include <QTextDocument>
#include <QToolTip>

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setMouseTracking(true);
}

QColor ChartView::inkColour() {
    return QColor(0x33, 0x33, 0x33);
}

bool ChartView::savePicture() {
    QString path = Dialogs::savePath(this, QStringLiteral("保存图片"), QStringLiteral("图表.png"),
                                     QStringLiteral("PNG图片 (*.png)"));
    if (path.isEmpty())
        return false;
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    // An existing picture is replaced only by a complete new one.
    QSaveFile file(path);
    const QPixmap picture = grab();
    // The order matters: commit is reached only after the whole picture was written. On an earlier
    // failure the QSaveFile is destroyed uncommitted, which leaves an existing picture as it was.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        Messages::error(this, QStringLiteral("图片保存失败，请检查文件夹是否可写：\n%1").arg(path));
        return false;
    }
    return true;
}

bool ChartView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        // The tip names categories and accounts as typed: never taken for markup.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal), this);
        // Handled here even without a text, so the base class does not show a tooltip of its own.
        return true;
    }
    return QWidget::event(event);
}

void ChartView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* save = menu.addAction(QStringLiteral("保存图片"));
    save->setObjectName(QStringLiteral("savePictureAction"));
    connect(save, &QAction::triggered, this, [this] { savePicture(); });
    // exec returns only once the menu is closed, so the menu can live on the stack.
    menu.exec(event->globalPos());
}
