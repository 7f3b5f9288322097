#include "app/ProgramIcon.h"

#include <QApplication>
#include <QFont>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace {

// Without Qt's SVG image plugin: a blue square with the character for accounts.
QIcon paintedIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x2b, 0x6c, 0xb0));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
        QFont font = QApplication::font();
        font.setPixelSize(int(size * 0.62));
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("账"));
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

// Outside any namespace: the macro declares the resource's initialiser.
static void initIconResource() {
    Q_INIT_RESOURCE(icons);
}

QIcon programIcon() {
    initIconResource();
    if (!QImageReader::supportedImageFormats().contains("svg"))
        return paintedIcon();
    return QIcon(QStringLiteral(":/icons/orvinta.svg"));
}
