/*
 * Builds the reports tab of the project window. On the left is a list of stored templates with a
 * generate button; on the right is a grid of the project's stored files with commands to open,
 * save, describe, attach, e-mail, delete and compare versions. Project data arrives through the
 * inputs, updateProject and reloadProject callbacks that install wires to a TfrmProject. The file
 * list is read lazily: setProject only marks it stale, and ensureFiles reads it once the tab is
 * shown or an action needs it. After a document is generated, the grid is re-read, the new files
 * are opened and a strip below the grid offers to e-mail the first one.
 */
#include "uiprojectreports.h"

#include "documenttemplates.h"
#include "childhost.h"
#include "dialogbuttons.h"
#include "frmpdfview.h"
#include "frmproject.h"
#include "frmprattname.h"
#include "frmsendmail.h"
#include "frmuniversal.h"
#include "frmversioncompare.h"
#include "listwindow.h"
#include "services.h"
#include "storefailure.h"
#include "uidocumentmaker.h"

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
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The key in the grid layout file that holds the header's column order and widths.
const QString LayoutKey = QStringLiteral("Project/GridPrAtt");
// Read from the default QSettings; it is false until the checkbox is first toggled.
const QString PdfInProgramKey = QStringLiteral("documents/pdfInProgram");

// Every cell's whole text as its tip: the columns are narrow.
GridColumn<ProjectFile> fileColumn(const QString &title, int width, std::function<QString(const ProjectFile &)> text)
{
    // One text function supplies both the cell and its tooltip, so they never differ.
    return {.title = title,
            .width = width,
            .display = [text](const ProjectFile &f) { return QVariant(text(f)); },
            .toolTip = text};
}

// sends points at the tab's m_sends and is read on every paint, so reassigning the hash in
// readFiles updates the marks without rebuilding the columns.
QList<GridColumn<ProjectFile>> fileColumns(const QHash<int, FileSend> *sends)
{
    return {
        fileColumn(QStringLiteral("Исх."), 60, [](const ProjectFile &f) { return f.num; }),
        fileColumn(QStringLiteral("Добавлено"), 115,
                   [](const ProjectFile &f) { return QLocale().toString(f.update, QLocale::ShortFormat); }),
        fileColumn(QStringLiteral("Описание"), 180, [](const ProjectFile &f) { return f.fileinfo; }),
        fileColumn(QStringLiteral("Имя файла"), 270, [](const ProjectFile &f) { return f.filename; }),
        fileColumn(QStringLiteral("Отправка"), 260, [sends](const ProjectFile &f) {
            // A file with no send record shows an empty cell.
            const auto it = sends->constFind(f.rec_no);
            return it == sends->constEnd() ? QString() : sendMark(*it);
        }),
    };
}

} // namespace

void ProjectReportsTab::install(ChildHost &host)
{
    // The factory returns nullptr for any window that is not a TfrmProject, so this part appears
    // only in project windows.
    host.registerPart(TfrmProject::ReportsPart, [](QWidget *window) -> QWidget * {
        auto *project = qobject_cast<TfrmProject *>(window);
        if (!project)
            return nullptr;
        auto *tab = new ProjectReportsTab(project->database());
        // The callbacks read the project at the moment they are called, so generating or comparing
        // uses the currency and rates as they are then.
        tab->inputs = [project] {
            return ReportInputs{project->projectNo(), project->finalCurrency(), project->rateUSD(), project->rateEUR(),
                                project->rateFactor(), project->roundsPrices(), project->projectManagerAsNamed(),
                                project->customerJur(), project->projectName()};
        };
        tab->updateProject = [project] { project->UpdateProject(); };
        tab->reloadProject = [project] { project->Loading(); };
        // Each reload of the project sets the project again and marks the files stale. A project
        // number that is not positive is skipped.
        connect(project, &TfrmProject::loaded, tab, [tab, project] {
            if (project->projectNo() > 0)
                tab->setProject(project->projectNo());
        });
        if (project->projectNo() > 0)
            tab->setProject(project->projectNo());
        return tab;
    });
}

