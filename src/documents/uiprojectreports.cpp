/*
 * Shows the project window's reports tab: a list of document templates on the left and a table of
 * the project's stored files on the right. Generating a document fills the shared document maker
 * from the inputs the project window supplies, rereads the file list and opens each stored result.
 * Reading the file list is deferred: setProject only marks it stale, and ensureFiles reads it when
 * the tab is shown, when files() is called or when updateActions runs. Every file command rereads
 * the list afterwards and keeps the current row by record number, falling back to the first row.
 */
#include "uiprojectreports.h"

#include "documenttemplates.h"
#include "frmpdfview.h"
#include "frmprattname.h"
#include "frmuniversal.h"
#include "listwindow.h"
#include "services.h"
#include "storefailure.h"
#include "uidocumentmaker.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

// Table model behind the files grid, with four read-only columns: outgoing number, date added,
// description and stored file name.
class ProjectFilesModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Public so that the tab can read rows by the grid's current row without going through the
    // model's index API.
    QList<ProjectFile> rows;

    void setRows(QList<ProjectFile> r)
    {
        // A full reset rather than row inserts; the tab reacts to modelReset by updating its
        // actions.
        beginResetModel();
        rows = std::move(r);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The tooltip gets the same text as the cell, so a value cut off by a narrow column can
        // still be read whole.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        const ProjectFile &f = rows.at(index.row());
        switch (index.column()) {
        case 0:
            return f.num;
        case 1:
            // Formatted with the default locale's short date and time format.
            return QLocale().toString(f.update, QLocale::ShortFormat);
        case 2:
            return f.fileinfo;
        default:
            return f.filename;
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // Titles for the four columns; vertical headers are hidden, so only horizontal display
        // text is supplied.
        static const QStringList titles = {QStringLiteral("Исх."), QStringLiteral("Добавлено"), QStringLiteral("Описание"),
                                           QStringLiteral("Имя файла")};
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return titles.at(section);
        return QAbstractTableModel::headerData(section, o, role);
    }
};

namespace {

// Key of the saved header state (column widths and order) in the grid layout settings file.
const QString LayoutKey = QStringLiteral("Project/GridPrAtt");
// Kept in the application's default QSettings, separately from the grid layout file.
const QString PdfInProgramKey = QStringLiteral("documents/pdfInProgram");

// The menu passed as parent owns the separator, so it is destroyed with the menu after each popup.
QAction *separator(QObject *parent)
{
    auto *a = new QAction(parent);
    a->setSeparator(true);
    return a;
}

} // namespace

