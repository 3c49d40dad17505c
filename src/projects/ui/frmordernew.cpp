/*
 * Collects the number, manager and description of a new or copied project, shows the currency
 * rates the project will get, and creates the project in the store. ask() records the customer and
 * the source project and runs exec(). exec() resets the fields through prepare() and checks the
 * connection before the dialog shows. The OK button runs createProject(), which accepts only once
 * a project record exists. Picking or typing a manager proposes a number through proposeNumber().
 * The number is kept in pnum, and createProject() passes it on with the rates that readRates()
 * read.
 */
#include "frmordernew.h"

#include "childhost.h"
#include "dialogbuttons.h"
#include "frmuniversal.h"
#include "pricing.h"
#include "services.h"
#include "session.h"
#include "widgetutil.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

TfrmOrderNew::TfrmOrderNew(TfrmUniversal &universal, QWidget *parent) : QDialog(parent), m_universal(universal)
{
    _name = new QLineEdit(this);
    _name->setObjectName(QStringLiteral("_name"));
    _Managers = new QComboBox(this);
    _Managers->setObjectName(QStringLiteral("_Managers"));
    // Editable so that a manager's name can be typed as well as picked; NoInsert keeps typed text
    // out of the item list.
    _Managers->setEditable(true);
    _Managers->setInsertPolicy(QComboBox::NoInsert);
    _description = new QLineEdit(this);
    _description->setObjectName(QStringLiteral("_description"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Номер проекта"), _name);
    form->addRow(QStringLiteral("Менеджер"), _Managers);
    form->addRow(QStringLiteral("Описание"), _description);

    lblRates = new QLabel(this);
    lblRates->setObjectName(QStringLiteral("lblRates"));
    lblRates->setTextFormat(Qt::PlainText);
    lblRates->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblRates);
    // okAccepts is false, so a click does not close the dialog; createProject() calls accept()
    // itself and leaves the dialog open when creation fails.
    actNew = addOkCancelButtons(this, layout, {.okText = QStringLiteral("Создать проект"), .okAccepts = false}).ok;
    actNew->setObjectName(QStringLiteral("actNew"));
    setMinimumWidth(420);

    connect(actNew, &QPushButton::clicked, this, &TfrmOrderNew::createProject);
    connect(_name, &QLineEdit::textChanged, this, &TfrmOrderNew::updateEnabled);
    // Every change of the manager text refills the number field. The enabled state is updated
    // after the proposal so that it sees the new number.
    connect(_Managers, &QComboBox::editTextChanged, this, [this](const QString &text) {
        proposeNumber(text);
        updateEnabled();
    });
}

TfrmOrderNew *TfrmOrderNew::shared(TfrmUniversal &db)
{
    return sharedDialog<TfrmOrderNew>([&db](QWidget *owner) { return new TfrmOrderNew(db, owner); });
}

std::optional<ProjectOpening> TfrmOrderNew::ask(const QString &customer, int copyFrom)
{
    // Zero and negative values both become -1, which prepare() and createProject() treat as a new
    // project. For example, ask(c, 0) gives the title "Новый проект" and copies nothing.
    CopyFrom = copyFrom > 0 ? copyFrom : -1;
    owner_customer = customer;
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // Project_no was set by createProject(). The two trailing fields are left empty and zero,
    // because a new project has no info and no cost yet.
    return ProjectOpening{Project_no, Project_name, Project_customer, Project_manager, Project_datestart, Project_dateend,
                          Project_dateprotect, {}, 0};
}

int TfrmOrderNew::exec()
{
    // prepare() runs before the connection check. When the check fails the dialog never shows, and
    // ask() returns nullopt.
    prepare();
    if (!connectedOrSay(m_universal))
        return QDialog::Rejected;
    return QDialog::exec();
}

void TfrmOrderNew::prepare()
{
    setWindowTitle(CopyFrom <= 0 ? QStringLiteral("Новый проект") : QStringLiteral("Копировать проект"));
    // Blocks signals for the rest of the method, so that clearing and filling the manager box
    // proposes no number and leaves _name empty.
    const QSignalBlocker block(_Managers);
    _name->clear();
    _Managers->clear();
    _Managers->setEditText(QString());
    _description->clear();
    // Users outside the manager group pick any manager from the list; a manager is fixed to his
    // own login name.
    if (session().usergroup != QStringLiteral("Менеджер")) {
        _Managers->setEnabled(true);
        const auto names = managerNames(m_universal);
        if (names)
            _Managers->addItems(*names);
        else
            Messages::error(QStringLiteral("err table user_fio"));
        // No manager is preselected, so no number is proposed until one is picked or typed.
        _Managers->setCurrentIndex(-1);
        _Managers->setEditText(QString());
    } else {
        // His own name, without a proposal: he types the number.
        _Managers->setEditText(session().username);
        _Managers->setEnabled(false);
    }
    // Said before anything is typed: a project needs its rates.
    readRates();
    // The name is empty at this point, so the create button starts disabled.
    updateEnabled();
}

QString TfrmOrderNew::readRates()
{
    // The rates are stored in the member even on error, and createProject() hands them on only
    // after a later call returns an empty message.
    const StoredRates stored = currentRates(m_universal);
    rates = stored.rates;
    if (!stored.error.isEmpty()) {
        lblRates->setText(QStringLiteral("Не удалось прочитать курсы валют: ") + stored.error);
        // The label text doubles as the refusal that createProject() shows.
        return lblRates->text();
    }
    const QStringList missing = rates.missing();
    if (!missing.isEmpty()) {
        // With one code missing, say USD, the text reads "курса USD … добавьте его". With two it
        // reads "курсов USD и EUR … добавьте их". The returned message capitalises the first
        // letter of the instruction.
        const bool one = missing.size() == 1;
        const QString which = one ? QStringLiteral("курса ") + missing.first()
                                  : QStringLiteral("курсов ") + missing.join(QStringLiteral(" и "));
        const QString add = one ? QStringLiteral("добавьте его") : QStringLiteral("добавьте их");
        lblRates->setText(QStringLiteral("В таблице валют нет %1: %2 в окне «Валюты» (меню «Настройки»). "
                                         "Без курсов проект не создаётся.")
                              .arg(which, add));
        return QStringLiteral("Проект не создан: в таблице валют нет %1. %2 в окне «Валюты» (меню «Настройки»).")
            .arg(which, add.at(0).toUpper() + add.mid(1));
    }
    // Reached only when missing() is empty, which is the case in which both rates are dereferenced
    // here.
    lblRates->setText(QStringLiteral("Курсы проекта из таблицы валют: USD %1, EUR %2")
                          .arg(formatRate(*rates.usd), formatRate(*rates.eur)));
    return {};
}

void TfrmOrderNew::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Deferred to the event loop so that focus is set after the show has finished; the _name
    // context drops the call if the field is gone.
    QTimer::singleShot(0, _name, [this] { _name->setFocus(); });
}

