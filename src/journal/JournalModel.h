#pragma once

#include "journal/JournalRowStore.h"
#include "journal/JournalRowTexts.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QVector>

struct AppState;

// The journal list: nine columns (id hidden, number, time, category, income, expense,
// account, handler, remark) and the optional balance column. Rows are coloured from the
// state's colour table by each row's colour index.
class JournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kBaseColumns = 9;
    static constexpr int kBalanceColumn = 9;

    explicit JournalModel(const AppState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The nine titles of columns 0 to 8.
    void setTitles(const QStringList& titles);

    // Loading: all rows go, then batches are appended as they arrive.
    void clearRows();
    void appendBatch(JournalBatch& batch);

    bool balanceShown() const { return m_balanceShown; }
    void setBalanceShown(bool shown);

    // Post-load pass.
    void applyColouring(int mode);
    void refreshBalances();

    // What the other windows use.
    JournalRowTexts rowTexts(int row) const;
    void updateRowTexts(int row, const JournalRowTexts& texts);
    qint64 recordId(int row) const;
    // Removes these rows (any order); contiguous removals keep the view's position, scattered
    // ones are done in one pass and reset the view.
    void removeRowsSorted(QVector<int> rows);

    // Sums of the amounts as the cells show them.
    double incomeAt(int row) const { return m_store.income(row); }
    double expenseAt(int row) const { return m_store.expense(row); }
    int colourIndex(int row) const { return m_store.row(row).colour; }
    const JournalRowStore& store() const { return m_store; }

    // COLORREF 0x00BBGGRR to a colour; invalid for a negative ("not chosen") value.
    static QColor colourFromColorRef(int colorRef);

private:
    const AppState& m_state;
    JournalRowStore m_store;
    QStringList m_titles;
    bool m_balanceShown = false;
};
