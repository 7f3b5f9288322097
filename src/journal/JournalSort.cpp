#include "journal/JournalSort.h"

bool JournalSort::click(int n) {
    ascending = n == column ? !ascending : false;
    column = n;
    return n > 0;
}
