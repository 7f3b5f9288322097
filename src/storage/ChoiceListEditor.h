#pragma once

#include <QDialog>

struct AppState;
class QPlainTextEdit;

// Modal editor of the choice list named by AppState::choiceListName: the whole file as text,
// one item per line, cleaned and written on "保存".
class ChoiceListEditor : public QDialog {
    Q_OBJECT
public:
    ChoiceListEditor(AppState& state, QWidget* parent);

    // The text of the box with CR LF line breaks, as the file holds it.
    QString boxText() const;

private:
    void save();
    void setBoxText(const QString& text);

    AppState& m_state;
    QString m_name;
    QPlainTextEdit* m_box = nullptr;
};
