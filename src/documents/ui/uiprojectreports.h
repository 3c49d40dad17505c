#pragma once

#include "commandset.h"
#include "documentsends.h"
#include "offerversions.h"
#include "projectdocuments.h"
#include "shortgrid.h"

#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class ChildHost;
class QPushButton;
class TfrmUniversal;

// What the project window hands to document generation.
struct ReportInputs
{
    int Project_no = -1;
    QString valutafinal = QStringLiteral("RUB");
    double cursUSD = 30;
    double cursEUR = 40;
    double koef = 1.0;
    bool RoundPrice = false;
    QString Project_manager; // as the project names him: login or full name
    QString Project_customer_jur;
    QString projectName;
};

// The project window's tab "Отчеты": the templates with "Сформировать", and the project's files
// (generated documents and attachments) with their commands.
class ProjectReportsTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectReportsTab)

public:
    explicit ProjectReportsTab(TfrmUniversal &db, QWidget *parent = nullptr);
    ~ProjectReportsTab() override;

    // Registers the tab as the project window's "Отчеты" part (TfrmProject::ReportsPart): the
    // documents build on the projects, not the other way round.
    static void install(ChildHost &host);

    QAction *actPrAttOpen = nullptr, *actPrAttSaveToFile = nullptr, *actPrAttName = nullptr, *actPrAttAdd = nullptr,
            *actPrAttDelete = nullptr, *actReportsRefresh = nullptr, *actPrAttSend = nullptr;
    // Versions of the offer kept with generated documents.
    QAction *actCompareCurrent = nullptr, *actCompareOther = nullptr, *actPutBack = nullptr;

    QList<ProjectFile> files();
    int currentFileRow() const;
    void setCurrentFileRow(int row);

    // "Сформировать": the selected template's document for the project, opened when stored.
    void generate();

    static bool pdfInProgramSetting();
    static void setPdfInProgramSetting(bool on);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The project whose files the tab lists: read when the tab shows, or is first asked for them
    // (a failure is reported then), so that opening a project does not wait for a hidden list.
    void setProject(int projectNo);
    // Reads the project's files again, keeping the current row; false when they could not be read.
    [[nodiscard]] bool readFiles(int projectNo);
    void ensureFiles();
    // "Обновить" of the template list.
    void refreshReports();
    void openFile();
    void saveFile();
    void renameFile();
    void addFile();
    void deleteFile();
    // "Сравнить с текущим", "Сравнить с …", "Вернуть строки из этой версии" on the current file.
    void compareWithCurrent();
    void compareWithOther();
    void putBackCurrent();
    // Asks with the numbers of lines that change, then puts the version's lines back; true when done.
    bool putBack(const ProjectFile &file, const OfferVersion &version);
    // The current file when a version is kept with it; the user was told why when nullopt.
    std::optional<ProjectFile> versionedFile();
    // The version kept with a document, the project as it is now; nullopt when the user was told
    // why it could not be read.
    std::optional<OfferVersion> storedVersion(int fileRecNo);
    std::optional<OfferVersion> currentVersion();
    // The current file with its version read; nullopt when the user was told why not.
    std::optional<std::pair<ProjectFile, OfferVersion>> currentFileVersion();
    // "Отправить по e-mail" of the current file, and the same offered when a document was made.
    void sendFile();
    QWidget *makeSendOffer(QWidget *parent);
    void offerToSend(const QStringList &stored);
    void updateActions();
    // A stored file opened for the user: a PDF in the program when he prefers, anything else (and
    // a PDF by default) with the system's program, from a copy in the temporary folder.
    void openStored(const QString &filename, const QString &title);
    // How the user knows a stored file of the project.
    QString documentName(const QString &filename, const QString &fallback) const;

    TfrmUniversal &m_db;
    GridModel<ProjectFile> *m_files;
    // Set by the project window.
    std::function<ReportInputs()> inputs;
    std::function<void()> updateProject;
    std::function<void()> reloadProject;

    QListWidget *ListReports = nullptr;
    QPushButton *btnReportSave = nullptr;
    ShortGrid *GridPrAtt = nullptr;
    QCheckBox *pdfInProgram = nullptr;

    QWidget *m_sendOffer = nullptr;
    QLabel *m_sendOfferText = nullptr;
    int m_offeredFile = 0;
    QHash<int, FileSend> m_sends; // the latest send of each file sent

    int m_projectNo = -1;
    bool m_filesStale = false;
    CommandSet m_commands;
};
