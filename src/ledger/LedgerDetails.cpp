/*
 * Reads and writes the signed-in ledger's row in admin_zvrk, chosen by state.ledgerId. The check
 * for a name in use is a separate call, which updateLedgerDetails does not make.
 */
#include "ledger/LedgerDetails.h"

#include "storage/AppState.h"
#include "storage/PasswordDigest.h"

// found tells a missing row from one whose texts are empty.
LedgerSecrets readLedgerSecrets(AppState& state) {
    LedgerSecrets secrets;
    Query q = state.mainDb.query(QStringLiteral("SELECT pass, wt, da FROM admin_zvrk WHERE id = ?"), {state.ledgerId});
    if (q.next()) {
        secrets.found = true;
        secrets.pass = q.text(0);
        secrets.question = q.text(1);
        secrets.answer = q.text(2);
    }
    return secrets;
}

// Leaving out the ledger's own id lets it keep its present name.
bool ledgerNameUsedByOther(AppState& state, const QString& name) {
    return state.mainDb.exists(QStringLiteral("SELECT id FROM admin_zvrk WHERE name = ? AND id <> ?"),
                               {name, state.ledgerId});
}

bool updateLedgerDetails(AppState& state, const QString& name, const QString& newPassword, const QString& question,
                         const QString& answer) {
    return state.mainDb
               .run(QStringLiteral("UPDATE admin_zvrk SET name = ?, pass = ?, wt = ?, da = ? WHERE id = ?"),
                    {name, passwordDigest(newPassword), question, answer, state.ledgerId})
               .rows > 0;
}
