/*
 * Builds the "О программе" dialog: title, version, the customer's and the developer's pages as
 * clickable links, and the licence text, closed by one OK button. link() makes a label whose
 * activated link is opened through DesktopServices. The layout stacks these parts with 8-pixel
 * gaps between the groups.
 */
#include "frmabout.h"

#include "services.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *link(const QString &url, QWidget *parent)
{
    // The address is HTML-escaped in both places, so characters such as & or < show as text in the
    // rich-text label.
    auto *l = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()), parent);
    // Mouse and keyboard flags let the link be clicked or reached with Tab and activated.
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // openExternalLinks is left off, so linkActivated is emitted and the address goes through
    // DesktopServices.
    QObject::connect(l, &QLabel::linkActivated, l, [](const QString &href) { DesktopServices::openUrl(QUrl(href)); });
    return l;
}

} // namespace

QString TfrmAbout::version()
{
    // The version string comes from a preprocessor macro, so it is fixed when the program is
    // built.
    return QStringLiteral(SOLVERA_VERSION);
}

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("О программе"));
    auto *title = new QLabel(QStringLiteral("Документооборот медицинской компании"), this);
    QFont f = title->font();
    // The title is 1.4 times the default point size, so 9 pt becomes 12.6 pt.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    title->setFont(f);
    auto *company = new QLabel(QStringLiteral("ООО «Сольвера»"), this);
    auto *credit = new QLabel(QStringLiteral("Разработка: Бриндлекс"), this);
    auto *version = new QLabel(QStringLiteral("Версия %1").arg(TfrmAbout::version()), this);
    auto *licence = new QLabel(QStringLiteral("Программа используется ООО «Сольвера» на условиях договора с "
                                              "разработчиком.\nВ ней работают свободные библиотеки: Qt %1 (LGPL 3), "
                                              "QuaZip (LGPL 2.1), FreeXL (MPL 1.1), libxlsxwriter (BSD), "
                                              "QtKeychain (BSD).")
                                   .arg(QString::fromLatin1(qVersion())),
                               this);
    licence->setWordWrap(true);
    // Plain text, so library names and parentheses are never read as markup.
    licence->setTextFormat(Qt::PlainText);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addSpacing(8);
    layout->addWidget(company);
    layout->addWidget(link(customerUrl(), this));
    layout->addSpacing(8);
    layout->addWidget(credit);
    layout->addWidget(link(developerUrl(), this));
    layout->addSpacing(8);
    layout->addWidget(licence);
    layout->addWidget(buttons);
    // The licence wraps to the width of the title.
    licence->setMinimumWidth(title->sizeHint().width());
    // Focus on OK lets Enter close the dialog at once.
    buttons->button(QDialogButtonBox::Ok)->setFocus();
}
