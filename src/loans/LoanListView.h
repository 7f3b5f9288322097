#pragma once

#include <initializer_list>

class QTableView;

// The look and behaviour of the two loan lists: whole rows, one at a time, read-only, a pop-up
// menu of their own, fixed row height, the given column widths and the id column 0 hidden.
void setUpLoanListView(QTableView* view, std::initializer_list<int> widths);
