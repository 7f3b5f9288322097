#pragma once

#include "storage/AppState.h"

#include <QString>

// The gate in front of protected actions: the admin window always asks, the others only
// while their switch is on.
bool needsIdentityCheck(const AppState& state, ProtectedAction action);

// True when the signed-in ledger, looked up by its current name, has this password.
bool ledgerPasswordMatches(AppState& state, const QString& password);
