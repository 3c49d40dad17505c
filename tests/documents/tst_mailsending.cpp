#include "documentsends.h"
#include "filestore.h"
#include "mailhandover.h"
#include "mailmessage.h"
#include "projectdocuments.h"
#include "session.h"
#include "testdb.h"
#include "testfiles.h"
#include "xdgemailstandin.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The letter's texts, the hand-over to the mail program through a stand-in xdg-email, and the
// marks of sent documents.
class TestMailSending : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    // Valid only in the tests for which init made t; any other test would dereference an empty
    // pointer.
    TfrmUniversal &db() { return t->db(); }

    // Each hand-over test sets its exit code with exitWith before handing over, and then reads
    // through args what it was called with on its latest call.
    XdgEmailStandIn xdgEmail;
    // Runs the hand-over to its end: ok and the error.
    static std::pair<bool, QString> handOver(const MailDraft &draft, const QString &program = QStringLiteral("xdg-email"))
    {
        MailHandOver h;
        QSignalSpy done(&h, &MailHandOver::finished);
        h.start(draft, program);
        // Waits up to ten seconds for finished, so a hand-over that never ends becomes a failure
        // with the text "no answer" and does not hang the test.
        if (!done.wait(10000))
            return {false, QStringLiteral("no answer")};
        // finished carries the outcome as its first argument and the error text as its second;
        // only the first emission is read.
        return {done.first().at(0).toBool(), done.first().at(1).toString()};
    }