ProjectReportsTab::ProjectReportsTab(TfrmUniversal &db, QWidget *parent) : QWidget(parent), m_db(db)
{
    ListReports = new QListWidget(this);
    ListReports->setObjectName(QStringLiteral("ListReports"));
    btnReportSave = new QPushButton(QStringLiteral("Сформировать"), this);
    btnReportSave->setObjectName(QStringLiteral("btnReportSave"));
    // Refresh sits in the list's context menu because the list is otherwise filled only while it
    // is empty (see showEvent).
    actReportsRefresh = m_commands.add(ListReports, {QStringLiteral("Обновить"), {}, Right::Any, {},
                                                     [this] { refreshReports(); }});
    ListReports->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *reportsLabel = new QLabel(QStringLiteral("Выбор отчета:"), this);
    reportsLabel->setBuddy(ListReports);

    pdfInProgram = new QCheckBox(QStringLiteral("Открывать PDF в программе"), this);
    pdfInProgram->setObjectName(QStringLiteral("pdfInProgram"));
    // The checkbox starts from the stored setting; each toggle is saved through the connection
    // made further down.
    pdfInProgram->setChecked(pdfInProgramSetting());

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(reportsLabel);
    leftLayout->addWidget(ListReports, 1);
    leftLayout->addWidget(btnReportSave);
    // Under the command whose documents it opens; beside the files it did not fit a narrow pane.
    leftLayout->addWidget(pdfInProgram);

    // Rows are keyed by rec_no, so readFiles can keep the same file current after the grid is
    // reloaded.
    m_files = new GridModel<ProjectFile>(fileColumns(&m_sends), this);
    m_files->setKey([](const ProjectFile &f) { return f.rec_no; });
    GridPrAtt = new ShortGrid(m_files, this);
    GridPrAtt->setObjectName(QStringLiteral("GridPrAtt"));
    GridPrAtt->horizontalHeader()->setSectionsMovable(true);
    // If nothing has been stored yet, the byte array is empty and restoreState leaves the default
    // layout.
    GridPrAtt->horizontalHeader()->restoreState(
        QSettings(gridLayoutFile(), QSettings::IniFormat).value(LayoutKey).toByteArray());
    auto *filesLabel = new QLabel(QStringLiteral("Файлы проекта:"), this);
    filesLabel->setBuddy(GridPrAtt);

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(filesLabel);
    rightLayout->addWidget(GridPrAtt, 1);
    rightLayout->addWidget(makeSendOffer(right));

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 450});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    // Save and delete need only a current row. Open, rename, send and the version commands also
    // need the model to be open, that is, the last read succeeded.
    const auto current = [this] { return currentFileRow() >= 0; };
    const auto openCurrent = [this] { return m_files->isOpen() && currentFileRow() >= 0; };
    actPrAttOpen = m_commands.add(this, {QStringLiteral("Открыть"), {}, Right::Any, openCurrent, [this] { openFile(); }});
    actPrAttSaveToFile = m_commands.add(this, {QStringLiteral("Сохранить файл ..."), {}, Right::Any, current,
                                               [this] { saveFile(); }});
    actPrAttName = m_commands.add(this, {QStringLiteral("Изменить описание"), {}, Right::Any, openCurrent,
                                         [this] { renameFile(); }});
    actPrAttAdd = m_commands.add(this, {QStringLiteral("Добавить файл"), {}, Right::Any, {}, [this] { addFile(); }});
    actPrAttSend = m_commands.add(GridPrAtt, {QStringLiteral("Отправить по e-mail…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                                              Right::Any, openCurrent, [this] { sendFile(); }});
    // The shortcut only in the grid: the project window has its own deletions.
    actPrAttDelete = m_commands.add(GridPrAtt, {QStringLiteral("Удалить файл"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
                                                Right::Any, current, [this] { deleteFile(); }});

    const auto versioned = [this] {
        return m_files->isOpen() && currentFileRow() >= 0 && m_files->at(currentFileRow()).hasVersion;
    };
    actCompareCurrent = m_commands.add(this, {QStringLiteral("Сравнить с текущим"), {}, Right::Any, versioned,
                                              [this] { compareWithCurrent(); }});
    actCompareOther = m_commands.add(this, {QStringLiteral("Сравнить с …"), {}, Right::Any, versioned,
                                            [this] { compareWithOther(); }});
    actPutBack = m_commands.add(this, {QStringLiteral("Вернуть строки из этой версии…"), {}, Right::Any, versioned,
                                       [this] { putBackCurrent(); }});
    actCompareCurrent->setObjectName(QStringLiteral("actCompareCurrent"));
    actCompareOther->setObjectName(QStringLiteral("actCompareOther"));
    actPutBack->setObjectName(QStringLiteral("actPutBack"));

    GridPrAtt->setContextMenuPolicy(Qt::CustomContextMenu);
    // The actions are refreshed before the menu is built, so the enabled states and tooltips match
    // the row that was clicked.
    connect(GridPrAtt, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        updateActions();
        QMenu menu;
        // The disabled version commands say why.
        menu.setToolTipsVisible(true);
        placeCommands(&menu, {actPrAttOpen, actPrAttSaveToFile, actPrAttSend, actPrAttName, nullptr, actCompareCurrent,
                              actCompareOther, actPutBack, nullptr, actPrAttAdd, nullptr, actPrAttDelete});
        menu.setDefaultAction(actPrAttOpen);
        menu.exec(GridPrAtt->viewport()->mapToGlobal(pos));
    });
    // Double click or Enter.
    connect(GridPrAtt, &QTableView::activated, actPrAttOpen, &QAction::trigger);
    // Each resize or move writes the header state straight away, so the layout survives however
    // the window is closed.
    connect(GridPrAtt->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        QSettings(gridLayoutFile(), QSettings::IniFormat).setValue(LayoutKey, GridPrAtt->horizontalHeader()->saveState());
    });
    connect(GridPrAtt->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        QSettings(gridLayoutFile(), QSettings::IniFormat).setValue(LayoutKey, GridPrAtt->horizontalHeader()->saveState());
    });
    // Commands follow both a reload of the files and a change of the current row.
    connect(m_files, &QAbstractItemModel::modelReset, this, &ProjectReportsTab::updateActions);
    connect(GridPrAtt->selectionModel(), &QItemSelectionModel::currentChanged, this, &ProjectReportsTab::updateActions);
    connect(btnReportSave, &QPushButton::clicked, this, &ProjectReportsTab::generate);
    // Activating a template, by double click or Enter, generates it just like the button does.
    connect(ListReports, &QListWidget::itemActivated, this, &ProjectReportsTab::generate);
    connect(pdfInProgram, &QCheckBox::toggled, this, &ProjectReportsTab::setPdfInProgramSetting);
    updateActions();
}

