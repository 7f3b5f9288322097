#pragma once

#include <QColor>
#include <QDialog>

class QLabel;

// Picks one colour of the row colouring: a palette of common colours, any other colour through
// the colour dialog, and a preview. "确定" reports the colour, "取消" only closes.
class ColourPickerWindow : public QDialog {
    Q_OBJECT
public:
    // What the picked colour is for.
    enum Target { TextColour = 1, BackColour = 2 };

    ColourPickerWindow(Target target, const QColor& initial, QWidget* parent = nullptr);

    Target target() const { return m_target; }
    QColor colour() const { return m_colour; }
    void setColour(const QColor& colour);

signals:
    void colourPicked(int target, const QColor& colour);

private:
    void chooseOther();

    Target m_target;
    QColor m_colour;
    QLabel* m_preview = nullptr;
};