private Q_SLOTS:
    void init()
    {
        const QByteArray test = QTest::currentTestFunction();
        // Only these two tests call db(), so only they create a database; every other test leaves
        // t empty.
        if (test == "recipientsAndMarks" || test == "attachmentCopy") {
            t = std::make_unique<TestDatabase>();
            REQUIRE_DB(*t);
        }
    }
    // Resetting t after each test means the next one that needs a database gets a new one.
    void cleanup() { t.reset(); }

    void templateFields_data()
    {
        // Each row holds a template, the contact's name and the expected text; templateFields
        // fixes the document kind, the number and the manager.
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("filled");
        QTest::newRow("all fields") << "Здравствуйте, {контакт}! {документ} № {номер}. {менеджер}"
                                    << "Анна Петровна" << "Здравствуйте, Анна Петровна! КП № 12/1226. Д. Соколов";
        // With an empty contact the comma in front of the field goes as well, so the greeting does
        // not end in ", !".
        QTest::newRow("no contact: no lone comma") << "Здравствуйте, {контакт}!" << "" << "Здравствуйте!";
        // A filled value is not scanned again: the contact's text "{номер}" stays literal, and
        // only the real number field is filled.
        QTest::newRow("a value naming a field is not filled again") << "{контакт} {номер}" << "{номер}"
                                                                    << "{номер} 12/1226";
        // Field names match case-sensitively, and unknown names in braces are kept as written.
        QTest::newRow("other braces stay") << "{Контакт} {x}" << "А" << "{Контакт} {x}";
    }
    void templateFields()
    {
        QFETCH(QString, tmpl);
        QFETCH(QString, contact);
        QFETCH(QString, filled);
        // The four values go in the order contact, document kind, number, manager, matching the
        // fields of the first row.
        QCOMPARE(fillMailTemplate(tmpl, {contact, QStringLiteral("КП"), QStringLiteral("12/1226"), QStringLiteral("Д. Соколов")}),
                 filled);
    }

    void subjectsAndNames()
    {
        // A number is joined to the kind after "№"; with no number the subject is the kind alone.
        QCOMPARE(mailSubject(QStringLiteral("Коммерческое предложение"), QStringLiteral("12/1226")),
                 QStringLiteral("Коммерческое предложение № 12/1226"));
        QCOMPARE(mailSubject(QStringLiteral("Договор"), QString()), QStringLiteral("Договор"));
        // No folder, no hidden file, no option.
        QCOMPARE(attachmentFileName(QStringLiteral("КП"), QStringLiteral("12/1226"), QStringLiteral("pdf")),
                 QStringLiteral("КП № 12_1226.pdf"));
        // A name that starts with a dash and holds a path step comes out as "_x.pdf", with no dash
        // at the front and no folder part.
        QCOMPARE(attachmentFileName(QStringLiteral("-../x"), QString(), QStringLiteral("pdf")), QStringLiteral("_x.pdf"));
        // A name made only of dots leaves nothing usable, so the default name "Документ" is used.
        QCOMPARE(attachmentFileName(QStringLiteral("..."), QString(), QStringLiteral("pdf")), QStringLiteral("Документ.pdf"));
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("plain");
        // Only a single bare address with a dotted domain counts as plain; text a program could
        // read as an option, a mailto link with parameters, a list, extra header lines and a
        // display name are all refused.
        QTest::newRow("usual") << "d.sokolov@medtech-spb.ru" << true;
        QTest::newRow("plus") << "zakupki+kp@gkb1.ru" << true;
        QTest::newRow("leading dash") << "-oProxyCommand@evil.ru" << false;
        QTest::newRow("mailto link") << "mailto:a@b.ru?attach=/etc/passwd" << false;
        QTest::newRow("list") << "a@b.ru,c@d.ru" << false;
        QTest::newRow("line end") << "a@b.ru\r\nBcc: c@d.ru" << false;
        QTest::newRow("display name") << "Анна <a@b.ru>" << false;
        QTest::newRow("no domain dot") << "a@localhost" << false;
        QTest::newRow("empty") << "" << false;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, plain);
        QCOMPARE(isPlainMailAddress(address), plain);
    }

    void handOverArgumentsReachTheMailProgramAsGiven()
    {
        xdgEmail.exitWith(0);
        QTemporaryDir dir;
        const QString attachment = writeFile(dir.filePath(QStringLiteral("КП № 12_1226.pdf")), "%PDF");
        // The subject and body are full of shell characters, quotes and option-like text, and each
        // must still arrive as one unchanged argument.
        const MailDraft draft{QStringLiteral("zakupki@gkb1.ru"), QStringLiteral("-КП \"Аппарат\" $(touch x) `id` № 12/1226"),
                              QStringLiteral("Здравствуйте!\n\n$HOME; --attach /etc/passwd"), attachment};
        const auto [ok, error] = handOver(draft);
        QVERIFY2(ok, qPrintable(error));
        // Expected order: --utf8 first, then subject, body and attachment, and the recipient last.
        QCOMPARE(xdgEmail.args(), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"), draft.subject,
                                              QStringLiteral("--body"), draft.body, QStringLiteral("--attach"), attachment,
                                              QStringLiteral("--to"), draft.to}));
        // Had the subject been passed through a shell, $(touch x) would have created a file x in
        // the working folder.
        QVERIFY(!QFile::exists(QStringLiteral("x")));

        // Empty texts are left out: xdg-email refuses an option without its text.
        QVERIFY(handOver({{}, QStringLiteral("КП"), {}, attachment}).first);
        // Here the recipient and the body are empty, so neither --to nor --body appears.
        QCOMPARE(xdgEmail.args(), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"), QStringLiteral("КП"),
                                              QStringLiteral("--attach"), attachment}));
    }

    void failedHandOverIsToldInWords()
    {
        xdgEmail.exitWith(3, "no mailer here");
        const auto [ok, error] = handOver({QStringLiteral("a@b.ru"), QStringLiteral("КП"), {}, {}});
        QVERIFY(!ok);
        // The error names the mail program as not found and includes both the exit code and the
        // program's own output.
        QVERIFY2(error.contains(QStringLiteral("не найдена почтовая программа")) && error.contains(QStringLiteral("код 3")) &&
                     error.contains(QStringLiteral("no mailer here")),
                 qPrintable(error));

        // A program that cannot be started ends as a failure reporting it was not found, not as
        // the ten-second "no answer".
        const auto [started, missing] = handOver({}, QStringLiteral("xdg-email-not-installed"));
        QVERIFY(!started);
        QVERIFY2(missing.contains(QStringLiteral("не найдена")), qPrintable(missing));
    }

    void attachmentCopy()
    {
        QTemporaryDir tmp;
        // TMPDIR points at a throwaway folder so the copies land there; it is unset again at the
        // end.
        qputenv("TMPDIR", tmp.path().toUtf8());
        FileStore store(db());
        // Stores the bytes as a pdf and keeps the stored name; valueOr({}) leaves an empty name on
        // failure, which the checks below then catch.
        const QString stored = store.FileStreamSaveToFB(QByteArray("%PDF offer"), QStringLiteral("pdf")).valueOr({});
        const QString path = writeMailAttachment(db(), stored, QStringLiteral("КП № 12_1226.pdf")).valueOr({});
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("КП № 12_1226.pdf"));
        QVERIFY(path.startsWith(documentTempFolder()));
        QCOMPARE(readFile(path), QByteArray("%PDF offer"));
        // Only the owner's read and write bits may be set; ReadUser and WriteUser are masked out
        // because Qt sets them to match the owner bits for the running user.
        QCOMPARE(QFile(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        // The folder holding the copy must not be readable by group or others, nor writable by
        // others.
        QCOMPARE(QFile(QFileInfo(path).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther),
                 QFileDevice::Permissions());
        // A name that leads elsewhere stays in the folder; a missing file is an error, not an empty copy.
        QCOMPARE(QFileInfo(writeMailAttachment(db(), stored, QStringLiteral("../../x.pdf")).valueOr({})).path(),
                 QFileInfo(path).path());
        QVERIFY(!writeMailAttachment(db(), QStringLiteral("0123456789ABCDEF0123456789ABCDEF.pdf"), QStringLiteral("a.pdf")));
        qunsetenv("TMPDIR");
    }

    void recipientsAndMarks()
    {
        // The session user is the one the log records and the mark shows.
        session().username = QStringLiteral("d.sokolov");
        // Customer 7 has three contacts, one without an address, and project 5 names the first as
        // representative; customer 8 and its contact must not appear. Project 6 names the contact
        // without an address.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_customers` (`rec_no`,`name`,`email`) VALUES (7,'ГКБ № 1','info@gkb1.ru'),(8,'Другая','x@y.ru');"
                    "INSERT INTO `orv_customerdetail` (`parent`,`name`,`email`) VALUES (7,'Анна Петровна','anna@gkb1.ru'),"
                    "(7,'Без почты',''),(7,'Борис','boris@gkb1.ru'),(8,'Чужой','c@y.ru');"
                    "INSERT INTO `orv_projects` (`rec_no`,`name`,`owner_customer`,`owner_customer_manager`) VALUES "
                    "(5,'КП','ГКБ № 1','Анна Петровна'),(6,'КП','ГКБ № 1','Без почты');"
                    "INSERT INTO `orv_files` (`rec_no`,`project_no`,`filename`) VALUES (31,5,'a.pdf'),(32,5,'b.pdf'),(33,6,'c.pdf');")) >= 0);
        const MailRecipients r = *mailRecipients(db(), 5);
        QCOMPARE(r.projectContact.email, QStringLiteral("anna@gkb1.ru"));
        QStringList all;
        for (const MailContact &c : r.contacts)
            all << c.email;
        // Contacts with addresses come in insertion order with the customer's own address last;
        // the contact without an address is left out.
        QCOMPARE(all, (QStringList{QStringLiteral("anna@gkb1.ru"), QStringLiteral("boris@gkb1.ru"), QStringLiteral("info@gkb1.ru")}));
        // A representative without an address: the chooser alone.
        QVERIFY(mailRecipients(db(), 6)->projectContact.email.isEmpty());

        QVERIFY(recordFileSend(db(), 31, QStringLiteral("anna@gkb1.ru"), SendWay::MailProgram));
        // Moves the only entry so far back in time, so the next send of file 31 is the later one.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_logs` SET `dt`='2026-12-11 10:00:00';")) == 1);
        QVERIFY(recordFileSend(db(), 31, QStringLiteral("boris@gkb1.ru"), SendWay::MailServer));
        const QString longAddress = QString(120, QLatin1Char('a')) + QStringLiteral("@gkb1.ru");
        QVERIFY(recordFileSend(db(), 33, longAddress, SendWay::MailServer));
        // Gives the two newer entries one later time; exactly two rows must match.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_logs` SET `dt`='2026-12-12 11:00:00' WHERE `dt`>'2026-12-11 10:00:00';")) == 2);
        // Each of the three sends wrote one log row under the session user.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_logs` WHERE `table`='orv_files' AND `user`='d.sokolov'")).toInt(), 3);

        const QHash<int, FileSend> sends = *lastFileSends(db(), 5);
        // File 33 belongs to project 6 and file 32 was never sent, so only 31 is listed, and its
        // two sends collapse into the latest.
        QCOMPARE(sends.keys(), QList<int>{31});
        // The mark gives how the file went, the day, the user and the address of the latest send.
        QCOMPARE(sendMark(sends.value(31)), QStringLiteral("отправлен 12.12.2026 d.sokolov → boris@gkb1.ru"));
        FileSend handed = sends.value(31);
        // Only the way differs, and that alone changes the wording.
        handed.way = SendWay::MailProgram;
        QCOMPARE(sendMark(handed), QStringLiteral("передан почтовой программе 12.12.2026 d.sokolov → boris@gkb1.ru"));
        // Cut to the log's width, and said so.
        QVERIFY(lastFileSends(db(), 6)->value(33).address.endsWith(QStringLiteral("…")));
    }
};

QTEST_GUILESS_MAIN(TestMailSending)
#include "tst_mailsending.moc"
