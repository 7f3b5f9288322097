/*
 * Keeps an INI file in memory as its raw lines, so that comments, blank lines and unknown entries
 * survive a change to one key. Lookups and changes both go through one scan that finds the key's
 * line and the place where a new key would go. Names and values are decoded from GBK only when
 * they are compared or returned. A change rewrites the file from the lines in memory, so reload()
 * is what picks up anything written to the file since it was last read.
 */
#include "storage/IniFile.h"

#include "storage/Gbk.h"

#include <QFile>
#include <QSaveFile>

namespace {

// The section name of a "[name]" line, or a null array for other lines.
QByteArray sectionName(const QByteArray& line) {
    const QByteArray t = line.trimmed();
    if (t.size() < 2 || t.front() != '[')
        return {};
    // The last "]" closes the name: a "]" byte inside it may be the second byte of a character.
    const qsizetype close = t.lastIndexOf(']');
    if (close < 0)
        return {};
    QByteArray name = t.mid(1, close - 1).trimmed();
    // Null means "not a section line", so "[]" has to give an empty name that is not null.
    if (name.isNull())
        name = QByteArray("");
    return name;
}

// Names match without regard to case, compared as text: folding the bytes would also fold the
// second byte of a Chinese character that happens to be an ASCII letter (癆 and 癮).
bool sameName(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    return a == b || Gbk::decode(a).compare(Gbk::decode(b), Qt::CaseInsensitive) == 0;
}

// The longest start of a value that fits the read buffer without splitting a double-byte character.
QByteArray cutToBuffer(const QByteArray& value, qsizetype maxBytes) {
    if (value.size() <= maxBytes)
        return value;
    // Walks from the start because a byte's role depends on those before it: with maxBytes 3, two
    // double-byte characters are cut to 2 bytes, not 3.
    qsizetype end = 0;
    while (end < value.size()) {
        const auto byte = static_cast<unsigned char>(value[end]);
        const qsizetype width = byte >= 0x81 && byte <= 0xFE ? 2 : 1;
        if (end + width > maxBytes)
            break;
        end += width;
    }
    return value.left(end);
}

} // namespace

IniFile::IniFile(const QString& path) : m_path(path) {
    reload();
}

void IniFile::reload() {
    m_lines.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    qsizetype start = 0;
    const qsizetype n = data.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && data[end] != '\n' && data[end] != '\r')
            ++end;
        m_lines.append(data.mid(start, end - start));
        // CR LF counts as one line end, a lone CR or LF as one too. For "a\r\nb" the first line
        // ends at 1 and the next starts at 3.
        if (end < n && data[end] == '\r' && end + 1 < n && data[end + 1] == '\n')
            end += 2;
        else
            end += 1;
        start = end;
    }
}

int IniFile::findKey(const QString& section, const QString& key, int* sectionEnd) const {
    const QByteArray wantedSection = Gbk::encode(section).trimmed();
    const QByteArray wantedKey = Gbk::encode(key).trimmed();
    bool inSection = false;
    int end = -1;
    int found = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QByteArray& line = m_lines.at(i);
        const QByteArray name = sectionName(line);
        if (!name.isNull()) {
            // The section holding the key is over. While the key is not found the scan goes on, so
            // a later section of the same name is searched too.
            if (inSection && found >= 0)
                break;
            inSection = sameName(name, wantedSection);
            // A section without entries still has an end, directly below its header.
            if (inSection && end < 0)
                end = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        const QByteArray t = line.trimmed();
        if (t.isEmpty())
            continue;
        // Moves on even after the key is found, and blank lines do not move it: for "[A]", "x=1",
        // "", "[B]" section A ends at 2, before the blank line.
        end = i + 1;
        // The first of duplicate keys wins.
        if (found >= 0)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        if (sameName(line.left(eq).trimmed(), wantedKey))
            found = i;
    }
    if (sectionEnd)
        *sectionEnd = end;
    return found;
}

bool IniFile::contains(const QString& section, const QString& key) const {
    return findKey(section, key, nullptr) >= 0;
}

QString IniFile::value(const QString& section, const QString& key, const QString& defaultValue) const {
    const int at = findKey(section, key, nullptr);
    if (at < 0)
        return defaultValue;
    const QByteArray& line = m_lines.at(at);
    // Splits at the first "=", as findKey() does, so "a=b=c" has the value "b=c".
    QByteArray v = line.mid(line.indexOf('=') + 1).trimmed();
    // Quotes come off after trimming, which keeps blanks inside them. The size test stops a single
    // quote character from counting as both ends.
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.mid(1, v.size() - 2);
    // One byte of the buffer is left out of the limit, so at most 10239 bytes remain, counted
    // without the quotes.
    return Gbk::decode(cutToBuffer(v, kValueBufferBytes - 1));
}

bool IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    int sectionEnd = -1;
    const int at = findKey(section, key, &sectionEnd);
    const QByteArray line = Gbk::encode(key) + '=' + Gbk::encode(value);
    if (at >= 0) {
        // Replaces the whole line, including the old spacing, quotes and spelling of the key.
        m_lines[at] = line;
    } else if (sectionEnd >= 0) {
        m_lines.insert(sectionEnd, line);
    } else {
        // A blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QByteArray());
        m_lines.append('[' + Gbk::encode(section) + ']');
        m_lines.append(line);
    }
    QByteArray data;
    for (const QByteArray& l : std::as_const(m_lines)) {
        data += l;
        // Each line gets CR LF, whatever line end it was read with.
        data += "\r\n";
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    // QSaveFile replaces the old file only here, and commit() also fails after an earlier write
    // error. The change stays in memory even then.
    return file.commit();
}

QString IniFile::read(const QString& path, const QString& section, const QString& key, const QString& defaultValue) {
    // Parses the file anew on each call; to read many keys, keep one IniFile.
    return IniFile(path).value(section, key, defaultValue);
}

bool IniFile::write(const QString& path, const QString& section, const QString& key, const QString& value) {
    return IniFile(path).setValue(section, key, value);
}
