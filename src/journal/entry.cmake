# Entering, changing and deleting records.
target_sources(orvinta_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RecordStore.cpp ${CMAKE_CURRENT_LIST_DIR}/RecordStore.h
)
target_sources(orvinta_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/EntryWindow.cpp ${CMAKE_CURRENT_LIST_DIR}/EntryWindow.h
    ${CMAKE_CURRENT_LIST_DIR}/EditRecordWindow.cpp ${CMAKE_CURRENT_LIST_DIR}/EditRecordWindow.h
    ${CMAKE_CURRENT_LIST_DIR}/JournalDeleter.cpp ${CMAKE_CURRENT_LIST_DIR}/JournalDeleter.h
)
