#include "widgets/Dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMutex>
#include <QPrintDialog>
#include <algorithm>

namespace {

struct HookState {
    QMutex mutex;
    bool testMode = false;
    QString path;
    QString filter;
    QColor colour;
    std::optional<QFont> font;
    bool printerAccepted = false;
};

HookState& hooks() {
    static HookState state;
    return state;
}

} // namespace

namespace Dialogs {

QString savePath(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter,
                 QString* selectedFilter) {
    {
        HookState& h = hooks();
        QMutexLocker lock(&h.mutex);
        if (h.testMode) {
            if (selectedFilter)
                *selectedFilter = h.filter;
            return h.path;
        }
    }
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter, selectedFilter);
}

QString folder(QWidget* parent, const QString& caption, const QString& start) {
    {
        HookState& h = hooks();
        QMutexLocker lock(&h.mutex);
        if (h.testMode)
            return h.path;
    }
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

QColor colour(QWidget* parent, const QColor& initial) {
    {
        HookState& h = hooks();
        QMutexLocker lock(&h.mutex);
        if (h.testMode)
            return h.colour;
    }
    return QColorDialog::getColor(initial, parent);
}

std::optional<QFont> font(QWidget* parent, const QFont& initial, const QString& caption) {
    {
        HookState& h = hooks();
        QMutexLocker lock(&h.mutex);
        if (h.testMode)
            return h.font;
    }
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent, caption);
    return ok ? std::optional<QFont>(chosen) : std::nullopt;
}

bool printer(QWidget* parent, QPrinter* printer, int pageCount) {
    {
        HookState& h = hooks();
        QMutexLocker lock(&h.mutex);
        if (h.testMode)
            return h.printerAccepted;
    }
    QPrintDialog dialog(printer, parent);
    // A sheet has no selection to print.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCurrentPage | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    dialog.setMinMax(1, std::max(pageCount, 1));
    return dialog.exec() == QDialog::Accepted;
}

void setTestMode(bool on) {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    h.testMode = on;
    h.path.clear();
    h.filter.clear();
    h.colour = QColor();
    h.font.reset();
    h.printerAccepted = false;
}

void presetPath(const QString& path) {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    h.path = path;
}

void presetFilter(const QString& filter) {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    h.filter = filter;
}

void presetColour(const QColor& colour) {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    h.colour = colour;
}

} // namespace Dialogs

namespace Dialogs {

void presetFont(const std::optional<QFont>& font) {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    h.font = font;
}

void presetPrinter(bool accepted) {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    h.printerAccepted = accepted;
}

} // namespace Dialogs
