#include "export/GbkTable.h"

#include "export/ByteOut.h"
#include "storage/Gbk.h"

#include <QtEndian>
#include <unicode/uchar.h>

#include <array>
#include <cstring>
#include <memory>

namespace {

// Per character: its bytes in the order they are written (first byte in bits 0-7), their count in
// bits 16-17. ICU drops the default-ignorable characters (soft hyphen, zero-width space…) instead
// of substituting them: their count is 0.
constexpr quint32 kCountShift = 16;
// Set for the units that UTF-8 must not give in three bytes (overlong forms, surrogates) and for
// the byte order mark: such bytes go the QString way.
constexpr quint32 kNotFromThreeBytes = 1u << 18;

struct Tables {
    std::array<quint32, 0x10000> units;
    // Per unit, for the characters that three UTF-8 bytes may give and GBK writes in two bytes:
    // those bytes (first in bits 0-7); 0 for every other unit.
    std::array<quint16, 0x10000> twoBytes;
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
        quint32 code = surrogate ? 0 : codeOf(char16_t(unit));
        if (unit < 0x800 || surrogate || unit == 0xFEFF)
            code |= kNotFromThreeBytes;
        tables->units[unit] = code;
        tables->twoBytes[unit] = (code >> kCountShift) == 2 ? quint16(code) : 0;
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

// Writes two bytes whatever the count: the room asked for is two bytes a unit (or a UTF-8 byte).
inline char* putCode(char* p, quint32 code) {
    qToUnaligned(qToLittleEndian(quint16(code)), p);
    return p + ((code >> kCountShift) & 3);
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

inline bool continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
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

} // namespace GbkTable

namespace {

// putUtf8; padded: kUtf8Padding bytes after the text may be read, so that a pair ending the
// text takes the pair's way too.
template <bool padded> char* putUtf8Bytes(char* p, const char* utf8, qsizetype bytes, bool csv) {
    const Tables& codes = tables();
    const quint32* ascii = csv ? codes.csvAscii.data() : codes.units.data();
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    const auto* end = s + bytes;
    while (s < end) {
        // Two three-byte characters at once while they come: Chinese text is mostly such runs.
        if (end - s >= (padded ? 6 : 8)) {
            quint64 w;
            std::memcpy(&w, s, 8);
            w = qFromLittleEndian(w);
            if ((w & 0xC0C0F0C0C0F0ull) == 0x8080E08080E0ull) {
                const auto unit = [](quint64 b) {
                    return ((b & 0x0F) << 12) | ((b >> 2) & 0xFC0) | ((b >> 16) & 0x3F);
                };
                const quint32 first = codes.twoBytes[unit(w)];
                const quint32 second = codes.twoBytes[unit(w >> 24)];
                if (first != 0 && second != 0) {
                    qToUnaligned(qToLittleEndian(first | (second << 16)), p);
                    p += 4;
                    s += 6;
                    continue;
                }
            }
        }
        const unsigned char b0 = *s;
        if (b0 < 0x80) {
            p = putCode(p, ascii[b0]);
            ++s;
            continue;
        }
        // Three bytes first: every Chinese character takes three.
        if ((b0 & 0xF0) == 0xE0) {
            if (end - s < 3 || ((s[1] ^ 0x80) | (s[2] ^ 0x80)) >= 0x40)
                return nullptr;
            const quint32 code = codes.units[((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F)];
            if (code & kNotFromThreeBytes)
                return nullptr;
            p = putCode(p, code);
            s += 3;
            continue;
        }
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            if (end - s < 2 || !continuation(s[1]))
                return nullptr;
            p = putCode(p, codes.units[((b0 & 0x1F) << 6) | (s[1] & 0x3F)]);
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

} // namespace

namespace GbkTable {

char* putUtf8(char* p, const char* utf8, qsizetype bytes, bool csv) {
    return putUtf8Bytes<false>(p, utf8, bytes, csv);
}

char* putPaddedUtf8(char* p, const char* utf8, qsizetype bytes, bool csv) {
    return putUtf8Bytes<true>(p, utf8, bytes, csv);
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