ProjectReportsTab::~ProjectReportsTab() = default;

bool ProjectReportsTab::pdfInProgramSetting()
{
    return QSettings().value(PdfInProgramKey, false).toBool();
}

void ProjectReportsTab::setPdfInProgramSetting(bool on)
{
    QSettings().setValue(PdfInProgramKey, on);
}

// The files and the template list are read only once the tab is shown. The template list is filled
// only while it is empty, so newly added templates appear only after Refresh.
void ProjectReportsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ensureFiles();
    if (ListReports->count() == 0)
        refreshReports();
}

void ProjectReportsTab::refreshReports()
{
    // If the query fails, valueOr gives an empty list and the list stays empty without a message.
    const StoreResult<QStringList> names = templateNames(m_db);
    ListReports->clear();
    // Long names are cut by the list's width: the whole name shows as a tip.
    int widest = 0;
    for (const QString &name : names.valueOr({})) {
        (new QListWidgetItem(name, ListReports))->setToolTip(name);
        widest = std::max(widest, ListReports->fontMetrics().horizontalAdvance(name));
    }
    // Wide enough for the usual names ("Коммерческое предложение"), not for any name at all.
    const int frame = 2 * ListReports->frameWidth() + 12 + ListReports->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    ListReports->setMinimumWidth(std::min(widest, ListReports->fontMetrics().averageCharWidth() * 40) + frame);
}