ProjectReportsTab::ProjectReportsTab(TfrmUniversal &db, QWidget *parent) : QWidget(parent), m_db(db)
{
    ListReports = new QListWidget(this);
    ListReports->setObjectName(QStringLiteral("ListReports"));
    btnReportSave = new QPushButton(QStringLiteral("Сформировать"), this);
    actReportsRefresh = new QAction(QStringLiteral("Обновить"), this);
    ListReports->setContextMenuPolicy(Qt::ActionsContextMenu);
    ListReports->addAction(actReportsRefresh);
    auto *reportsLabel = new QLabel(QStringLiteral("Выбор отчета:"), this);
    reportsLabel->setBuddy(ListReports);

    pdfInProgram = new QCheckBox(QStringLiteral("Открывать PDF в программе"), this);
    // The checkbox starts from the stored preference; toggling it writes the preference straight
    // back.
    pdfInProgram->setChecked(pdfInProgramSetting());

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(reportsLabel);
    leftLayout->addWidget(ListReports, 1);
    leftLayout->addWidget(btnReportSave);
    // Under the command whose documents it opens; beside the files it did not fit a narrow pane.
    leftLayout->addWidget(pdfInProgram);

    m_files = new ProjectFilesModel(this);
    GridPrAtt = new QTableView(this);
    GridPrAtt->setObjectName(QStringLiteral("GridPrAtt"));
    GridPrAtt->setModel(m_files);
    GridPrAtt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridPrAtt->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridPrAtt->setSelectionMode(QAbstractItemView::SingleSelection);
    GridPrAtt->verticalHeader()->hide();
    GridPrAtt->verticalHeader()->setDefaultSectionSize(GridPrAtt->fontMetrics().height() + 6);
    GridPrAtt->horizontalHeader()->setSectionsMovable(true);
    // Default widths in pixels; restoreState below replaces them when a saved header state exists.
    const int widths[4] = {60, 115, 180, 270};
    for (int c = 0; c < 4; ++c)
        GridPrAtt->setColumnWidth(c, widths[c]);
    GridPrAtt->horizontalHeader()->restoreState(
        QSettings(gridLayoutFile(), QSettings::IniFormat).value(LayoutKey).toByteArray());
    auto *filesLabel = new QLabel(QStringLiteral("Файлы проекта:"), this);
    filesLabel->setBuddy(GridPrAtt);

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(filesLabel);
    rightLayout->addWidget(GridPrAtt, 1);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 450});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    // Creates a file command. Only commands given a shortcut are added to the grid, with a context
    // limited to the grid and its children, so Ctrl+Delete deletes a file only while the grid has
    // focus.
    const auto action = [this](const QString &caption, void (ProjectReportsTab::*slot)(), const QKeySequence &key = {}) {
        auto *a = new QAction(caption, this);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            GridPrAtt->addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, a, slot] {
            // Enabled states are recomputed before the check, because a shortcut or a menu item
            // can fire after the current row or the list has changed since they were last set.
            updateActions();
            if (a->isEnabled())
                (this->*slot)();
        });
        return a;
    };
    actPrAttOpen = action(QStringLiteral("Открыть"), &ProjectReportsTab::openFile);
    actPrAttSaveToFile = action(QStringLiteral("Сохранить файл ..."), &ProjectReportsTab::saveFile);
    actPrAttName = action(QStringLiteral("Изменить описание"), &ProjectReportsTab::renameFile);
    actPrAttAdd = action(QStringLiteral("Добавить файл"), &ProjectReportsTab::addFile);
    actPrAttDelete = action(QStringLiteral("Удалить файл"), &ProjectReportsTab::deleteFile,
                            QKeySequence(Qt::CTRL | Qt::Key_Delete));

    GridPrAtt->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GridPrAtt, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        updateActions();
        QMenu menu;
        // Separators are built per popup and owned by the menu, so they are freed when the menu
        // goes out of scope.
        menu.addActions({actPrAttOpen, actPrAttSaveToFile, actPrAttName, separator(&menu), actPrAttAdd,
                         separator(&menu), actPrAttDelete});
        menu.setDefaultAction(actPrAttOpen);
        menu.exec(GridPrAtt->viewport()->mapToGlobal(pos));
    });
    // Double click or Enter.
    connect(GridPrAtt, &QTableView::activated, actPrAttOpen, &QAction::trigger);
    // Each resize or move writes the whole header state at once, so the layout survives even if
    // the program is closed abnormally.
    connect(GridPrAtt->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        QSettings(gridLayoutFile(), QSettings::IniFormat).setValue(LayoutKey, GridPrAtt->horizontalHeader()->saveState());
    });
    connect(GridPrAtt->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        QSettings(gridLayoutFile(), QSettings::IniFormat).setValue(LayoutKey, GridPrAtt->horizontalHeader()->saveState());
    });
    // A reset clears the current index, so the commands are re-enabled or disabled whenever the
    // rows are replaced.
    connect(m_files, &QAbstractItemModel::modelReset, this, &ProjectReportsTab::updateActions);
    connect(GridPrAtt->selectionModel(), &QItemSelectionModel::currentChanged, this, &ProjectReportsTab::updateActions);
    connect(btnReportSave, &QPushButton::clicked, this, &ProjectReportsTab::generate);
    connect(ListReports, &QListWidget::itemActivated, this, &ProjectReportsTab::generate);
    connect(actReportsRefresh, &QAction::triggered, this, &ProjectReportsTab::refreshReports);
    connect(pdfInProgram, &QCheckBox::toggled, this, &ProjectReportsTab::setPdfInProgramSetting);
    // Sets the initial enabled states while the list is still empty.
    updateActions();
}

