#pragma once

#include <QString>

// The report settings kept between runs: one record in dy.dat, a one-table SQLite file beside the
// executable. Text fields have a width in GBK bytes and are cut to it at a character boundary.
// The file carries no password: it would protect nothing the program does not hold itself.
struct ReportSettingsRecord {
    QString title;   // 标题, 40 bytes
    QString unit;    // 单位, 40 bytes, kept but not used
    QString maker;   // 制表人, 20 bytes, kept but not used
    QString remark;  // 备注, 200 bytes
    int pageNumberPosition = 0; // 页号位置: index in the page-number list
    int paper = 0;              // 纸张: index in the paper list
    QString fontSize;    // 字体大小, 10 bytes, the box as typed
    QString rowsPerPage; // 每页行数, 10 bytes, the box as typed
    bool serial = false; // 增加序号
    int lineStyle = 0;   // 线条类别, kept but not used
    int orientation = 0; // 纸张方向: 0 portrait, anything else landscape
    int totals = 0;      // 合计及统计, kept but not used
    bool defaultColour = false; // 默认色
    bool ownColours = false;    // 自配色
    bool customRows = false;    // 自定义行
    bool customColumns = false; // 自定义列
    // Colours as 0x00BBGGRR integers: the row group's header, odd and even rows, then the column
    // group's header, odd and even columns.
    int rowHeaderColour = 0;
    int oddRowColour = 0;
    int evenRowColour = 0;
    int columnHeaderColour = 0;
    int oddColumnColour = 0;
    int evenColumnColour = 0;

    bool operator==(const ReportSettingsRecord&) const = default;
};

class ReportSettingsStore {
public:
    // The file name beside the executable.
    inline static const QString kFileName = QStringLiteral("dy.dat");

    enum class Status {
        Missing,    // no file, or ours without a record: the window keeps its initial values
        Unreadable, // a file that is not ours (garbage, truncated, empty, another program's)
        Ok,
    };
    struct ReadResult {
        Status status = Status::Missing;
        ReportSettingsRecord record;
    };

    explicit ReportSettingsStore(QString path) : m_path(std::move(path)) {}
    // dy.dat in the run directory.
    static QString pathIn(const QString& runDir);

    QString path() const { return m_path; }
    bool exists() const;
    // True when the file is one of ours: an SQLite file holding our table with our fields in order.
    bool isOurs() const;

    ReadResult read() const;
    // Writes the fields the settings window keeps (not 单位, 制表人, 线条类别, 合计及统计) into the
    // one record, creating the file when there is none. A file that is not ours is left alone
    // and the write fails.
    bool write(const ReportSettingsRecord& record) const;
    // Deletes the file when it is ours; true when no file of ours is left.
    bool remove() const;
    // A dy.dat that is not ours goes aside as dy.dat.bak (dy.dat.bak2, … when taken), so that the
    // next write starts a fresh one; nothing is deleted. The new path, or empty when nothing moved.
    QString moveAside() const;

    // The text cut to maxBytes GBK bytes without splitting a character.
    static QString cutToBytes(const QString& text, int maxBytes);

private:
    QString m_path;
};
