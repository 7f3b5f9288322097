#include "widgets/Dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMutex>

namespace {

struct HookState {
    QMutex mutex;
    bool testMode = false;
    QString path;
    QString filter;
    QColor colour;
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

void setTestMode(bool on) {
    HookState& h = hooks();
    QMutexLocker lock(&h.mutex);
    h.testMode = on;
    h.path.clear();
    h.filter.clear();
    h.colour = QColor();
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
