#pragma once

#include <QString>
#include <QtGlobal>

// One row of jk_main: money lent ("借出") or borrowed ("借入").
struct LoanRecord {
    qint64 id = 0;
    QString name;     // name
    QString time;     // jktime, as stored
    QString orderNo;  // ddh
    QString type;     // lc
    double amount = 0.0;      // qqqq1
    double outstanding = 0.0; // qqqq2
    QString account;  // fl
    QString remark;   // bs
};
Q_DECLARE_TYPEINFO(LoanRecord, Q_RELOCATABLE_TYPE);

// One row of hk_list: a repayment of a loan.
struct RepaymentRecord {
    qint64 id = 0;
    qint64 loanId = 0; // jkid
    QString name;      // the loan's name at the time of the repayment
    QString time;      // hktime
    double amount = 0.0; // hkqqqq
    QString account;   // fl
    QString remark;    // bs
};

inline const QString kLent = QStringLiteral("借出");
inline const QString kBorrowed = QStringLiteral("借入");
