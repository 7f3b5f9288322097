#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// INI files in the Windows profile format, byte for byte: GBK text, CR LF line ends,
// "[section]" lines and "key=value" lines. Sections and keys match case-insensitively,
// whitespace around keys and values is ignored, one pair of enclosing quotes is removed,
// and a value is cut to the 10240-byte buffer that the profile functions read into.
class IniFile {
public:
    static constexpr int kValueBufferBytes = 10240;

    explicit IniFile(const QString& path);

    // Re-reads the file; a missing or unreadable file is empty.
    void reload();
    // The value of the key; the default when file, section or key is missing; an empty
    // value gives the empty text.
    QString value(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    bool contains(const QString& section, const QString& key) const;
    // Changes the key in memory and writes the whole file back; false when the write failed.
    bool setValue(const QString& section, const QString& key, const QString& value);

    // One-shot helpers with the semantics of the profile functions.
    static QString read(const QString& path, const QString& section, const QString& key,
                        const QString& defaultValue = {});
    static bool write(const QString& path, const QString& section, const QString& key, const QString& value);

private:
    // Index of the line of the key, or -1; sectionEnd gets the line after the section's last
    // non-empty line (or -1 when the section is missing).
    int findKey(const QString& section, const QString& key, int* sectionEnd) const;

    QString m_path;
    QList<QByteArray> m_lines; // raw GBK lines without their line ends
};
