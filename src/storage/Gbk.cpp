/*
 * Converts text to and from GBK through an ICU converter that each thread opens on first use and
 * keeps. Either direction resets the converter, converts into a buffer sized from the input, and
 * repeats the conversion when ICU reports that the buffer was too small. Without a converter both
 * fall back to Latin-1.
 */
#include "storage/Gbk.h"

#include <unicode/ucnv.h>

#include <memory>

namespace {

// ucnv converters are not thread-safe; each thread opens its own.
struct ConverterDeleter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterDeleter>;

UConverter* converter() {
    thread_local ConverterPtr local;
    if (!local) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* c = ucnv_open("GBK", &status);
        // A failed open leaves the thread's pointer empty, so the next call tries again.
        if (U_FAILURE(status))
            return nullptr;
        status = U_ZERO_ERROR;
        ucnv_setSubstChars(c, "?", 1, &status);
        local.reset(c);
    }
    return local.get();
}

} // namespace

namespace Gbk {

QByteArray encode(const QString& text) {
    if (text.isEmpty())
        return {};
    UConverter* c = converter();
    if (!c)
        return text.toLatin1();
    // The converter is reused, so state left by an earlier conversion must not reach this one.
    ucnv_resetFromUnicode(c);
    QByteArray out;
    // Two bytes for each UTF-16 unit plus some spare: three characters get 14 bytes.
    out.resize(qsizetype(text.size()) * 2 + 8);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(c, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(text.utf16()),
                                      int32_t(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU still returns the full length needed; the extra byte is for its
        // terminating zero, which the last resize drops.
        out.resize(n + 1);
        status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(c);
        ucnv_fromUChars(c, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(text.utf16()),
                        int32_t(text.size()), &status);
    }
    out.resize(n);
    return out;
}

QString decode(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    UConverter* c = converter();
    if (!c)
        return QString::fromLatin1(bytes);
    ucnv_resetToUnicode(c);
    QString out;
    out.resize(bytes.size() + 2);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), bytes.constData(),
                                    int32_t(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(n + 1);
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(c);
        ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), bytes.constData(),
                      int32_t(bytes.size()), &status);
    }
    out.resize(n);
    return out;
}

// Encodes the whole text to count it, so the result matches what encode() would write.
int byteLength(const QString& text) {
    return int(encode(text).size());
}

} // namespace Gbk
