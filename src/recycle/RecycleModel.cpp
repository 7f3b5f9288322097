/*
 * Keeps the loaded rows in compact form and turns them into cell texts on request. appendBatch()
 * takes over the rows of a batch, its new texts and a share of its arena; text() then resolves a
 * row's indexes against those texts, and data() passes the result to the view. A new load has to
 * be preceded by clearRows(), because its text numbers start again.
 */
#include "recycle/RecycleModel.h"

#include "loans/LoanRecord.h"
#include "storage/NumberText.h"

#include <QStringList>

RecycleModel::RecycleModel(QObject* parent) : QAbstractTableModel(parent) {}

int RecycleModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecycleModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

BinEntry RecycleModel::entry(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].entry() : BinEntry{};
}

QString RecycleModel::text(int row, int column) const {
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    const RecycleRow& r = m_rows[size_t(row)];
    const bool loan = r.kind == BinKind::Loan;
    // A loan's amount stands where its money went: borrowed money came in, lent money went out.
    auto text = [&](RecycleText which) { return r.text(which, m_texts); };
    // Whatever is not kLent counts as borrowed, an empty direction included.
    const bool borrowed = loan && text(TypeText) != kLent;
    switch (column) {
    case DeletedAtColumn:
        return text(DeletedAtText);
    case KindColumn: {
        if (!loan)
            return QStringLiteral("收支记录");
        QString kind = QStringLiteral("借款（") + text(TypeText);
        if (r.repayments > 0)
            kind += QStringLiteral("，含 %1 笔还款").arg(r.repayments);
        return kind + QStringLiteral("）");
    }
    case TimeColumn:
        return text(TimeText);
    case NameColumn:
        return text(NameText);
    case IncomeColumn:
        // A lent loan of 500 leaves this cell empty and shows 500 under ExpenseColumn; a borrowed
        // one does the reverse. A loan's second amount is not shown in either.
        return loan ? (borrowed ? amountText(r.first) : QString()) : amountText(r.first);
    case ExpenseColumn:
        return loan ? (borrowed ? QString() : amountText(r.first)) : amountText(r.second);
    case AccountColumn:
        return text(AccountText);
    case HandlerColumn:
        return text(HandlerText);
    case RemarkColumn:
        return text(RemarkText);
    default:
        return {};
    }
}

QVariant RecycleModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && index.column() != RemarkColumn)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

QVariant RecycleModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList titles{
        QStringLiteral("删除时间"),      QStringLiteral("类型"),          QStringLiteral("时间"),
        QStringLiteral("收支类别/名字"), QStringLiteral("收入/借入"),     QStringLiteral("支出/借出"),
        QStringLiteral("收支账户"),      QStringLiteral("经手人/订单号"), QStringLiteral("备注")};
    return section >= 0 && section < titles.size() ? QVariant(titles.at(section)) : QVariant();
}

void RecycleModel::clearRows() {
    beginResetModel();
    m_rows.clear();
    // Index 0 stays the empty text, so the list restarts at size 1, which is the firstTextIndex of
    // a load's first batch.
    m_texts = QList<QString>{QString()};
    m_arenas.clear();
    endResetModel();
}

void RecycleModel::appendBatch(RecycleBatchRows& batch) {
    // The rows' remarks are bare pointers into the arena, so it must live as long as they do.
    // Batches of one load share an arena, and comparing with the last one kept avoids storing it
    // twice.
    if (batch.arena && (m_arenas.empty() || m_arenas.back() != batch.arena))
        m_arenas.push_back(batch.arena);
    // Texts are numbered per load; a new load starts from a cleared list.
    if (batch.firstTextIndex == quint32(m_texts.size()))
        m_texts.append(batch.newTexts);
    // Without rows the range below would end before it starts, which beginInsertRows() does not
    // accept.
    if (batch.rows.empty())
        return;
    const int first = int(m_rows.size());
    // The last row is inclusive: 50 rows added to 100 are announced as 100 to 149.
    beginInsertRows({}, first, first + int(batch.rows.size()) - 1);
    m_rows.insert(m_rows.end(), batch.rows.begin(), batch.rows.end());
    endInsertRows();
    batch.rows.clear();
}
