#pragma once

#include "print/PrintSourceGrid.h"

#include <memory>

class QAbstractItemModel;

// The snapshot of a list to print: the titles as shown (sort markers included) and the texts
// of columns from firstColumn on, for every row.
std::shared_ptr<PrintSourceGrid> printSourceFromModel(const QAbstractItemModel& model, int firstColumn);
