#pragma once

#include <QList>
#include <QString>

class QWidget;

// Every message box of the program, with its fixed titles. In test mode nothing is shown:
// each call is recorded and questions take the next preset answer (default: yes / OK).
namespace Messages {

inline const QString kNoticeTitle = QStringLiteral("Orvinta提醒您：");
inline const QString kSuccessTitle = QStringLiteral("Orvinta恭喜您：");
inline const QString kFatalTitle = QStringLiteral("Orvinta提醒您");

enum class Kind { Notice, Success, Error, Fatal, YesNo, OkCancel, Information };

struct Shown {
    Kind kind;
    QString title;
    QString text;
};

// Notices and refusals: OK only, no icon.
void notice(QWidget* parent, const QString& text);
// Successes.
void success(QWidget* parent, const QString& text);
// Failures the user must not overlook: error icon, notice title.
void error(QWidget* parent, const QString& text);
// The one fatal message: error icon, title without the colon.
void fatal(QWidget* parent, const QString& text);
// Boxes that carry a title of their own ("提示", "错误", "失败"): error or information icon.
void errorTitled(QWidget* parent, const QString& title, const QString& text);
void informationTitled(QWidget* parent, const QString& title, const QString& text);
// Yes/No question, notice title; true on Yes.
bool askYesNo(QWidget* parent, const QString& text);
// OK/Cancel question with the question icon, notice title; true on OK.
bool askOkCancel(QWidget* parent, const QString& text);

// Test hooks.
void setTestMode(bool on);
bool testMode();
void presetAnswer(bool answer);
QList<Shown> shown();
void clearShown();

} // namespace Messages
