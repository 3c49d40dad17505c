#pragma once

#include "hardwarestore.h"
#include "listwindow.h"

class CategoryCommands;
class CategoryTreeView;
class QComboBox;
class QLineEdit;
class QMenu;
class QRadioButton;

// "Оборудование": the catalogue of items by category, searched and filtered by manufacturer;
// adds, copies, edits, moves and deletes items, and keeps certificates with them.
class TfrmHardware final : public ListWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmHardware)

public:
    explicit TfrmHardware(TfrmUniversal &universal, QWidget *parent = nullptr);
    ~TfrmHardware() override;

    static QString title() { return QStringLiteral("Оборудование"); }
    // Keystrokes in the search are coalesced this long.
    static constexpr int SearchDelayMs = 150;
    // The status line while the server searches because the catalogue's index is not ready.
    static QString indexBuildingText() { return QStringLiteral("Индекс каталога строится — поиск медленнее"); }

    QAction *actAdd = nullptr, *actAddCopy = nullptr, *actEdit = nullptr, *actDelete = nullptr, *actMove = nullptr;
    QAction *actSelectAll = nullptr, *actRefresh = nullptr;
    QAction *actCertificateAttach = nullptr, *actCertificateSave = nullptr, *actCertificateRemove = nullptr;

    HardwareListFilter filter() const;
    // The current item, read when needed.
    std::optional<HardwareRow> currentItem() const;

    void childActivated() override;
    void updateCommands() override;

Q_SIGNALS:
    // The list shows the result of the latest query.
    void listReady();

protected:
    void firstShow() override;

private:
    void refresh();
    void addItem();
    void addCopy();
    void editItem();
    void deleteItems();
    void moveItems();
    void attachCertificate();
    void saveCertificate();
    void removeCertificate();
    // Shows the dialog filled for the item (or a new one) and stores what it returns.
    void runItemDialog(const QString &caption, const std::optional<HardwareRow> &item, const HardwareFields &fields,
                       int kind, bool copy);
    QList<ParameterTemplate> currentParameters() const;
    // Keeps the category shown (or every category) for the next opening.
    void rememberCategory();
    // Tells the user that a search is slower while the index is being built.
    void showSearchState();
    bool m_textSearched = false;

    QRadioButton *rbAll = nullptr;
    QRadioButton *rbSelected = nullptr;
    CategoryTreeView *tree = nullptr;
    CategoryCommands *categoryCommands = nullptr;
    QLineEdit *editSearch = nullptr;
    QComboBox *comboDeveloper = nullptr;
    QMenu *menuHardware = nullptr;
    QMenu *menuCertificates = nullptr;
};
