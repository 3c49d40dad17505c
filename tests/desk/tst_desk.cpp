// A workstation's look and keyboard: one icon set that stays sharp at any scale, grids sized from
// the font and their content, mnemonics everywhere, Enter and Escape in dialogs.
#include "celltips.h"
#include "columnfit.h"
#include "commandset.h"
#include "dialogbuttons.h"
#include "frmhardware.h"
#include "icons.h"
#include "keyboard.h"
#include "nameprompt.h"
#include "servicerecorder.h"
#include "session.h"
#include "styles.h"
#include "testdb.h"
#include "testhost.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

namespace {

QImage render(const QIcon &icon, qreal scale)
{
    return icon.pixmap(QSize(16, 16), scale).toImage();
}

} // namespace

class TestDesk : public QObject
{
    Q_OBJECT

    QTemporaryDir config;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
        useProgramStyle();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    void mnemonics_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first letter") << "Список проектов" << "" << "&Список проектов";
        QTest::newRow("next word") << "Список проектов" << "с" << "Список &проектов";
        QTest::newRow("any letter") << "Сохранить" << "с" << "С&охранить";
        QTest::newRow("has one") << "О&кно" << "" << "О&кно";
        QTest::newRow("ampersand shown") << "Цены && скидки" << "" << "Цены && скидки";
        QTest::newRow("none free") << "ОК" << "ок" << "ОК";
        QTest::newRow("case-blind") << "Выход" << "в" << "В&ыход";
        QTest::newRow("punctuation skipped") << "\"Импорт\"" << "" << "\"&Импорт\"";
    }
    void mnemonics()
    {
        QFETCH(QString, text);
        QFETCH(QString, used);
        QFETCH(QString, expected);
        QSet<QChar> taken;
        for (QChar c : used)
            taken.insert(c);
        QCOMPARE(withMnemonic(text, taken), expected);
        QCOMPARE(withMnemonic(expected, taken), expected);
    }

    // One menu, one letter each; a window's captions, buttons and tabs share theirs.
    void mnemonicsDoNotClash()
    {
        QMenuBar bar;
        QMenu *m = bar.addMenu(QStringLiteral("&Проекты"));
        for (const char *t : {"Список проектов", "Сменить пользователя", "Выход", "Свернуть", "Сохранить .."})
            m->addAction(QString::fromUtf8(t));
        assignMnemonics(&bar);
        QSet<QChar> letters;
        for (QAction *a : m->actions()) {
            const QString text = a->text();
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            QVERIFY2(at >= 0, qPrintable(text));
            QVERIFY2(!letters.contains(text.at(at + 1).toLower()), qPrintable(text));
            letters.insert(text.at(at + 1).toLower());
        }

        QDialog d;
        auto *edit = new QLineEdit(&d);
        auto *caption = new QLabel(QStringLiteral("Наименование"), &d);
        caption->setBuddy(edit);
        auto *data = new QLabel(QStringLiteral("Нет буквы"), &d); // no buddy: a value, not a caption
        auto *name = new QPushButton(QStringLiteral("Найти"), &d);
        auto *layout = new QHBoxLayout(&d);
        for (QWidget *w : std::initializer_list<QWidget *>{caption, edit, data, name})
            layout->addWidget(w);
        assignMnemonics(&d);
        QCOMPARE(caption->text(), QStringLiteral("&Наименование"));
        QCOMPARE(name->text(), QStringLiteral("Н&айти")); // "н" is the caption's
        QCOMPARE(data->text(), QStringLiteral("Нет буквы"));

        // A child window leaves the main menu's letters alone: Alt and "о" opens "Оборудование".
        KeyboardHelper helper;
        QMainWindow main;
        main.menuBar()->addMenu(QStringLiteral("&Оборудование"));
        auto *area = new QMdiArea(&main);
        main.setCentralWidget(area);
        auto *child = new QWidget;
        auto *open = new QPushButton(QStringLiteral("Открыть проект"), child);
        (new QHBoxLayout(child))->addWidget(open);
        area->addSubWindow(child);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(open->text(), QStringLiteral("Открыть &проект"));

        // A page made when its tab is first brought forward: its caption avoids the letters shown
        // with it (the menu, the tabs, the window's own fields) but may take one of the other
        // page's, whose shortcuts never answer while it is hidden.
        auto *late = new QWidget;
        auto *tabs = new QTabWidget(late);
        auto *first = new QWidget;
        auto *search = new QLineEdit(first);
        auto *searchCaption = new QLabel(QStringLiteral("Поиск"), first);
        searchCaption->setBuddy(search);
        (new QHBoxLayout(first))->addWidget(searchCaption);
        first->layout()->addWidget(search);
        auto *second = new QWidget;
        new QVBoxLayout(second);
        tabs->addTab(first, QStringLiteral("Каталог"));
        tabs->addTab(second, QStringLiteral("Отчеты"));
        (new QVBoxLayout(late))->addWidget(tabs);
        area->addSubWindow(late)->show();
        QTRY_COMPARE(searchCaption->text(), QStringLiteral("&Поиск"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("О&тчеты")); // "о" is the menu's
        auto *page = new QWidget(second);
        auto *list = new QLineEdit(page);
        auto *listCaption = new QLabel(QStringLiteral("Перечень отчетов"), page);
        listCaption->setBuddy(list);
        (new QHBoxLayout(page))->addWidget(listCaption);
        page->layout()->addWidget(list);
        second->layout()->addWidget(page);
        extendKeyboard(page);
        QCOMPARE(listCaption->text(), QStringLiteral("&Перечень отчетов"));
        QCOMPARE(searchCaption->text(), QStringLiteral("&Поиск")); // the window's letters stay
    }

    // Enter accepts and Escape cancels even where "Отмена" was made first; both buttons carry the
    // set's glyphs.
    void dialogKeys()
    {
        KeyboardHelper helper;
        for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
            QDialog d;
            auto *edit = new QLineEdit(&d);
            auto *cancel = new QPushButton(QStringLiteral("Отмена"), &d);
            auto *ok = new QPushButton(QStringLiteral("OK"), &d);
            connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
            connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
            auto *layout = new QHBoxLayout(&d);
            layout->addWidget(edit);
            layout->addWidget(cancel);
            layout->addWidget(ok);
            bool okDefault = false;
            QTimer::singleShot(0, &d, [&d, edit, ok, key, &okDefault] {
                okDefault = ok->isDefault();
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key(key));
                if (d.isVisible())
                    d.done(-1);
            });
            const int result = d.exec();
            QCOMPARE(result, key == Qt::Key_Return ? int(QDialog::Accepted) : int(QDialog::Rejected));
            QVERIFY(okDefault);
            QCOMPARE(render(ok->icon(), 2), render(glyphIcon(Glyph::Ok), 2));
            QCOMPARE(render(cancel->icon(), 2), render(glyphIcon(Glyph::Cancel), 2));
            QCOMPARE(ok->text(), QStringLiteral("&OK"));
        }
    }

    // A command runs only while the user's right and its own rule allow it, even when its action
    // still looks enabled from the last update; it is placed where the window says, a null entry
    // being a separator.
    void commandsRunOnlyWhenAllowed()
    {
        const Session before = session();
        session().useractive = 1;
        QWidget owner;
        CommandSet commands;
        bool rows = true;
        int opened = 0, deleted = 0;
        QAction *open = commands.add(&owner, {QStringLiteral("Открыть"), QKeySequence(Qt::Key_F4), Right::Open,
                                              [&] { return rows; }, [&] { ++opened; }});
        QAction *remove = commands.add(&owner, {QStringLiteral("Удалить"), {}, Right::Change, {}, [&] { ++deleted; }});
        QCOMPARE(owner.actions(), (QList<QAction *>{open, remove}));
        QCOMPARE(open->shortcutContext(), Qt::WidgetWithChildrenShortcut);

        open->trigger();
        QCOMPARE(opened, 1);
        rows = false;
        QVERIFY(open->isEnabled());
        open->trigger();
        QCOMPARE(opened, 1);
        QVERIFY(!open->isEnabled());
        remove->setEnabled(true);
        remove->trigger();
        QCOMPARE(deleted, 0);
        session().useractive = 2;
        commands.update();
        QVERIFY(remove->isEnabled());
        remove->trigger();
        QCOMPARE(deleted, 1);

        QMenu menu;
        placeCommands(&menu, {open, nullptr, remove});
        QCOMPARE(menu.actions().size(), 3);
        QVERIFY(menu.actions().at(1)->isSeparator());
        session() = before;
    }

    // The shared name prompt: the field takes the focus with its text selected and Enter accepts;
    // a row whose Отмена is the default lets Enter store nothing.
    void namePromptAndButtonRow()
    {
        KeyboardHelper helper;
        NamePrompt prompt(QStringLiteral("Изменить"), nullptr, {.maxLength = 5});
        prompt.nameEdit()->setText(QStringLiteral("Насосы"));
        QCOMPARE(prompt.nameEdit()->text(), QStringLiteral("Насос"));
        bool selected = false;
        QTimer::singleShot(50, &prompt, [&] {
            selected = prompt.focusWidget() == prompt.nameEdit() && prompt.nameEdit()->selectedText() == QStringLiteral("Насос");
            QTest::keyClick(prompt.nameEdit(), Qt::Key_Return);
            if (prompt.isVisible())
                prompt.done(-1);
        });
        QCOMPARE(prompt.exec(), int(QDialog::Accepted));
        QVERIFY(selected);

        QDialog d;
        auto *layout = new QVBoxLayout(&d);
        auto *edit = new QLineEdit(&d);
        layout->addWidget(edit);
        const DialogButtons buttons = addOkCancelButtons(&d, layout, {.cancelIsDefault = true});
        QTimer::singleShot(0, &d, [&] {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Return);
            if (d.isVisible())
                d.done(-1);
        });
        QCOMPARE(d.exec(), int(QDialog::Rejected));
        QVERIFY(buttons.cancel->isDefault() && !buttons.ok->isDefault());
    }

    // Every glyph draws something at both scales and at twice the pixels on a scale of 2; the
    // style's dialog and message icons come from the same set.
    void iconsSharpAtScaleTwo()
    {
        for (int g = int(Glyph::Application); g <= int(Glyph::Critical); ++g) {
            const QIcon icon = glyphIcon(Glyph(g));
            const QPixmap one = icon.pixmap(QSize(32, 32), 1.0);
            const QPixmap two = icon.pixmap(QSize(32, 32), 2.0);
            QCOMPARE(one.size(), QSize(32, 32));
            QCOMPARE(two.size(), QSize(64, 64));
            QCOMPARE(two.devicePixelRatio(), 2.0);
            const QImage image = two.toImage();
            int inked = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    inked += qAlpha(image.pixel(x, y)) > 0;
            QVERIFY2(inked > 64 * 64 / 20, qPrintable(QString::number(g)));
        }
        const std::pair<QStyle::StandardPixmap, Glyph> standard[] = {
            {QStyle::SP_DialogOkButton, Glyph::Ok},           {QStyle::SP_DialogCancelButton, Glyph::Cancel},
            {QStyle::SP_DialogSaveButton, Glyph::Save},       {QStyle::SP_MessageBoxWarning, Glyph::Warning},
            {QStyle::SP_MessageBoxQuestion, Glyph::Question}, {QStyle::SP_MessageBoxCritical, Glyph::Critical},
            {QStyle::SP_MessageBoxInformation, Glyph::Information}};
        for (const auto &[sp, glyph] : standard)
            QCOMPARE(render(QApplication::style()->standardIcon(sp), 2), render(glyphIcon(glyph), 2));
        QVERIFY(QApplication::style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(render(box.button(QDialogButtonBox::Ok)->icon(), 2), render(glyphIcon(Glyph::Ok), 2));
    }

    // Widths and heights follow the font: twice the font, about twice the grid.
    void gridFromFont()
    {
        QTableView grid;
        QFont font = grid.font();
        font.setPixelSize(13);
        grid.setFont(font);
        QFontMetrics small(font);
        font.setPixelSize(26);
        QFontMetrics large(font);
        QCOMPARE(fontWidth(small, 100), 100); // a normal font keeps the width the window names
        QVERIFY(fontWidth(large, 100) >= 180);
        QVERIFY(rowHeight(large) >= 2 * rowHeight(small) - 4);
        QVERIFY(rowHeight(small) > small.height());
    }

    // A cell its column cuts shows its whole text as a tip; one that fits, or that has a tip of
    // its own, is left alone.
    void cutCellsShowTheirText()
    {
        CellTips tips;
        QStandardItemModel model(3, 1);
        const QString longName = QStringLiteral("Монитор пациента Mindray BeneVision N12 с модулем капнографии");
        model.setItem(0, 0, new QStandardItem(longName));
        model.setItem(1, 0, new QStandardItem(QStringLiteral("Кабель")));
        auto *own = new QStandardItem(longName);
        own->setToolTip(QStringLiteral("своя подсказка"));
        model.setItem(2, 0, own);
        QTableView grid;
        grid.setModel(&model);
        grid.setColumnWidth(0, 120);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const auto tipAt = [&grid](int row) {
            // hideText() hides after a delay: the last tip must be gone before asking again.
            QToolTip::hideText();
            (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000);
            const QPoint at = grid.visualRect(grid.model()->index(row, 0)).center();
            QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
            QApplication::sendEvent(grid.viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tipAt(0), longName);
        QCOMPARE(tipAt(1), QString());
        QCOMPARE(tipAt(2), QStringLiteral("своя подсказка"));
    }

    // The catalogue's columns fit their content on first show: the price is shown whole.
    void catalogueColumnsFitContent()
    {
        TestHost host;
        ServiceRecorder rec;
        TestDatabase t;
        REQUIRE_DB(t);
        session().username = QStringLiteral("admin");
        session().useractive = 2;
        QVERIFY(t.db().execute(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES (1,'Мониторы',0)")) == 1);
        QVERIFY(t.db().execute(QStringLiteral(
                    "INSERT INTO `orv_hardware` (`rec_no`,`kind`,`article`,`name`,`developer`,`price`,`valuta`) VALUES "
                    "(1,1,'IN-KT07-01','Комплекс холтеровского мониторирования','Инкарт',285000,'RUB')")) == 1);
        TfrmHardware w(t.db());
        QSignalSpy ready(&w, &TfrmHardware::listReady);
        w.resize(1100, 650);
        w.show();
        QVERIFY(ready.wait(5000));
        int price = -1;
        for (int c = 0; c < w.grid()->model()->columnCount(); ++c)
            if (w.grid()->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Стоимость"))
                price = c;
        QVERIFY(price >= 0);
        const QString shown = w.grid()->model()->index(0, price).data().toString();
        QCOMPARE(shown, QStringLiteral("285\u00A0000,00 RUB"));
        QVERIFY2(w.grid()->columnWidth(price) >= w.grid()->fontMetrics().horizontalAdvance(shown) + 6,
                 qPrintable(QString::number(w.grid()->columnWidth(price))));
    }
};

QTEST_MAIN(TestDesk)
#include "tst_desk.moc"