// While the tab is hidden, the read is deferred until showEvent or the next action.
void ProjectReportsTab::setProject(int projectNo)
{
    m_projectNo = projectNo;
    m_filesStale = true;
    if (isVisible())
        ensureFiles();
}

void ProjectReportsTab::ensureFiles()
{
    // The flag is cleared before reading because readFiles calls updateActions, which calls back
    // into ensureFiles. A failed read is not retried until the project is set again.
    if (!m_filesStale)
        return;
    m_filesStale = false;
    if (!readFiles(m_projectNo))
        Messages::error(QStringLiteral("Ошибка orv_files"));
}

bool ProjectReportsTab::readFiles(int projectNo)
{
    // readFiles is also called directly after each edit, so it sets the project and clears the
    // stale mark itself.
    m_projectNo = projectNo;
    m_filesStale = false;
    // The current file's key is saved before the reload, so the same file is selected again if it
    // is still listed.
    const int keep = GridPrAtt->currentKey();
    // The marks are extra: the files show without them when they cannot be read.
    m_sends = lastFileSends(m_db, projectNo).valueOr({});
    if (const StoreResult<QList<ProjectFile>> rows = readProjectFiles(m_db, projectNo))
        m_files->setRows(*rows);
    else
        m_files->close();
    GridPrAtt->setCurrentKeyOrFirst(keep, 0);
    updateActions();
    return m_files->isOpen();
}

QList<ProjectFile> ProjectReportsTab::files()
{
    // Callers get the rows of the current project even when the tab has never been shown.
    ensureFiles();
    return m_files->rows();
}

int ProjectReportsTab::currentFileRow() const
{
    return GridPrAtt->currentRow();
}

void ProjectReportsTab::setCurrentFileRow(int row)
{
    // A row out of range is ignored, but the actions are still refreshed.
    if (row >= 0 && row < m_files->rowCount())
        GridPrAtt->setCurrentIndex(m_files->index(row, 0));
    updateActions();
}

void ProjectReportsTab::updateActions()
{
    // Every refresh of the command states first loads a stale list, so enabling is never decided
    // on another project's rows.
    ensureFiles();
    m_commands.update();
    const int row = currentFileRow();
    // The explanation is used only when a row exists, the model is open and that file has no
    // stored version; otherwise each command keeps its normal tooltip.
    const QString why = row >= 0 && m_files->isOpen() && !m_files->at(row).hasVersion
                            ? QStringLiteral("Документ создан до сохранения версий")
                            : QString();
    actCompareCurrent->setToolTip(why.isEmpty() ? QStringLiteral("Сравнить документ с проектом, каким он стал") : why);
    actCompareOther->setToolTip(why.isEmpty() ? QStringLiteral("Сравнить документ с другим документом проекта") : why);
    actPutBack->setToolTip(why.isEmpty() ? QStringLiteral("Заменить строки проекта строками этого документа") : why);
}

