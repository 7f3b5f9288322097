#include "ledger/PasswordScrambler.h"

#include "storage/Gbk.h"

#include <QRandomGenerator>

namespace {

constexpr int kAlphabetSize = 62;
static_assert(sizeof(ScrambleAlphabet) == kAlphabetSize + 1);

int alphabetIndex(QChar c) {
    if (c.unicode() >= 128)
        return -1;
    for (int i = 0; i < kAlphabetSize; ++i) {
        if (ScrambleAlphabet[i] == c.toLatin1())
            return i;
    }
    return -1;
}

} // namespace

QString scramblePassword(const QString& text) {
    const QByteArray bytes = Gbk::encode(text);
    QString result;
    result.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const int r = int(QRandomGenerator::system()->bounded(6));
        const int c = static_cast<unsigned char>(byte) ^ r;
        result.append(QLatin1Char(ScrambleAlphabet[c % kAlphabetSize]));
        result.append(QLatin1Char(ScrambleAlphabet[(c / kAlphabetSize) * 8 + r]));
    }
    return result;
}

QString unscramblePassword(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size() / 2 + 1);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int a = alphabetIndex(text[i]);
        const int p = i + 1 < text.size() ? alphabetIndex(text[i + 1]) : -1;
        const int value = a < 0 || p < 0 ? -1 : ((p / 8) * kAlphabetSize + a) ^ (p % 8);
        // A NUL or a value beyond a byte cannot come from a typed password.
        bytes.append(value > 0 && value < 256 ? char(value) : '?');
    }
    return Gbk::decode(bytes);
}
