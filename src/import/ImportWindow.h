#pragma once

#include "import/ImportRows.h"
#include "import/ImportStore.h"
#include "import/TableReader.h"

#include <QDialog>
#include <QFutureWatcher>
#include <memory>

struct AppState;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class QWidget;
class ImportPreviewModel;

// "导入账目": a table file is read on a worker, its rows shown with what becomes of each (new,
// duplicate, wrong and why, neither income nor expense), and the new ones written in one
// transaction. A table of no known layout is mapped by the user; the mapping is remembered for
// the next file with the same header.
class ImportWindow : public QDialog {
    Q_OBJECT
public:
    ImportWindow(AppState& state, QWidget* parent = nullptr);
    ~ImportWindow() override;

    // Reads the file as "选择文件" does after its dialog.
    void openFile(const QString& path);
    bool isWorking() const;
    // Closes the window unless a write is under way; stops a read.
    void reject() override;

    struct Outcome {
        int imported = 0;
        qsizetype duplicates = 0;
        qsizetype wrong = 0;
        qsizetype neither = 0;
        ImportedRecords records; // to take the import back
    };

signals:
    // New records were written: the list should reload.
    void imported(const ImportWindow::Outcome& outcome);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct ReadResult {
        TableReader::Result read;
        std::shared_ptr<ImportBuilder> builder;
        bool ledgerRead = true;
    };

    void chooseFile();
    void startReading(const ImportMapping& mapping, int headerRow);
    void readingDone();
    void applyMapping();
    void showMapping(const QStringList& header, int headerRow);
    void startWriting();
    void writingDone();
    void setWorking(bool working);
    void updateSummary();
    ImportMapping mappingFromControls() const;
    void rememberMapping(const QStringList& header, const ImportMapping& mapping) const;
    ImportMapping rememberedMapping(const QStringList& header) const;

    AppState& m_state;
    QString m_path;
    std::shared_ptr<ImportBuilder> m_builder;
    TableReader::Progress m_progress;
    QFutureWatcher<ReadResult> m_reader;
    QFutureWatcher<int> m_writer;
    Outcome m_outcome;
    std::shared_ptr<ImportStore::WriteResult> m_lastWrite;
    QStringList m_header; // of a table the user maps
    int m_headerRow = -1;
    // From the start of a read or write until its result is handled.
    bool m_working = false;
    bool m_writing = false; // a write's result is not handled yet

    QLabel* m_fileLabel = nullptr;
    QLabel* m_layoutLabel = nullptr;
    QWidget* m_mappingPanel = nullptr;
    QList<QComboBox*> m_fieldBoxes; // by ImportField, from Time on
    QLineEdit* m_categoryBox = nullptr;
    QLineEdit* m_accountBox = nullptr;
    QLineEdit* m_handlerBox = nullptr;
    QTableView* m_table = nullptr;
    ImportPreviewModel* m_model = nullptr;
    QLabel* m_summaryLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_fileButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_importButton = nullptr;
    QTimer* m_progressTimer = nullptr;
};