void ProjectReportsTab::generate()
{
    // Without the inputs callback, a default ReportInputs is used, and the project-number check
    // below decides whether anything is generated.
    const ReportInputs in = inputs ? inputs() : ReportInputs();
    QListWidgetItem *chosen = ListReports->currentItem();
    // The template must be selected, not merely current, and the project must have a positive
    // number.
    if (chosen && chosen->isSelected() && in.Project_no > 0) {
        // The maker is shared across runs, so every input it reads is set again here instead of
        // relying on earlier values.
        DocumentMaker *maker = DocumentMaker::shared(m_db);
        TData &d = maker->data();
        d.reportname = chosen->text();
        d.valutafinal = in.valutafinal;
        d.cursUSD = in.cursUSD;
        d.cursEUR = in.cursEUR;
        d.Project_no = in.Project_no;
        d.Project_manager = managerUserName(m_db, in.Project_manager);
        d.Project_customer_jur = in.Project_customer_jur;
        d.koef = in.koef;
        d.RoundPrice = in.RoundPrice;
        // An empty result means cancelled or failed; the list is re-read either way.
        const QStringList stored = maker->DoReport();
        if (!readFiles(in.Project_no))
            Messages::error(QStringLiteral("Ошибка orv_files"));
        // Selects the first row, where addFile also expects the newest file.
        setCurrentFileRow(m_files->rows().isEmpty() ? -1 : 0);
        for (const QString &name : stored)
            openStored(name, d.reportname);
        offerToSend(stored);
    }
    // The project is updated even when nothing was generated or no template was chosen.
    if (updateProject)
        updateProject();
}

void ProjectReportsTab::openStored(const QString &filename, const QString &title)
{
    // The suffix is compared without regard to case, so "X.PDF" also opens in the program's
    // viewer.
    if (pdfInProgram->isChecked() && QFileInfo(filename).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        FileStore store(m_db);
        // A failed read is told by the copy below.
        const StoreResult<QByteArray> pdf = store.FileGetByName(filename);
        // An empty or failed read, or a viewer that declines to open, falls through to opening a
        // copy outside the program.
        if (pdf && !pdf->isEmpty() && TfrmPdfView::open(*pdf, documentName(filename, title)))
            return;
    }
    const StoreResult<QString> path = copyToTempFolder(m_db, filename);
    if (showIfFailed(path))
        return;
    // An empty path from a successful copy is left without opening anything or showing a message.
    if (!path->isEmpty() && !DesktopServices::openUrl(QUrl::fromLocalFile(*path)))
        Messages::error(QStringLiteral("Не удалось открыть файл ") + *path);
}

// Finds the row by its stored file name. It falls back when the file is not listed or has no
// description; for example, description "Offer" with number "12" gives "Offer, исх. № 12".
QString ProjectReportsTab::documentName(const QString &filename, const QString &fallback) const
{
    // The stored name is the content's digest: the user knows the document by its description
    // and its outgoing number.
    for (const ProjectFile &f : m_files->rows()) {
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
    const ProjectFile f = m_files->at(row);
    openStored(f.filename, f.fileinfo);
}

void ProjectReportsTab::saveFile()
{
    const int row = currentFileRow();
    if (row < 0)
        return;
    const QString f = m_files->at(row).filename;
    if (f.isEmpty())
        return;
    // Only the stored name's last part is suggested in the save dialog.
    const QString base = QFileInfo(f).fileName();
    QString path = FileDialogs::saveFileName(QStringLiteral("Сохранить файл"), base, QStringLiteral("Все файлы (*)"));
    if (path.isEmpty())
        return;
    // The stored file's extension unless the user typed one.
    const QString ext = QFileInfo(base).suffix();
    // For example, with stored base "a1.pdf", a typed "offer" becomes "offer.pdf", while a typed
    // "offer.docx" is kept as it is.
    if (QFileInfo(path).suffix().isEmpty() && !ext.isEmpty())
        path += QLatin1Char('.') + ext;
    FileStore store(m_db);
    const StoreResult<QByteArray> read = store.FileGetByName(f);
    if (showIfFailed(read))
        return;
    const QByteArray &content = *read;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit())
        Messages::error(QStringLiteral("Не удалось записать файл ") + path + QStringLiteral(": ") + out.errorString());
}

