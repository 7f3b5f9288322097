/*
 * Applies the shared settings of a loan table; the view needs its model first, because Qt ignores
 * widths and hiding for columns that do not exist yet.
 */
#include "loans/LoanListView.h"

#include <QHeaderView>
#include <QTableView>

void setUpLoanListView(QTableView* view, std::initializer_list<int> widths) {
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(22);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Widths count from the hidden column 0, so {10, 50} gives column 1 a width of 50.
    int column = 0;
    for (int width : widths)
        view->setColumnWidth(column++, width);
    view->setColumnHidden(0, true);
}
