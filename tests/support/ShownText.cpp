/*
 * Reads back the text a user would see in a label or tooltip, following the label's own text
 * format.
 */
#include "support/ShownText.h"

#include <QApplication>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>

QString shownText(const QLabel* label) {
    const QString text = label->text();
    const Qt::TextFormat format = label->textFormat();
    // AutoText leaves the choice to Qt's own guess, so the same guess is made here.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    if (format == Qt::MarkdownText)
        document.setMarkdown(text);
    else
        document.setHtml(text);
    return document.toPlainText();
}

QLabel* toolTipLabel() {
    if (!QToolTip::isVisible())
        return nullptr;
    // QToolTip offers no access to its label.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            return qobject_cast<QLabel*>(widget);
    }
    return nullptr;
}
