#pragma once

#include "companystore.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TfrmUniversal;

// "Наша компания": one of the company's own legal entities. CompanyNo names the company to edit,
// or is -1 for a new one. OK stores it (and needs a name); a failure keeps the dialog open.
class TfrmCompaniesAdd final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCompaniesAdd)

public:
    TfrmCompaniesAdd(TfrmUniversal &universal, QWidget *parent = nullptr);
    static TfrmCompaniesAdd *shared(TfrmUniversal &universal);

    int CompanyNo = -1;
    // The key of the company stored by the last OK.
    int storedRecNo = 0;

    void ClearData();
    void setFields(const CompanyFields &fields);
    CompanyFields fields() const;

    QLineEdit *editName = nullptr, *editKind = nullptr, *editAddressActual = nullptr, *editAddressLegal = nullptr;
    QLineEdit *editPhone = nullptr, *editWeb = nullptr, *editEmail = nullptr, *editInn = nullptr, *editKpp = nullptr;
    QPlainTextEdit *memoBank = nullptr, *memoComment = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    // Opens on CompanyNo: Rejected at once without a connection or when the company is gone.
    int exec() override;
    void accept() override;

private:
    TfrmUniversal *m_universal;
    std::optional<CompanyRow> m_row;
};
