#pragma once

#include "commandset.h"
#include "priceimport.h"

#include <QDialog>

#include <array>

class CategoryTreeView;
class ImportPreviewModel;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class TfrmUniversal;

// "Импорт из Excel в базу оборудования": a supplier's price list read into a preview through the
// column mapping the user set up once, then written into the catalogue by article code or into a
// category. Made once and shown modally; it keeps its preview between showings.
class TfrmImportFromXLS final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmImportFromXLS)

public:
    explicit TfrmImportFromXLS(TfrmUniversal &db, QWidget *parent = nullptr);
    ~TfrmImportFromXLS() override;

    static QString title() { return QStringLiteral("Импорт из Excel в базу оборудования"); }
    static QString fileFilter() { return QStringLiteral("Книги Excel (*.xls *.xlsx);;Все файлы (*.*)"); }

    QAction *actDeleteRow = nullptr;

    // A load is running.
    bool loading() const { return InProgress; }
    // The page "Категория" as it stands.
    ImportSettings settings() const;

    void chooseFile();
    void load();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void save();
    void deleteRow();
    void ReadSettings();
    void WriteSettings();
    QLineEdit *ExcelFilenameEdit = nullptr;
    QPushButton *btnChooseFile = nullptr;
    QTabWidget *pages = nullptr;
    QRadioButton *rbNoCategory = nullptr, *rbCommonCategory = nullptr, *rbCategoryColumn = nullptr;
    CategoryTreeView *tree = nullptr;
    QLineEdit *_category = nullptr;
    std::array<QLineEdit *, ImportFieldCount> settingEdits{};  // by ImportField, named "_developer" …
    std::array<QLabel *, ImportFieldCount> statusLabels{}; // named "_developerStatus" …
    QLineEdit *_PageNo = nullptr, *_first = nullptr, *_last = nullptr;
    QLabel *panel = nullptr;
    QTableView *grid = nullptr;
    ImportPreviewModel *preview = nullptr;
    QPushButton *btnCancel = nullptr, *btnLoad = nullptr, *btnSave = nullptr;

    bool InProgress = false;    // a load is running
    bool AbortProgress = false; // stop requested

    QLineEdit *edit(ImportField f) const { return settingEdits[size_t(f)]; }

    QWidget *createCategoryPage();
    QWidget *createPreviewPage();
    void applyCategoryMode();
    void evaluateSettings();
    void updateButtons();
    void showCatalogueColumn();
    void setBusy(bool busy);
    bool keepGoing();

    TfrmUniversal &m_db;
    bool m_saving = false;
    bool m_comparing = false; // the catalogue's prices are being read
    CommandSet m_commands;
};
