#pragma once

// The list's sort state, changed by clicks on the column headers.
class JournalSort {
public:
    // 0: no column, the default order (newest first); 1 to 8: the sorted column.
    int column = 0;
    bool ascending = false;

    // A click on header n: a new column starts descending, the same column flips.
    // True when the click should reload the list (n above 0).
    bool click(int n);
};
