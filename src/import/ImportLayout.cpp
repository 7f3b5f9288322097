/*
 * Matches a table's header row against a built-in list of known exports and turns the match into a
 * column-by-column mapping. Each header cell is normalised first, then the titles of a layout are
 * looked up by exact text, and the first layout with no title missing gives the mapping its name,
 * bill flag and fields. The list is built once, on first use, and is not changed afterwards.
 */
#include "import/ImportLayout.h"

namespace {

struct LayoutColumn {
    const char16_t* title;
    ImportField field;
};

struct Layout {
    const char16_t* name;
    bool bill;
    QList<LayoutColumn> columns; // every one must be in the header
};

// Recognised by their header rows; the first whose every title is present wins.
const QList<Layout>& layouts() {
    // Titles must match to the character, brackets included: 金额(元) has half-width ones and 金额（元）
    // full-width ones, so they are different titles.
    static const QList<Layout> all = {
        {u"本软件导出的表格",
         false,
         {{u"时间", ImportField::Time},
          {u"类别", ImportField::Category},
          {u"收入", ImportField::Income},
          {u"支出", ImportField::Expense},
          {u"收支账户", ImportField::Account},
          {u"经手人", ImportField::Handler},
          {u"备注", ImportField::Remark}}},
        {u"微信支付账单",
         true,
         {{u"交易时间", ImportField::Time},
          {u"交易类型", ImportField::Category},
          {u"交易对方", ImportField::Remark},
          {u"商品", ImportField::Remark},
          {u"收/支", ImportField::Direction},
          {u"金额(元)", ImportField::Amount},
          {u"支付方式", ImportField::Account},
          {u"交易单号", ImportField::Number},
          {u"备注", ImportField::Remark}}},
        {u"支付宝账单",
         true,
         {{u"交易时间", ImportField::Time},
          {u"交易分类", ImportField::Category},
          {u"交易对方", ImportField::Remark},
          {u"商品说明", ImportField::Remark},
          {u"收/支", ImportField::Direction},
          {u"金额", ImportField::Amount},
          {u"收/付款方式", ImportField::Account},
          {u"交易订单号", ImportField::Number},
          {u"备注", ImportField::Remark}}},
        {u"支付宝账单（旧版）",
         true,
         {{u"交易号", ImportField::Number},
          {u"交易创建时间", ImportField::Time},
          {u"类型", ImportField::Category},
          {u"交易对方", ImportField::Remark},
          {u"商品名称", ImportField::Remark},
          {u"金额（元）", ImportField::Amount},
          {u"收/支", ImportField::Direction},
          {u"备注", ImportField::Remark}}},
    };
    return all;
}

} // namespace

// An Amount column is enough without a Direction column, because its sign can then tell income
// from expense.
bool ImportMapping::isComplete() const {
    const bool amounts = has(ImportField::Income) || has(ImportField::Expense) || has(ImportField::Amount);
    return has(ImportField::Time) && amounts;
}

namespace ImportLayout {

QString headerKey(const QString& cell) {
    // Trimming comes first so that blanks after the sort mark do not hide it; the mark is a blank
    // and an arrow, hence two characters.
    QString key = cell.trimmed();
    if (key.endsWith(u" ↑") || key.endsWith(u" ↓"))
        key.chop(2);
    return key;
}

ImportMapping recognise(const QStringList& header) {
    QStringList keys;
    keys.reserve(header.size());
    for (const QString& cell : header)
        keys.append(headerKey(cell));
    for (const Layout& layout : layouts()) {
        ImportMapping mapping;
        // One entry per header cell, so a position here is a position in the table's rows; columns
        // the layout does not name stay None.
        mapping.columns = QList<ImportField>(keys.size(), ImportField::None);
        bool all = true;
        for (const LayoutColumn& column : layout.columns) {
            // When a title occurs twice, its first column gets the field.
            const qsizetype at = keys.indexOf(QString::fromUtf16(column.title));
            if (at < 0) {
                all = false;
                break;
            }
            mapping.columns[at] = column.field;
        }
        if (all) {
            mapping.layoutName = QString::fromUtf16(layout.name);
            mapping.bill = layout.bill;
            return mapping;
        }
    }
    return {};
}

QStringList layoutNames() {
    QStringList names;
    for (const Layout& layout : layouts())
        names.append(QString::fromUtf16(layout.name));
    return names;
}

} // namespace ImportLayout
