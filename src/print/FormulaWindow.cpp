/*
 * Collects the name and the formula of one computed column. Picking a title appends a bracketed
 * reference to the formula text, and accept() closes the dialog only when both texts are filled.
 * The caller reads name() and formula() once the dialog is accepted; the formula is passed on as
 * typed, its syntax not being examined here.
 */
#include "print/FormulaWindow.h"

#include "print/ReportBuilder.h"
#include "widgets/Messages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FormulaWindow::FormulaWindow(const QStringList& columnTitles, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("公式设置"));

    m_nameBox = new QLineEdit(this);
    m_nameBox->setObjectName(QStringLiteral("nameBox"));
    m_columnBox = new QComboBox(this);
    m_columnBox->setObjectName(QStringLiteral("columnBox"));
    m_columnBox->addItems(columnTitles);
    // Filling the box makes the first title current; -1 leaves it blank until the user picks one.
    m_columnBox->setCurrentIndex(-1);
    m_formulaBox = new QLineEdit(this);
    m_formulaBox->setObjectName(QStringLiteral("formulaBox"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("新增列名:"), m_nameBox);
    form->addRow(QStringLiteral("相关计算列:"), m_columnBox);
    form->addRow(QStringLiteral("公式:"), m_formulaBox);

    auto* operators = new QLabel(QStringLiteral("运算符号说明：支持嵌套括号、“^”、“+”、“-”、“*”、“/”"), this);
    auto* example = new QLabel(QStringLiteral("公式样式:[第一列]*12(52+13)/(14-3)-[第三列]"), this);

    auto* okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(operators);
    layout->addWidget(example);
    layout->addLayout(buttons);

    // activated comes for a pick by the user even when the title is already current, so the same
    // column can be referenced twice in a row.
    connect(m_columnBox, &QComboBox::activated, this, &FormulaWindow::insertReference);
    connect(okButton, &QPushButton::clicked, this, &FormulaWindow::accept);
    connect(cancelButton, &QPushButton::clicked, this, &FormulaWindow::reject);
    m_nameBox->setFocus();
}

QString FormulaWindow::name() const {
    return m_nameBox->text();
}

QString FormulaWindow::formula() const {
    return m_formulaBox->text();
}

// Appends at the end of the formula, wherever the cursor was: "2*" and a pick of "金额" give
// "2*[金额]".
void FormulaWindow::insertReference(int index) {
    if (index < 0)
        return;
    // References are written without the sort marker; the builder matches either form.
    m_formulaBox->setText(m_formulaBox->text() + u'[' + Report::plainTitle(m_columnBox->itemText(index)) + u']');
    // The cursor goes behind the new reference with nothing selected, so that the next operator
    // typed continues the formula instead of replacing it.
    m_formulaBox->setFocus();
    m_formulaBox->end(false);
}

void FormulaWindow::accept() {
    // Returning before QDialog::accept() keeps the dialog open with both texts as typed.
    if (name().isEmpty() || formula().isEmpty()) {
        Messages::errorTitled(this, QStringLiteral("提示"), QStringLiteral("自定义列标题或者公式填写错误！"));
        return;
    }
    QDialog::accept();
}