ProjectReportsTab::~ProjectReportsTab() = default;

bool ProjectReportsTab::pdfInProgramSetting()
{
    // Defaults to false, so a PDF opens with the system's program unless the user has chosen
    // otherwise.
    return QSettings().value(PdfInProgramKey, false).toBool();
}

void ProjectReportsTab::setPdfInProgramSetting(bool on)
{
    QSettings().setValue(PdfInProgramKey, on);
}

// Reads the files only now when the project changed while the tab was hidden; the template list is
// filled on the first show and again on a later show while it stays empty.
void ProjectReportsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ensureFiles();
    if (ListReports->count() == 0)
        refreshReports();
}

void ProjectReportsTab::refreshReports()
{
    // On failure to read the names the list is simply left empty; nothing is reported here.
    const std::optional<QStringList> names = templateNames(m_db);
    ListReports->clear();
    // Long names are cut by the list's width: the whole name shows as a tip.
    int widest = 0;
    for (const QString &name : names.value_or(QStringList())) {
        (new QListWidgetItem(name, ListReports))->setToolTip(name);
        // The width of the longest name in pixels, in the list's own font.
        widest = std::max(widest, ListReports->fontMetrics().horizontalAdvance(name));
    }
    // Wide enough for the usual names ("Коммерческое предложение"), not for any name at all.
    const int frame = 2 * ListReports->frameWidth() + 12 + ListReports->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Capped at 40 average characters: with a widest name of 300 px and a 7 px average character
    // the list asks for 280 px plus the frame, and longer names are cut.
    ListReports->setMinimumWidth(std::min(widest, ListReports->fontMetrics().averageCharWidth() * 40) + frame);
}

// Only records the project and marks the list stale; the read happens now only if the tab is
// visible.
void ProjectReportsTab::setProject(int projectNo)
{
    m_projectNo = projectNo;
    m_filesStale = true;
    if (isVisible())
        ensureFiles();
}

void ProjectReportsTab::ensureFiles()
{
    // Nothing to do when the list was already read for the current project.
    if (!m_filesStale)
        return;
    // Cleared before reading, because readFiles ends in updateActions, which calls ensureFiles
    // again; with the flag already false that nested call returns at once instead of reading
    // twice.
    m_filesStale = false;
    if (!readFiles(m_projectNo))
        Messages::error(QStringLiteral("Ошибка orv_files"));
}

bool ProjectReportsTab::readFiles(int projectNo)
{
    m_projectNo = projectNo;
    m_filesStale = false;
    // Remembers the current file by record number, or 0 when no row is current.
    const int keep = currentFileRow() >= 0 ? m_files->rows.at(currentFileRow()).rec_no : 0;
    const std::optional<QList<ProjectFile>> rows = readProjectFiles(m_db, projectNo);
    // Whether the rows were read; Open and Rename stay disabled while it is false.
    m_filesOpen = rows.has_value();
    m_files->setRows(rows.value_or(QList<ProjectFile>()));
    // Example: the current file has record 57 at row 2; after the reread it is at row 3 and row 3
    // becomes current. If 57 is gone, row 0 is chosen; if the list is empty, -1.
    int row = m_files->rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_files->rows.size(); ++i)
        if (m_files->rows.at(i).rec_no == keep)
            row = i;
    setCurrentFileRow(row);
    return m_filesOpen;
}

// Asking for the files forces a pending read, so callers always get the current project's rows.
QList<ProjectFile> ProjectReportsTab::files()
{
    ensureFiles();
    return m_files->rows;
}

int ProjectReportsTab::currentFileRow() const
{
    const QModelIndex i = GridPrAtt->currentIndex();
    // The bound check guards against a current index left over from more rows than the model now
    // has.
    return i.isValid() && i.row() < m_files->rows.size() ? i.row() : -1;
}

