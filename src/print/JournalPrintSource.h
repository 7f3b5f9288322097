#pragma once

#include "journal/JournalRowStore.h"
#include "print/PrintSourceGrid.h"

#include <QString>
#include <QStringList>
#include <memory>

// The journal list's texts for printing, read from a copy of its rows, which shares their memory:
// safe on a worker while the list leaves its rows alone (the main window stays busy). titles are
// the list's column titles as shown, from firstColumn on; the texts are those the list shows.
std::shared_ptr<PrintSourceGrid> journalPrintSource(const JournalRowStore& rows, const QStringList& titles,
                                                    int firstColumn, const QString& timeMode);
