#pragma once

#include "hardwarestore.h"

#include <QTimer>
#include <QWidget>

class CategoryCommands;
class CategoryTreeView;
class HardwareListModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class TfrmUniversal;

// "Оборудование": the catalogue of items by category, searched and filtered by manufacturer;
// adds, copies, edits, moves and deletes items, and keeps certificates with them.
class TfrmHardware final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmHardware)

public:
    explicit TfrmHardware(TfrmUniversal &universal, QWidget *parent = nullptr);
    ~TfrmHardware() override;

    static QString title() { return QStringLiteral("Оборудование"); }

    QRadioButton *rbAll = nullptr;
    QRadioButton *rbSelected = nullptr;
    CategoryTreeView *tree = nullptr;
    CategoryCommands *categoryCommands = nullptr;
    QLineEdit *editSearch = nullptr;
    QComboBox *comboDeveloper = nullptr;
    QTableView *grid = nullptr;
    QLabel *statusRecords = nullptr;
    QMenu *menuHardware = nullptr;
    QMenu *menuCertificates = nullptr;

    QAction *actAdd = nullptr, *actAddCopy = nullptr, *actEdit = nullptr, *actDelete = nullptr, *actMove = nullptr;
    QAction *actSelectAll = nullptr, *actRefresh = nullptr;
    QAction *actCertificateAttach = nullptr, *actCertificateSave = nullptr, *actCertificateRemove = nullptr;

    HardwareListFilter filter() const;
    QString lastQuery() const { return m_lastQuery; }
    int rowCount() const;
    // The current item, read when needed.
    std::optional<HardwareRow> currentItem() const;
    // The selected items, or the current one when none is selected.
    QList<int> chosenItems() const;

    void requery();
    void refresh();
    void addItem();
    void addCopy();
    void editItem();
    void deleteItems();
    void moveItems();
    void attachCertificate();
    void saveCertificate();
    void removeCertificate();
    void updateActions();

public Q_SLOTS:
    void childActivated();

Q_SIGNALS:
    // The list shows the result of the latest query.
    void listReady();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void firstShow();
    void scheduleQuery();
    void sortBy(int column);
    QList<ParameterTemplate> currentParameters() const;
    void storePicture(int recNo);
    void closeWindow();

    TfrmUniversal &m_universal;
    HardwareListModel *m_model = nullptr;
    QTimer m_queryTimer;
    bool m_shown = false;
    int m_sortColumn = -1;
    bool m_descending = false;
    QString m_lastQuery;
};
