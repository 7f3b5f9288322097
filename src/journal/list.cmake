# Journal list: filters, periods, query, loading, row storage, the list model.
target_sources(orvinta_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/JournalFilter.cpp ${CMAKE_CURRENT_LIST_DIR}/JournalFilter.h
    ${CMAKE_CURRENT_LIST_DIR}/JournalLoader.cpp ${CMAKE_CURRENT_LIST_DIR}/JournalLoader.h
    ${CMAKE_CURRENT_LIST_DIR}/JournalPeriods.cpp ${CMAKE_CURRENT_LIST_DIR}/JournalPeriods.h
    ${CMAKE_CURRENT_LIST_DIR}/JournalQuery.cpp ${CMAKE_CURRENT_LIST_DIR}/JournalQuery.h
    ${CMAKE_CURRENT_LIST_DIR}/JournalRead.cpp ${CMAKE_CURRENT_LIST_DIR}/JournalRead.h
    ${CMAKE_CURRENT_LIST_DIR}/JournalRow.h
    ${CMAKE_CURRENT_LIST_DIR}/LargeBlock.cpp ${CMAKE_CURRENT_LIST_DIR}/LargeBlock.h
    ${CMAKE_CURRENT_LIST_DIR}/JournalRowStore.cpp ${CMAKE_CURRENT_LIST_DIR}/JournalRowStore.h
    ${CMAKE_CURRENT_LIST_DIR}/JournalSort.cpp ${CMAKE_CURRENT_LIST_DIR}/JournalSort.h
    ${CMAKE_CURRENT_LIST_DIR}/JournalTotals.cpp ${CMAKE_CURRENT_LIST_DIR}/JournalTotals.h
    ${CMAKE_CURRENT_LIST_DIR}/TextArena.cpp ${CMAKE_CURRENT_LIST_DIR}/TextArena.h
)
target_sources(orvinta_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/JournalModel.cpp ${CMAKE_CURRENT_LIST_DIR}/JournalModel.h
)
