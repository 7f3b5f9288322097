#include "export/GbkTable.h"

#include "export/ByteOut.h"
#include "storage/Gbk.h"

#include <unicode/uchar.h>

#include <array>
#include <memory>

namespace {

// Per UTF-16 unit: byte count in bits 16-17, the bytes in bits 0-15 (first byte high). ICU drops
// the default-ignorable characters (soft hyphen, zero-width space…) instead of substituting them:
// their count is 0.
using Table = std::array<quint32, 0x10000>;

std::unique_ptr<Table> buildTable() {
    auto table = std::make_unique<Table>();
    for (quint32 unit = 0; unit < 0x10000; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            (*table)[unit] = 0;
            continue;
        }
        const QByteArray bytes = Gbk::encode(QString(QChar(char16_t(unit))));
        if (bytes.size() == 1)
            (*table)[unit] = (1u << 16) | quint8(bytes[0]);
        else if (bytes.size() == 2)
            (*table)[unit] = (2u << 16) | (quint32(quint8(bytes[0])) << 8) | quint8(bytes[1]);
        else
            (*table)[unit] = 0;
    }
    return table;
}

const Table& table() {
    static const std::unique_ptr<Table> built = buildTable();
    return *built;
}

// A character of the Basic Multilingual Plane, not a surrogate: its bytes.
inline char* putUnit(char* p, char16_t unit, const Table& codes, bool csv) {
    if (unit < 0x80) {
        if (csv) {
            switch (unit) {
            case u',': {
                const quint32 code = codes[u'，'];
                *p++ = char(code >> 8);
                *p++ = char(code);
                return p;
            }
            case u'\t':
            case u'\r':
            case u'\n':
            case u'"':
                return p;
            default:
                break;
            }
        }
        *p++ = char(unit);
        return p;
    }
    const quint32 code = codes[unit];
    switch (code >> 16) {
    case 2:
        *p++ = char(code >> 8);
        *p++ = char(code);
        break;
    case 1:
        *p++ = char(code);
        break;
    default:
        break;
    }
    return p;
}

// A character outside the Basic Multilingual Plane: not in GBK, one "?" unless it is ignorable.
inline char* putSupplementary(char* p, char32_t point) {
    if (!u_hasBinaryProperty(UChar32(point), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        *p++ = '?';
    return p;
}

inline bool continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

namespace GbkTable {

char* put(char* p, QStringView text, bool csv) {
    const Table& codes = table();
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

char* putUtf8(char* p, const char* utf8, qsizetype bytes, bool csv) {
    const Table& codes = table();
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    const auto* end = s + bytes;
    while (s < end) {
        const unsigned char b0 = *s;
        if (b0 < 0x80) {
            p = putUnit(p, b0, codes, csv);
            ++s;
            continue;
        }
        if (b0 >= 0xE0 && b0 <= 0xEF) {
            if (end - s < 3 || !continuation(s[1]) || !continuation(s[2]))
                return nullptr;
            const char16_t unit = char16_t(((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
            // Overlong forms, encoded surrogates and the byte order mark go the QString way.
            if (unit < 0x800 || QChar::isSurrogate(unit) || unit == 0xFEFF)
                return nullptr;
            p = putUnit(p, unit, codes, csv);
            s += 3;
            continue;
        }
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            if (end - s < 2 || !continuation(s[1]))
                return nullptr;
            p = putUnit(p, char16_t(((b0 & 0x1F) << 6) | (s[1] & 0x3F)), codes, csv);
            s += 2;
            continue;
        }
        if (b0 >= 0xF0 && b0 <= 0xF4) {
            if (end - s < 4 || !continuation(s[1]) || !continuation(s[2]) || !continuation(s[3]))
                return nullptr;
            const char32_t point = ((b0 & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
            if (point < 0x10000 || point > 0x10FFFF)
                return nullptr;
            p = putSupplementary(p, point);
            s += 4;
            continue;
        }
        return nullptr;
    }
    return p;
}

void append(QByteArray& out, QStringView text, bool csv) {
    ByteOut bytes(out);
    bytes.advance(put(bytes.room(maxBytes(text)), text, csv));
}

QByteArray encode(QStringView text) {
    QByteArray out;
    append(out, text);
    return out;
}

bool appendUtf8(QByteArray& out, const char* utf8, qsizetype bytes, bool csv) {
    ByteOut gbk(out);
    char* end = putUtf8(gbk.room(maxUtf8Bytes(bytes)), utf8, bytes, csv);
    if (end)
        gbk.advance(end);
    return end != nullptr;
}

} // namespace GbkTable