void ProjectReportsTab::renameFile()
{
    const int row = currentFileRow();
    if (row < 0)
        return;
    const ProjectFile f = m_files->at(row);
    // The dialog is shared, so its text is set from the file each time it opens.
    TfrmPrAttName *d = TfrmPrAttName::shared();
    d->nameEdit()->setText(f.fileinfo);
    if (d->exec() != QDialog::Accepted)
        return;
    // A failed rename is reported, but the list is re-read anyway.
    showIfFailed(renameProjectFile(m_db, f.rec_no, f.fileinfo, d->nameEdit()->text()),
                 QStringLiteral("Не удалось сохранить описание: "));
    if (!readFiles(m_projectNo))
        Messages::error(QStringLiteral("Ошибка orv_files"));
}

void ProjectReportsTab::addFile()
{
    // There is nothing to attach to until the project has a positive number.
    if (m_projectNo <= 0)
        return;
    const QString path = FileDialogs::openFileName(QStringLiteral("Добавить файл к проекту"));
    // An empty choice or a path that no longer exists does nothing.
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
    const ProjectFile file = m_files->at(row);
    // The question names the file by its description, or by its stored name when the description
    // is empty.
    if (!Messages::confirm({.text = QStringLiteral("Удалить файл «%1» из проекта?")
                                        .arg(file.fileinfo.isEmpty() ? file.filename : file.fileinfo),
                            .caption = QStringLiteral("Удалить файл")}))
        return;
    // The list is re-read whether or not the deletion succeeded.
    showIfFailed(deleteProjectFile(m_db, file.rec_no), QStringLiteral("Не удалось удалить файл: "));
    if (!readFiles(m_projectNo))
        Messages::error(QStringLiteral("Ошибка orv_files"));
}

namespace {

// How the user knows a document: its description, number and date.
QString versionTitle(const ProjectFile &f)
{
    // For example: "Offer, исх. № 12 от " followed by the short local date of the update.
    QString title = f.fileinfo.isEmpty() ? QFileInfo(f.filename).fileName() : f.fileinfo;
    if (!f.num.isEmpty())
        title += QStringLiteral(", исх. № ") + f.num;
    return title + QStringLiteral(" от ") + QLocale().toString(f.update, QLocale::ShortFormat);
}

// The log's entry names the document by its number, its row when it has none (the log keeps 100
// characters).
QString versionAuditText(const ProjectFile &f)
{
    // The cut to 100 characters applies to the whole entry, including the prefix.
    return (QStringLiteral("Строки возвращены из документа ") +
            (f.num.isEmpty() ? QStringLiteral("(файл %1)").arg(f.rec_no) : QStringLiteral("исх. № ") + f.num))
        .left(100);
}

} // namespace

std::optional<ProjectFile> ProjectReportsTab::versionedFile()
{
    const int row = currentFileRow();
    // Without a current row or an open model this returns nothing silently; a file with no version
    // is explained to the user.
    if (row < 0 || !m_files->isOpen())
        return std::nullopt;
    const ProjectFile f = m_files->at(row);
    if (!f.hasVersion) {
        Messages::information(QStringLiteral("Документ создан до сохранения версий: сравнивать не с чем."));
        return std::nullopt;
    }
    return f;
}

std::optional<OfferVersion> ProjectReportsTab::storedVersion(int fileRecNo)
{
    const StoreResult<OfferVersion> stored = readVersion(m_db, fileRecNo);
    if (showIfFailed(stored, QStringLiteral("Не удалось прочитать версию документа: ")))
        return std::nullopt;
    return *stored;
}

std::optional<std::pair<ProjectFile, OfferVersion>> ProjectReportsTab::currentFileVersion()
{
    const std::optional<ProjectFile> file = versionedFile();
    if (!file)
        return std::nullopt;
    std::optional<OfferVersion> stored = storedVersion(file->rec_no);
    if (!stored)
        return std::nullopt;
    return std::pair(*file, std::move(*stored));
}

