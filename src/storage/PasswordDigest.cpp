/*
 * Digests the GBK form because another encoding of non-ASCII characters would give another digest.
 */
#include "storage/PasswordDigest.h"

#include "storage/Gbk.h"

#include <QCryptographicHash>

QString passwordDigest(const QString& password) {
    return QString::fromLatin1(QCryptographicHash::hash(Gbk::encode(password), QCryptographicHash::Md5).toHex());
}