void ProjectReportsTab::setCurrentFileRow(int row)
{
    // An out-of-range row, including -1, leaves the current index as it was but still refreshes
    // the commands.
    if (row >= 0 && row < m_files->rows.size())
        GridPrAtt->setCurrentIndex(m_files->index(row, 0));
    updateActions();
}

void ProjectReportsTab::updateActions()
{
    // May read the pending list first, so the enabled states below reflect the current project.
    ensureFiles();
    const bool current = currentFileRow() >= 0;
    // Opening and renaming need a successfully read list; saving and deleting need only a current
    // row.
    actPrAttOpen->setEnabled(m_filesOpen && current);
    actPrAttSaveToFile->setEnabled(current);
    actPrAttName->setEnabled(m_filesOpen && current);
    // Always enabled; addFile itself does nothing while no project is set.
    actPrAttAdd->setEnabled(true);
    actPrAttDelete->setEnabled(current);
}

void ProjectReportsTab::generate()
{
    // Without the callback, the default inputs have project number -1, so nothing is generated.
    const ReportInputs in = inputs ? inputs() : ReportInputs();
    QListWidgetItem *chosen = ListReports->currentItem();
    // A template must be both current and selected, and the project must have been saved with a
    // positive number.
    if (chosen && chosen->isSelected() && in.Project_no > 0) {
        DocumentMaker *maker = DocumentMaker::shared(m_db);
        TData &d = maker->data();
        d.reportname = chosen->text();
        d.valutafinal = in.valutafinal;
        d.cursUSD = in.cursUSD;
        d.cursEUR = in.cursEUR;
        d.Project_no = in.Project_no;
        // The project names its manager by login or full name; the maker is given the user name
        // resolved from it.
        d.Project_manager = managerUserName(m_db, in.Project_manager);
        d.Project_customer_jur = in.Project_customer_jur;
        d.koef = in.koef;
        d.RoundPrice = in.RoundPrice;
        // The stored file names of what the maker produced; each one is opened after the list has
        // been reread.
        const QStringList stored = maker->DoReport();
        if (!readFiles(in.Project_no))
            Messages::error(QStringLiteral("Ошибка orv_files"));
        // Row 0 is taken as the newest file, the one just generated.
        setCurrentFileRow(m_files->rows.isEmpty() ? -1 : 0);
        for (const QString &name : stored)
            openStored(name, d.reportname);
    }
    // Called whether or not a document was produced, including when no template was chosen.
    if (updateProject)
        updateProject();
}

void ProjectReportsTab::openStored(const QString &filename, const QString &title)
{
    // The extension is compared case-insensitively, so a stored name ending in PDF in capitals
    // also opens in the viewer.
    if (pdfInProgram->isChecked() && QFileInfo(filename).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        FileStore store(m_db);
        // A failed read is told by the copy below.
        const StoreResult<QByteArray> pdf = store.FileGetByName(filename);
        // Falls through to the system's program when the read fails, the content is empty or the
        // viewer cannot open it.
        if (pdf && !pdf->isEmpty() && TfrmPdfView::open(*pdf, documentName(filename, title)))
            return;
    }
    const StoreResult<QString> path = copyToTempFolder(m_db, filename);
    // showIfFailed reports a failed copy and returns true; an empty path is skipped without a
    // message.
    if (showIfFailed(path))
        return;
    if (!path->isEmpty() && !DesktopServices::openUrl(QUrl::fromLocalFile(*path)))
        Messages::error(QStringLiteral("Не удалось открыть файл ") + *path);
}

// Example: a row with description «Счет» and number 15 gives «Счет, исх. № 15»; an empty
// description uses the fallback, and a name not found in the list returns the fallback alone.
QString ProjectReportsTab::documentName(const QString &filename, const QString &fallback) const
{
    // The stored name is the content's digest: the user knows the document by its description
    // and its outgoing number.
    for (const ProjectFile &f : m_files->rows) {
        if (f.filename != filename)
            continue;
        const QString name = f.fileinfo.isEmpty() ? fallback : f.fileinfo;
        return f.num.isEmpty() ? name : QStringLiteral("%1, исх. № %2").arg(name, f.num);
    }
    return fallback;
}