void TfrmOrderNew::proposeNumber(const QString &manager)
{
    // Cleared first, so that a proposal without a name leaves the field empty rather than keeping
    // the previous manager's number.
    _name->clear();
    const NumberProposal p = proposeProjectNumber(m_universal, manager);
    if (p.codeLookupFailed)
        Messages::error(QStringLiteral("err orv_users [2]"));
    // pnum travels with the project into createProject() and may be replaced by the number the
    // store actually used.
    pnum = p.pnum;
    _name->setText(p.name);
}

void TfrmOrderNew::updateEnabled()
{
    // m_busy keeps the button disabled while a creation is running, even when both fields are
    // filled.
    actNew->setEnabled(!m_busy && !_name->text().isEmpty() && !_Managers->currentText().isEmpty());
}

void TfrmOrderNew::createProject()
{
    // Ignores a click that arrives while the button's conditions do not hold.
    if (!actNew->isEnabled())
        return;
    m_busy = true;
    updateEnabled();
    // Clears the busy state on every return below, including the early refusals.
    const auto finish = qScopeGuard([this] {
        m_busy = false;
        updateEnabled();
    });

    const auto used = projectNameUsed(m_universal, _name->text());
    // A failed lookup counts as unused; the creation call below then runs and reports its own
    // errors.
    if (used.valueOr(false)) {
        Messages::error(QStringLiteral("Данный номер заявки уже используется"));
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    Project_name = _name->text();
    Project_customer = owner_customer;
    Project_manager = _Managers->currentText();
    Project_datestart = now;
    // End and protection dates both default to 30 days after creation, with the current time of
    // day.
    Project_dateend = now.addDays(30);
    Project_dateprotect = now.addDays(30);
    Project_desc = _description->text();
    // Read again: the table may have changed since the dialog opened. Nothing is made up.
    if (const QString refused = readRates(); !refused.isEmpty()) {
        Messages::error(refused);
        return;
    }

    NewProject p{Project_name, Project_customer, Project_manager, Project_desc, pnum,
                 Project_datestart, Project_dateend, Project_dateprotect, rates, CopyFrom};
    // The global qualifier reaches the free function, because the member function of the same name
    // would otherwise hide it.
    const CreatedProject created = ::createProject(m_universal, p);
    // Messages are shown whether or not the project was made.
    for (const QString &m : created.messages)
        Messages::error(m);
    Project_no = created.Project_no;
    // A negative number means no project record was made.
    if (Project_no >= 0) {
        // Another workstation may have taken the proposed number meanwhile.
        Project_name = created.name;
        pnum = created.pnum;
    }
    // Nothing was made: stay, so that the user can try again.
    if (Project_no < 0)
        return;
    accept();
}
