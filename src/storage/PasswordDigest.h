#pragma once

#include <QString>

// MD5 of the password's GBK bytes as 32 lower-case hex digits: the stored form of ledger passwords.
QString passwordDigest(const QString& password);
