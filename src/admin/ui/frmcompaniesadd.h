#pragma once

#include "companystore.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TfrmUniversal;

// "Наша компания": one of the company's own legal entities, new or to edit. OK stores it (and
// needs a name); a failure keeps the dialog open.
class TfrmCompaniesAdd final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCompaniesAdd)

public:
    TfrmCompaniesAdd(TfrmUniversal &universal, QWidget *parent = nullptr);
    static TfrmCompaniesAdd *shared(TfrmUniversal &universal);

    // Opens on the company companyNo, or on a new one for -1: the key of the company stored;
    // nothing when cancelled, and at once without a connection or when the company is gone.
    std::optional<int> ask(int companyNo);

    void accept() override;

private:
    int exec() override;
    void ClearData();
    void setFields(const CompanyFields &fields);
    CompanyFields fields() const;

    TfrmUniversal *m_universal;
    int CompanyNo = -1;
    // The key of the company stored by the last OK.
    int storedRecNo = 0;
    std::optional<CompanyRow> m_row;

    QLineEdit *editName = nullptr, *editKind = nullptr, *editAddressActual = nullptr, *editAddressLegal = nullptr;
    QLineEdit *editPhone = nullptr, *editWeb = nullptr, *editEmail = nullptr, *editInn = nullptr, *editKpp = nullptr;
    QPlainTextEdit *memoBank = nullptr, *memoComment = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
