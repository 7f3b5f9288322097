/*
 * Builds a small dialog in which swatches and the general colour dialog both feed setColour, which
 * holds the current choice and repaints the preview. Nothing leaves the dialog until the OK button
 * emits colourPicked with the target given at construction. The window deletes itself on closing,
 * so it must be created with new, and callers should take the result from the signal.
 */
#include "admin/ColourPickerWindow.h"

#include "widgets/Dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The basic colours of the system colour picker, six rows of eight.
constexpr QRgb kPalette[] = {
    0xff8080, 0xffff80, 0x80ff80, 0x00ff80, 0x80ffff, 0x0080ff, 0xff80c0, 0xff80ff, 0xff0000, 0xffff00,
    0x80ff00, 0x00ff40, 0x00ffff, 0x0080c0, 0x8080c0, 0xff00ff, 0x804040, 0xff8040, 0x00ff00, 0x008080,
    0x004080, 0x8080ff, 0x800040, 0xff0080, 0x800000, 0xff8000, 0x008000, 0x008040, 0x0000ff, 0x0000a0,
    0x800080, 0x8000ff, 0x400000, 0x804000, 0x004000, 0x004040, 0x000080, 0x000040, 0x400040, 0x400080,
    0x000000, 0x808000, 0x808040, 0x808080, 0x408080, 0xc0c0c0, 0x400040, 0xffffff,
};

// The border turns thicker and black on hover and on keyboard focus, so the swatch in use stands
// out against any fill.
QString swatchStyle(const QColor& colour) {
    return QStringLiteral("QPushButton { background-color: %1; border: 1px solid #808080; }"
                          "QPushButton:hover, QPushButton:focus { border: 2px solid #000000; }")
        .arg(colour.name());
}

} // namespace

ColourPickerWindow::ColourPickerWindow(Target target, const QColor& initial, QWidget* parent)
    : QDialog(parent), m_target(target) {
    setObjectName(QStringLiteral("colourPickerWindow"));
    setWindowTitle(QStringLiteral("选择颜色"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* palette = new QGridLayout;
    palette->setSpacing(4);
    int index = 0;
    for (QRgb rgb : kPalette) {
        // QColor ignores the alpha byte of a QRgb, so the table values, which have none, still
        // give opaque colours.
        const QColor colour(rgb);
        auto* swatch = new QPushButton(this);
        swatch->setObjectName(QStringLiteral("swatchButton"));
        swatch->setProperty("colour", colour);
        swatch->setFixedSize(24, 20);
        swatch->setToolTip(colour.name().toUpper());
        swatch->setStyleSheet(swatchStyle(colour));
        connect(swatch, &QPushButton::clicked, this, [this, colour] { setColour(colour); });
        // Eight swatches to a row: index 10 lands in row 1, column 2, both counted from 0.
        palette->addWidget(swatch, index / 8, index % 8);
        ++index;
    }

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("previewLabel"));
    m_preview->setFixedSize(80, 40);
    m_preview->setAlignment(Qt::AlignCenter);
    auto* other = new QPushButton(QStringLiteral("其他颜色…"), this);
    other->setObjectName(QStringLiteral("otherColourButton"));
    connect(other, &QPushButton::clicked, this, &ColourPickerWindow::chooseOther);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // The colour is reported before close(), since closing leads to the deletion of this window.
    connect(ok, &QPushButton::clicked, this, [this] {
        emit colourPicked(m_target, m_colour);
        close();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);

    auto* side = new QHBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("当前颜色："), this));
    side->addWidget(m_preview);
    side->addStretch(1);
    side->addWidget(other);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addLayout(palette);
    layout->addLayout(side);
    layout->addLayout(buttons);
    // The size is fixed only after the layouts are filled, because sizeHint() depends on them.
    setFixedSize(sizeHint());

    // setColour ignores an invalid colour, so without this fallback to white the preview would
    // stay blank and OK would report an invalid colour.
    setColour(initial.isValid() ? initial : QColor(Qt::white));
}

// Swatches, the colour dialog and the constructor all come through here, so the stored colour and
// the preview stay in step. The text colour depends on lightness: #800000, at about 64, gets white
// text, and #FFFF80, at about 191, gets black.
void ColourPickerWindow::setColour(const QColor& colour) {
    if (!colour.isValid())
        return;
    m_colour = colour;
    // The name in a colour that stays readable on the preview.
    const QColor ink = colour.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
    m_preview->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid #808080; }")
                                 .arg(colour.name(), ink.name()));
    m_preview->setText(colour.name().toUpper());
}

// The answer only changes the preview; it still has to be confirmed with OK.
void ColourPickerWindow::chooseOther() {
    // An invalid answer means the dialog was cancelled: the colour stays.
    setColour(Dialogs::colour(this, m_colour));
}
