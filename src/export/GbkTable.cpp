#include "export/GbkTable.h"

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

} // namespace

namespace GbkTable {

void append(QByteArray& out, QStringView text) {
    const Table& codes = table();
    const qsizetype start = out.size();
    out.resize(start + text.size() * 2);
    char* p = out.data() + start;
    const char16_t* s = text.utf16();
    const char16_t* end = s + text.size();
    while (s < end) {
        const char16_t unit = *s++;
        if (unit < 0x80) {
            *p++ = char(unit);
            continue;
        }
        if (QChar::isSurrogate(unit)) {
            // A pair is one character outside GBK; like a lone half it becomes one "?".
            if (QChar::isHighSurrogate(unit) && s < end && QChar::isLowSurrogate(*s)) {
                const char32_t point = QChar::surrogateToUcs4(unit, *s++);
                if (u_hasBinaryProperty(UChar32(point), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
                    continue;
            }
            *p++ = '?';
            continue;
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
    }
    out.resize(p - out.data());
}

QByteArray encode(QStringView text) {
    QByteArray out;
    append(out, text);
    return out;
}

} // namespace GbkTable
