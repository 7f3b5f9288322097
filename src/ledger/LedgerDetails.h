#pragma once

#include <QString>

struct AppState;

// The secret parts of the signed-in ledger's row, as stored.
struct LedgerSecrets {
    bool found = false;
    QString pass; // password digest
    QString question;
    QString answer;
};

// Reads the row of state.ledgerId.
LedgerSecrets readLedgerSecrets(AppState& state);
// True when a ledger other than state.ledgerId is called name (exact comparison).
bool ledgerNameUsedByOther(AppState& state, const QString& name);
// Rewrites name, password digest, question and answer of state.ledgerId's row; false when
// the statement failed or the row is gone.
bool updateLedgerDetails(AppState& state, const QString& name, const QString& newPassword, const QString& question,
                         const QString& answer);
