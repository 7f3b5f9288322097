/*
 * Writes a database carried in the program's resources to a path, unless a file is already there.
 */
#include "storage/Templates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Q_INIT_RESOURCE declares a function of its own, so it must stand outside any namespace.
static void initTemplateResources() {
    Q_INIT_RESOURCE(templates);
}

namespace {

bool writeTemplate(const QString& resource, const QString& path) {
    if (QFileInfo::exists(path))
        return true;
    initTemplateResources();
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile target(path);
    // NewOnly: a file that appeared meanwhile is never overwritten.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QFileInfo::exists(path);
    // The flush brings a write error out here. A partial file must go, or the next call would take
    // it for a finished one.
    const bool ok = target.write(bytes) == bytes.size() && target.flush();
    target.close();
    if (!ok)
        QFile::remove(path);
    return ok;
}

} // namespace

bool writeMainTemplate(const QString& path) {
    return writeTemplate(QStringLiteral(":/templates/zb.zvrk"), path);
}

bool writeLogTemplate(const QString& path) {
    return writeTemplate(QStringLiteral(":/templates/log"), path);
}