std::optional<OfferVersion> ProjectReportsTab::currentVersion()
{
    const ReportInputs in = inputs ? inputs() : ReportInputs();
    // The present lines are priced with the project's current currency, rates, factor and
    // rounding, so they can be compared with a document priced the same way.
    const StoreResult<OfferVersion> now =
        readCurrentVersion(m_db, m_projectNo, documentPricing(in.valutafinal, in.cursUSD, in.cursEUR, in.koef, in.RoundPrice));
    if (showIfFailed(now, QStringLiteral("Не удалось прочитать строки проекта: ")))
        return std::nullopt;
    return *now;
}

void ProjectReportsTab::compareWithCurrent()
{
    const std::optional<std::pair<ProjectFile, OfferVersion>> chosen = currentFileVersion();
    if (!chosen)
        return;
    const std::optional<OfferVersion> now = currentVersion();
    if (!now)
        return;
    const ProjectFile f = chosen->first;
    const OfferVersion version = chosen->second;
    // f and version are captured by value, so the compare window can restore lines after the grid
    // has been reloaded; putBack returns whether lines were restored.
    TfrmVersionCompare::present({.titles = {inputs ? inputs().projectName : QString(), versionTitle(f),
                                         QStringLiteral("проект сейчас")},
                              .before = version,
                              .after = *now,
                              .putBack = [this, f, version] { return putBack(f, version); }},
                             this);
}

void ProjectReportsTab::compareWithOther()
{
    const std::optional<ProjectFile> file = versionedFile();
    if (!file)
        return;
    QList<ProjectFile> others;
    // Candidates are the other files that have a stored version; the chosen file itself is
    // excluded by rec_no.
    for (const ProjectFile &f : m_files->rows())
        if (f.hasVersion && f.rec_no != file->rec_no)
            others.append(f);
    if (others.isEmpty()) {
        Messages::information(QStringLiteral("Других документов с сохраненной версией в проекте нет."));
        return;
    }
    QDialog pick(this);
    pick.setWindowTitle(QStringLiteral("Сравнить с документом"));
    auto *list = new QListWidget(&pick);
    list->setObjectName(QStringLiteral("listVersions"));
    for (const ProjectFile &f : others)
        new QListWidgetItem(versionTitle(f), list);
    list->setCurrentRow(0);
    auto *label = new QLabel(QStringLiteral("Сравнить «%1» с документом:").arg(versionTitle(*file)), &pick);
    label->setWordWrap(true);
    label->setBuddy(list);
    auto *layout = new QVBoxLayout(&pick);
    layout->addWidget(label);
    layout->addWidget(list, 1);
    addOkCancelButtons(&pick, layout, {.okText = QStringLiteral("Сравнить")}).ok->setObjectName(QStringLiteral("btnOk"));
    connect(list, &QListWidget::itemActivated, &pick, &QDialog::accept);
    pick.resize(520, 320);
    // A rejected dialog, or a list with no current row, ends here.
    if (pick.exec() != QDialog::Accepted || list->currentRow() < 0)
        return;
    ProjectFile older = *file, newer = others.at(list->currentRow());
    // The older document on the left, whichever was chosen first.
    if (std::pair(newer.update, newer.rec_no) < std::pair(older.update, older.rec_no))
        std::swap(older, newer);
    const std::optional<OfferVersion> a = storedVersion(older.rec_no);
    // The second version is read only if the first was read; either failure has already been shown
    // by storedVersion.
    const std::optional<OfferVersion> b = a ? storedVersion(newer.rec_no) : std::nullopt;
    if (!b)
        return;
    // No putBack is offered when comparing two stored documents, because neither side is the
    // project as it is now.
    TfrmVersionCompare::present({.titles = {inputs ? inputs().projectName : QString(), versionTitle(older), versionTitle(newer)},
                              .before = *a,
                              .after = *b,
                              .putBack = {}},
                             this);
}

void ProjectReportsTab::putBackCurrent()
{
    // The result only matters to the compare window; here the confirm dialogs have already told
    // the user.
    if (const auto chosen = currentFileVersion())
        (void)putBack(chosen->first, chosen->second);
}

