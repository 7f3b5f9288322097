#include "export/GbkTable.h"

#include "storage/Gbk.h"

#include <unicode/uchar.h>

#include <array>
#include <memory>

namespace {

// Per character: its bytes in the order they are written (first byte in bits 0-7), their count in
// bits 16-17. ICU drops the default-ignorable characters (soft hyphen, zero-width space…) instead
// of substituting them: their count is 0.
constexpr quint32 kCountShift = 16;

struct Tables {
    std::array<quint32, 0x10000> units;
    // The ASCII characters cleaned as a CSV field: "," as "，", TAB, CR, LF and '"' dropped.
    std::array<quint32, 0x80> csvAscii;
};

quint32 codeOf(char16_t unit) {
    const QByteArray bytes = Gbk::encode(QString(QChar(unit)));
    if (bytes.size() == 1)
        return (1u << kCountShift) | quint8(bytes[0]);
    if (bytes.size() == 2)
        return (2u << kCountShift) | (quint32(quint8(bytes[1])) << 8) | quint8(bytes[0]);
    return 0;
}

std::unique_ptr<Tables> buildTables() {
    auto tables = std::make_unique<Tables>();
    for (quint32 unit = 0; unit < 0x10000; ++unit) {
        const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
        tables->units[unit] = surrogate ? 0 : codeOf(char16_t(unit));
    }
    for (quint32 unit = 0; unit < 0x80; ++unit) {
        switch (unit) {
        case u',':
            tables->csvAscii[unit] = tables->units[u'，'];
            break;
        case u'\t':
        case u'\r':
        case u'\n':
        case u'"':
            tables->csvAscii[unit] = 0;
            break;
        default:
            tables->csvAscii[unit] = tables->units[unit];
            break;
        }
    }
    return tables;
}

const Tables& tables() {
    static const std::unique_ptr<Tables> built = buildTables();
    return *built;
}

inline char* putCode(char* p, quint32 code) {
    const quint32 count = code >> kCountShift;
    if (count >= 1)
        *p++ = char(code & 0xFF);
    if (count == 2)
        *p++ = char(code >> 8);
    return p;
}

// A character of the Basic Multilingual Plane, not a surrogate: its bytes.
inline char* putUnit(char* p, char16_t unit, const Tables& codes, bool csv) {
    return putCode(p, csv && unit < 0x80 ? codes.csvAscii[unit] : codes.units[unit]);
}

// A character outside the Basic Multilingual Plane: not in GBK, one "?" unless it is ignorable.
inline char* putSupplementary(char* p, char32_t point) {
    if (!u_hasBinaryProperty(UChar32(point), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        *p++ = '?';
    return p;
}

// A well-formed UTF-8 text's bytes; nullptr at the first malformed sequence, for which
// QString::fromUtf8 has its own rules of replacement.
char* putWellFormedUtf8(char* p, const uchar* s, const uchar* end, const Tables& codes, bool csv) {
    const auto continues = [](uchar b) { return (b & 0xC0) == 0x80; };
    while (s < end) {
        const uchar b = *s;
        if (b < 0x80) {
            p = putUnit(p, b, codes, csv);
            ++s;
            continue;
        }
        char32_t point = 0;
        if (b >= 0xC2 && b < 0xE0) {
            if (end - s < 2 || !continues(s[1]))
                return nullptr;
            point = (char32_t(b & 0x1F) << 6) | (s[1] & 0x3F);
            s += 2;
        } else if (b >= 0xE0 && b < 0xF0) {
            if (end - s < 3 || !continues(s[1]) || !continues(s[2]))
                return nullptr;
            point = (char32_t(b & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
            if (point < 0x800 || QChar::isSurrogate(point))
                return nullptr;
            s += 3;
        } else if (b >= 0xF0 && b < 0xF5) {
            if (end - s < 4 || !continues(s[1]) || !continues(s[2]) || !continues(s[3]))
                return nullptr;
            point = (char32_t(b & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) | (char32_t(s[2] & 0x3F) << 6) |
                    (s[3] & 0x3F);
            if (point < 0x10000 || point > 0x10FFFF)
                return nullptr;
            s += 4;
        } else {
            return nullptr;
        }
        p = point < 0x10000 ? putUnit(p, char16_t(point), codes, csv) : putSupplementary(p, point);
    }
    return p;
}

} // namespace

namespace GbkTable {

char* put(char* p, QStringView text, bool csv) {
    const Tables& codes = tables();
    const char16_t* s = text.utf16();
    const char16_t* end = s + text.size();
    while (s < end) {
        const char16_t unit = *s++;
        if (!QChar::isSurrogate(unit)) {
            p = putUnit(p, unit, codes, csv);
            continue;
        }
        // A pair is one character outside GBK; a lone half becomes one "?".
        if (QChar::isHighSurrogate(unit) && s < end && QChar::isLowSurrogate(*s))
            p = putSupplementary(p, QChar::surrogateToUcs4(unit, *s++));
        else
            *p++ = '?';
    }
    return p;
}

char* putUtf8(char* p, QByteArrayView utf8, bool csv) {
    const auto* s = reinterpret_cast<const uchar*>(utf8.data());
    if (char* end = putWellFormedUtf8(p, s, s + utf8.size(), tables(), csv))
        return end;
    // Anything unusual is read by Qt itself, so that it gives the same characters as the list;
    // its UTF-16 has at most as many units as there are bytes, so the room suffices.
    return put(p, QString::fromUtf8(utf8), csv);
}

void append(QByteArray& out, QStringView text, bool csv) {
    const qsizetype size = out.size();
    out.resize(size + maxBytes(text));
    out.truncate(put(out.data() + size, text, csv) - out.constData());
}

QByteArray encode(QStringView text) {
    QByteArray out;
    append(out, text);
    return out;
}

} // namespace GbkTable