void ProjectReportsTab::openFile()
{
    const int row = currentFileRow();
    if (row < 0)
        return;
    // Taken by value: opening may run a modal viewer while the rows could be replaced.
    const ProjectFile f = m_files->rows.at(row);
    openStored(f.filename, f.fileinfo);
}

void ProjectReportsTab::saveFile()
{
    const int row = currentFileRow();
    if (row < 0)
        return;
    const QString f = m_files->rows.at(row).filename;
    if (f.isEmpty())
        return;
    // The stored name without any folder part is offered as the file name in the save dialog.
    const QString base = QFileInfo(f).fileName();
    QString path = FileDialogs::saveFileName(QStringLiteral("Сохранить файл"), base, QStringLiteral("Все файлы (*)"));
    if (path.isEmpty())
        return;
    // The stored file's extension unless the user typed one.
    const QString ext = QFileInfo(base).suffix();
    // Example: stored name «a1b2.pdf» and a typed path ending in «offer» gives «offer.pdf»; a
    // typed «offer.docx» is kept as it is.
    if (QFileInfo(path).suffix().isEmpty() && !ext.isEmpty())
        path += QLatin1Char('.') + ext;
    FileStore store(m_db);
    const StoreResult<QByteArray> read = store.FileGetByName(f);
    if (showIfFailed(read))
        return;
    const QByteArray &content = *read;
    // QSaveFile writes to a temporary file and only replaces the target on commit, so a failed or
    // short write leaves an existing file untouched.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit())
        Messages::error(QStringLiteral("Не удалось записать файл ") + path + QStringLiteral(": ") + out.errorString());
}

void ProjectReportsTab::renameFile()
{
    const int row = currentFileRow();
    if (row < 0)
        return;
    const ProjectFile f = m_files->rows.at(row);
    TfrmPrAttName *d = TfrmPrAttName::shared();
    d->Desc->setText(f.fileinfo);
    if (d->exec() != QDialog::Accepted)
        return;
    // The old description is passed with the new one; the list is reread even when saving failed,
    // so the grid shows what is stored.
    showIfFailed(renameProjectFile(m_db, f.rec_no, f.fileinfo, d->Desc->text()),
                 QStringLiteral("Не удалось сохранить описание: "));
    if (!readFiles(m_projectNo))
        Messages::error(QStringLiteral("Ошибка orv_files"));
}

void ProjectReportsTab::addFile()
{
    // Files can be attached only to a project that has been saved with a positive number.
    if (m_projectNo <= 0)
        return;
    const QString path = FileDialogs::openFileName(QStringLiteral("Добавить файл к проекту"));
    // A cancelled dialog gives an empty path; a path that no longer exists is ignored silently.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    if (showIfFailed(attachProjectFile(m_db, m_projectNo, path),
                     QStringLiteral("Файл не добавлен: ") + QFileInfo(path).fileName() + QStringLiteral("\n")))
        return;
    if (!readFiles(m_projectNo))
        Messages::error(QStringLiteral("Ошибка orv_files"));
    // The file just added is the newest.
    setCurrentFileRow(0);
}

void ProjectReportsTab::deleteFile()
{
    const int row = currentFileRow();
    if (row < 0)
        return;
    // A document of the project, perhaps the only copy of a signed one: asked first.
    const ProjectFile &file = m_files->rows.at(row);
    if (!Messages::confirm({.text = QStringLiteral("Удалить файл «%1» из проекта?")
                                        .arg(file.fileinfo.isEmpty() ? file.filename : file.fileinfo),
                            .caption = QStringLiteral("Удалить файл")}))
        return;
    // The list is reread whether or not the deletion succeeded, so a failed one leaves the row
    // shown.
    showIfFailed(deleteProjectFile(m_db, file.rec_no), QStringLiteral("Не удалось удалить файл: "));
    if (!readFiles(m_projectNo))
        Messages::error(QStringLiteral("Ошибка orv_files"));
}
