#pragma once

#include "companystore.h"
#include "listwindow.h"

class QLineEdit;

// "Наши компании": the company's own legal entities with their addresses, tax and bank details
// and contract codes, filtered by "Поиск:".
class TfrmCompanies final : public ListWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCompanies)

public:
    explicit TfrmCompanies(TfrmUniversal &universal, QWidget *parent = nullptr);
    ~TfrmCompanies() override;

    static QString title() { return QStringLiteral("Наши компании"); }
    static constexpr int SearchDelayMs = 150;

    QAction *actCompaniesAdd = nullptr, *actCompaniesEdit = nullptr, *actCompaniesDelete = nullptr;

    void childActivated() override;

Q_SIGNALS:
    // The list shows the result of the latest query.
    void listReady();

protected:
    void firstShow() override;

private:
    void addCompany();
    void editCompany();
    void deleteCompany();

    QLineEdit *editSearch = nullptr;
    bool m_open = false;
};
