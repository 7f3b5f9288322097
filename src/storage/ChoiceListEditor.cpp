/*
 * Shows one list file as plain text and writes it back after cleaning. Text passes through two
 * forms on the way: LF breaks inside the box and CR LF in the file, converted by setBoxText and
 * boxText. Saving runs both cleanings, then the write, and closes the dialog only if the write
 * succeeds.
 */
#include "storage/ChoiceListEditor.h"

#include "storage/AppState.h"
#include "storage/ChoiceList.h"
#include "storage/OperationLog.h"
#include "widgets/Messages.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The list name is copied here, so a later change of the state's choiceListName does not redirect
// the save.
ChoiceListEditor::ChoiceListEditor(AppState& state, QWidget* parent)
    : QDialog(parent), m_state(state), m_name(state.choiceListName) {
    setWindowTitle(m_name + QStringLiteral("管理"));

    auto* label = new QLabel(QStringLiteral("一行一个") + m_name + QStringLiteral("："));
    label->setObjectName(QStringLiteral("hintLabel"));
    m_box = new QPlainTextEdit;
    m_box->setObjectName(QStringLiteral("listBox"));
    m_box->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* saveButton = new QPushButton(QStringLiteral("保存"));
    saveButton->setObjectName(QStringLiteral("saveButton"));
    // Keeps Enter in the dialog from pressing the button as its automatic default.
    saveButton->setAutoDefault(false);
    connect(saveButton, &QPushButton::clicked, this, &ChoiceListEditor::save);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_box, 1);
    layout->addWidget(saveButton, 0, Qt::AlignRight);
    resize(300, 420);

    setBoxText(ChoiceList::readText(m_state, m_name));
}

QString ChoiceListEditor::boxText() const {
    // The box keeps lines, not line-break characters: put back the CR LF the file uses.
    QString text = m_box->toPlainText();
    // Pairs must be reduced first: replacing CR alone would make two breaks of one CR LF.
    // Afterwards each break is a single LF, so the last step cannot double a CR.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void ChoiceListEditor::setBoxText(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_box->setPlainText(lines);
}

// The box takes the cleaned text before the write, so after a failure the dialog stays open
// showing what a second try would save. The log entry is added only once the file is written.
void ChoiceListEditor::save() {
    const QString first = ChoiceList::firstCleaning(boxText());
    setBoxText(first);
    const QString second = ChoiceList::secondCleaning(first);
    setBoxText(second);
    if (!ChoiceList::writeText(m_state, m_name, second)) {
        // The file keeps its old content; say so rather than leave the user guessing.
        Messages::error(this, QStringLiteral("保存失败：无法写入文件 ") +
                                  QDir::toNativeSeparators(ChoiceList::filePath(m_state, m_name)));
        return;
    }
    appendLogEntry(m_state, QStringLiteral("编辑") + m_name);
    Messages::notice(this, QStringLiteral("保存") + m_name + QStringLiteral("成功！"));
    accept();
}
