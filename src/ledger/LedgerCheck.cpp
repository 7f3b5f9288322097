/*
 * Decides whether an action needs the ledger password, from fixed rules and the switches in
 * AppState, and checks a typed password by signing in with its digest.
 */
#include "ledger/LedgerCheck.h"

#include "ledger/LedgerStore.h"
#include "storage/PasswordDigest.h"

bool needsIdentityCheck(const AppState& state, ProtectedAction action) {
    switch (action) {
    case ProtectedAction::None:
        return false;
    case ProtectedAction::OpenAdmin:
    case ProtectedAction::OpenBackups:
        return true;
    case ProtectedAction::ModifyRecord:
        return isOn(state.protectModify);
    // Deleting and opening the recycle bin share one switch.
    case ProtectedAction::DeleteRecords:
    case ProtectedAction::RecycleBin:
        return isOn(state.protectDelete);
    case ProtectedAction::ComparisonChart:
        return isOn(state.protectComparisonChart);
    case ProtectedAction::ItemChart:
        return isOn(state.protectItemChart);
    case ProtectedAction::ExportJournal:
        return isOn(state.protectExport);
    case ProtectedAction::PrintJournal:
        return isOn(state.protectPrint);
    }
    // Reached only by a value outside the cases above; a new action without a case would need no
    // password.
    return false;
}

bool ledgerPasswordMatches(AppState& state, const QString& password) {
    // By name, not id: a ledger renamed in this run is found under its new name.
    return LedgerStore(state.mainDb).signIn(state.ledgerName, passwordDigest(password)).has_value();
}
