#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;

// "公式设置": one computed column of the report, a name and a formula over the printed columns.
class FormulaWindow : public QDialog {
    Q_OBJECT
public:
    // The titles of the columns checked for printing, offered as references.
    FormulaWindow(const QStringList& columnTitles, QWidget* parent);

    QString name() const;
    QString formula() const;

public slots:
    void accept() override;

private:
    void insertReference(int index);

    QLineEdit* m_nameBox = nullptr;
    QComboBox* m_columnBox = nullptr;
    QLineEdit* m_formulaBox = nullptr;
};