bool ProjectReportsTab::putBack(const ProjectFile &file, const OfferVersion &version)
{
    const std::optional<OfferVersion> now = currentVersion();
    if (!now)
        return false;
    // The difference is computed from the present lines to the stored version, and its counts are
    // shown in the confirmation.
    const VersionComparison c = compareVersions(*now, version);
    if (c.linesEqual()) {
        Messages::information(QStringLiteral("Строки проекта уже совпадают с документом «%1».").arg(versionTitle(file)));
        return false;
    }
    if (!Messages::confirm({.text = QStringLiteral("Вернуть в проект строки документа «%1»?\n\n"
                                                   "Будет добавлено строк: %2, удалено: %3, изменено: %4.\n"
                                                   "Строки, которых это не касается, останутся как есть.")
                                        .arg(versionTitle(file))
                                        .arg(c.added)
                                        .arg(c.removed)
                                        .arg(c.changed),
                            .caption = QStringLiteral("Вернуть строки из этой версии"),
                            .yesText = QStringLiteral("Вернуть"),
                            .noText = QStringLiteral("Отмена")}))
        return false;
    // The restore works from both the present lines and the stored ones, with the audit text that
    // names the document.
    const StoreResult<> done = restoreVersionLines(m_db, *now, version,
                                                   versionAuditText(file));
    if (showIfFailed(done, QStringLiteral("Строки не возвращены: ")))
        return false;
    // The project is saved before it is reloaded, so the reload shows the restored lines.
    if (updateProject)
        updateProject();
    if (reloadProject)
        reloadProject();
    return true;
}

QWidget *ProjectReportsTab::makeSendOffer(QWidget *parent)
{
    // The strip starts hidden and is shown only by offerToSend.
    m_sendOffer = new QWidget(parent);
    m_sendOffer->setObjectName(QStringLiteral("sendOffer"));
    m_sendOfferText = new QLabel(m_sendOffer);
    auto *send = new QPushButton(QStringLiteral("Отправить по e-mail…"), m_sendOffer);
    send->setObjectName(QStringLiteral("btnSendOffer"));
    auto *close = new QPushButton(QStringLiteral("Скрыть"), m_sendOffer);
    auto *row = new QHBoxLayout(m_sendOffer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_sendOfferText, 1);
    row->addWidget(send);
    row->addWidget(close);
    connect(send, &QPushButton::clicked, this, [this] {
        m_sendOffer->hide();
        // The file is found again by rec_no because the grid may have been reloaded since the
        // offer. If the file is gone, nothing is sent.
        if (const int row = m_files->rowOfKey(m_offeredFile); row >= 0) {
            setCurrentFileRow(row);
            sendFile();
        }
    });
    connect(close, &QPushButton::clicked, m_sendOffer, &QWidget::hide);
    m_sendOffer->hide();
    return m_sendOffer;
}

void ProjectReportsTab::offerToSend(const QStringList &stored)
{
    // The first format made is the one offered; the others are a command away in the list.
    for (const ProjectFile &f : m_files->rows()) {
        // Only the first stored name is offered. With nothing stored, no row matches and the strip
        // keeps whatever state it had.
        if (stored.isEmpty() || f.filename != stored.first())
            continue;
        m_offeredFile = f.rec_no;
        m_sendOfferText->setText(QStringLiteral("Документ сохранен: %1").arg(documentName(f.filename, f.fileinfo)));
        m_sendOffer->show();
        return;
    }
}

void ProjectReportsTab::sendFile()
{
    const int row = currentFileRow();
    if (row < 0)
        return;
    const ProjectFile f = m_files->at(row);
    const ReportInputs in = inputs ? inputs() : ReportInputs();
    // The list is re-read only after a send that reports success, so the send column shows the new
    // mark.
    if (TfrmSendMail::send(m_db, {m_projectNo, f.rec_no, f.filename, f.fileinfo, f.num, in.Project_manager}, window()) &&
        !readFiles(m_projectNo))
        Messages::error(QStringLiteral("Ошибка orv_files"));
}
