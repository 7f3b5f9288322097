# Identity check and ledger details; included from src/CMakeLists.txt.
target_sources(orvinta_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LedgerCheck.cpp ${CMAKE_CURRENT_LIST_DIR}/LedgerCheck.h
    ${CMAKE_CURRENT_LIST_DIR}/LedgerDetails.cpp ${CMAKE_CURRENT_LIST_DIR}/LedgerDetails.h
)
target_sources(orvinta_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/IdentityCheckWindow.cpp ${CMAKE_CURRENT_LIST_DIR}/IdentityCheckWindow.h
    ${CMAKE_CURRENT_LIST_DIR}/LedgerInfoWindow.cpp ${CMAKE_CURRENT_LIST_DIR}/LedgerInfoWindow.h
)
