/*
 * Shows the standard Qt pickers, or answers from presets while test mode is on. Each picker first
 * looks at one shared state under its mutex and returns the preset if test mode is set; otherwise
 * it releases the lock and runs the real dialog. Presets are not used up: the same answer comes
 * back until it is replaced or setTestMode() clears it.
 */
#include "widgets/Dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMutex>
#include <QPrintDialog>
#include <algorithm>

namespace {

// The preset answers, guarded by the mutex. The initial values stand for a cancelled dialog.
struct HookState {
    QMutex mutex;
    bool testMode = false;
    QString path;
    QString filter;
    QColor colour;
    std::optional<QFont> font;
    bool printerAccepted = false;
};

// Created on first use and handed out by reference, so that every caller locks the same mutex.
HookState& hooks() {
    static HookState state;
    return state;
}

// "XLS表格 (*.xls)" gives "xls"; a filter without such a pattern gives nothing.
QString suffixOfFilter(const QString& filter) {
    const qsizetype at = filter.indexOf(QLatin1String("*."));
    if (at < 0)
        return {};
    // Stops at the first character that is no letter or digit: "*.tar.gz" gives "tar", and "*.*"
    // gives an empty suffix.
    qsizetype end = at + 2;
    while (end < filter.size() && filter.at(end).isLetterOrNumber())
        ++end;
    return filter.mid(at + 2, end - at - 2);
}

} // namespace

namespace Dialogs {

QString savePath(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter,
                 QString* selectedFilter, bool filterSuffix) {
    {
        HookState& h = hooks();
        // The inner block ends the lock before the dialog runs. Its event loop may call back into
        // these functions, and the mutex is not recursive.
        QMutexLocker lock(&h.mutex);
        if (h.testMode) {
            if (selectedFilter)
                *selectedFilter = h.filter;
            // As the dialog adds its default suffix: to a file name without a point.
            const QString suffix =
                suffixOfFilter(h.filter.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0) : h.filter);
            // With no preset filter the first entry counts: for "XLS (*.xls);;All (*.*)" the path
            // "out/list" becomes "out/list.xls", while "out/v1.2" has a point and stays as it is.
            if (filterSuffix && !h.path.isEmpty() && !suffix.isEmpty() && !QFileInfo(h.path).fileName().contains('.'))
                return h.path + QLatin1Char('.') + suffix;
            return h.path;
        }
    }
    QFileDialog dialog(parent, caption, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (filterSuffix) {
        // filterSelected reports only later changes, so the filter selected at the start is
        // handled here.
        dialog.setDefaultSuffix(suffixOfFilter(dialog.selectedNameFilter()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString& chosen) { dialog.setDefaultSuffix(suffixOfFilter(chosen)); });
    }
    // On cancel the caller's selectedFilter is left untouched.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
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

QString openPath(QWidget* parent, const QString& caption, const QString& filter) {
    {
        HookState& h = hooks();
        QMutexLocker lock(&h.mutex);
        if (h.testMode)
            return h.path;
    }
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QColor colour(QWidget* parent, const QColor& initial) {
    {
        HookState& h = hooks();
        QMutexLocker lock(&h.mutex);
        if (h.testMode)
            return h.colour;
    }
    // getColor() returns an invalid colour on cancel, the same answer as an unset preset.
    return QColorDialog::getColor(initial, parent);
}

std::optional<QFont> font(QWidget* parent, const QFont& initial, const QString& caption) {
    {
        HookState& h = hooks();
        QMutexLocker lock(&h.mutex);
        if (h.testMode)
            return h.font;
    }
    // A cancelled font dialog still returns a font, so only ok tells a choice from a cancel.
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
    // A document of 0 pages still gets the valid range 1 to 1.
    dialog.setMinMax(1, std::max(pageCount, 1));
    return dialog.exec() == QDialog::Accepted;
}

// Switching either way drops every preset, so presets must be made after the call that turns test
// mode on.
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

// One path serves savePath(), folder() and openPath() alike.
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

// An empty optional stands for a cancelled font dialog.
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
