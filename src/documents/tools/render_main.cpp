// solvera-render: a project's document from a template, with the program's own report code.
#include "commandline.h"
#include "failuretext.h"
#include "frmuniversal.h"
#include "reportdata.h"
#include "reportexport.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

namespace {

// Prints one prefixed line and hands back the status, so main can end with return fail(...);
// runtime failures default to 1, and bad command-line input passes 2.
int fail(const QString &message, int status = 1)
{
    std::fprintf(stderr, "solvera-render: %s\n", qPrintable(message));
    return status;
}

// Notes that do not stop the run. It serves both as the data's message callback and for errors
// listed in the rendered report.
void warn(const QString &message)
{
    std::fprintf(stderr, "solvera-render: предупреждение: %s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    // Errors are one line of ours on stderr; the toolkit's own notes (no runtime folder, fonts)
    // stay out of it.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        // Only critical and fatal messages reach stderr; Qt's debug, info and warning output is
        // dropped.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "solvera-render: %s\n", qPrintable(message));
    });
    // Fonts and pictures need the GUI library, never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable has to be set before this line, because the GUI application picks its
    // platform plugin when it is constructed; a value the caller already set is kept.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("solvera-render"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Документ проекта по шаблону отчета"));
    p.addHelpOption();
    const QCommandLineOption project(QStringLiteral("project"), QStringLiteral("Наименование проекта"), QStringLiteral("name"));
    const QCommandLineOption templ(QStringLiteral("template"), QStringLiteral("Файл шаблона .fr3"), QStringLiteral("file"));
    const QCommandLineOption stored(QStringLiteral("stored"), QStringLiteral("Шаблон из базы данных"), QStringLiteral("name"));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("Формат отчета: pdf, html, rtf, ods, odt, xlsx, docx или tiff"), QStringLiteral("format"),
                                    QStringLiteral("pdf"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Файл результата"), QStringLiteral("file"));
    const QCommandLineOption var(QStringLiteral("var"), QStringLiteral("Параметр отчета NAME=VALUE (можно несколько)"),
                                 QStringLiteral("name=value"));
    const QCommandLineOption currency(QStringLiteral("currency"), QStringLiteral("Валюта документа: RUB, USD или EUR"),
                                      QStringLiteral("code"), QStringLiteral("RUB"));
    const QCommandLineOption koef(QStringLiteral("koef"), QStringLiteral("Множитель курса (1.02 = курс +2 %)"),
                                  QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption round(QStringLiteral("round"), QStringLiteral("Округлить цены до целого числа"));
    p.addOptions({project, templ, stored, format, output, var, currency, koef, round});
    addConnectionOptions(p);
    // parse() reports an unknown or malformed option through errorText, so it ends with our
    // one-line message and status 2.
    if (!p.parse(QCoreApplication::arguments()))
        return fail(p.errorText(), 2);
    if (p.isSet(QStringLiteral("help")))
        p.showHelp(0);

    if (!p.isSet(project))
        return fail(QStringLiteral("не указан проект (--project)"), 2);
    // Equality rejects both cases at once: neither option given, or both given.
    if (p.isSet(templ) == p.isSet(stored))
        return fail(QStringLiteral("укажите ровно один шаблон: --template ФАЙЛ или --stored ИМЯ"), 2);
    if (!p.isSet(output))
        return fail(QStringLiteral("не указан файл результата (-o)"), 2);
    const auto chosen = reportFormatFromName(p.value(format));
    // An empty result means the name matched no format; the message lists every known name in
    // lower case.
    if (!chosen)
        return fail(QStringLiteral("неизвестный формат «%1»; доступны %2")
                        .arg(p.value(format), reportFormatNames().join(QStringLiteral(", ")).toLower()),
                    2);
    // The code is upper-cased first, so "usd" is accepted as USD.
    const QString code = p.value(currency).toUpper();
    if (code != QLatin1String("RUB") && code != QLatin1String("USD") && code != QLatin1String("EUR"))
        return fail(QStringLiteral("валюта должна быть RUB, USD или EUR"), 2);
    bool ok = false;
    // A decimal comma is accepted, so "1,02" reads as 1.02; unparsable text, zero and negatives
    // are rejected, and the message quotes the value as typed.
    const double factor = p.value(koef).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || factor <= 0)
        return fail(QStringLiteral("неверный множитель курса: ") + p.value(koef), 2);

    QList<std::pair<QString, QString>> given;
    QStringList givenNames;
    for (const QString &assignment : p.values(var)) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        // Text is split at the first '=', so "A=b=c" gives name A and value "b=c", and "A=" gives
        // an empty value; "=x" (eq 0) and "A" (eq -1) are rejected.
        if (eq <= 0)
            return fail(QStringLiteral("параметр без значения: ") + assignment, 2);
        given.append({assignment.left(eq), assignment.mid(eq + 1)});
        givenNames << assignment.left(eq);
    }
    const CommandLine connection = readConnectionOptions(p);
    if (!connection.error.isEmpty())
        return fail(connection.error, 2);
    // Without connect set there is no user to log in as, so nothing is tried.
    if (!connection.connect)
        return fail(QStringLiteral("не указан пользователь базы данных (--user)"), 2);

    // The output is opened before anything is asked of the database: a document that cannot be
    // written must not use up an outgoing number. Until commit() the file stays as it was.
    QSaveFile out(p.value(output));
    // Every later failure returns without commit(), and the QSaveFile then discards its temporary
    // file, so an existing output file is left as it was.
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("не удалось записать ") + p.value(output) + QStringLiteral(": ") + out.errorString());

    TfrmUniversal db;
    db.setParams(connection.params);
    if (!db.DBConnected())
        return fail(QStringLiteral("нет подключения к базе данных: ") + connectionFailureText(db));

    // The project must be set before currency, factor and rounding are assigned and before any
    // template is read from the database through this data.
    TData data(db);
    data.onMessage = warn;
    QString error;
    if (!data.setProject(p.value(project), &error))
        return fail(error);
    data.valutafinal = code;
    data.koef = factor;
    data.RoundPrice = p.isSet(round);

    QByteArray definition;
    if (p.isSet(templ)) {
        QFile f(p.value(templ));
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("не удалось прочитать шаблон ") + f.fileName() + QStringLiteral(": ") + f.errorString());
        definition = f.readAll();
    } else {
        const auto d = data.templateDefinition(p.value(stored));
        // An empty result means no stored template has that name; the database error is appended
        // only when there is one.
        if (!d)
            return fail(QStringLiteral("Ошибка. Отчет не найден в базе данных") +
                        (db.lastError().isEmpty() ? QString() : QStringLiteral(": ") + failureText(db)));
        definition = *d;
    }
    // The definition is parsed here only to propose parameters; render() below works from the same
    // bytes.
    const auto report = Report::fromXml(definition, &error);
    if (!report)
        return fail(QStringLiteral("шаблон не читается: ") + error);
    data.proposeParameters(*report, QDate::currentDate(), givenNames);
    // Values from --var are set after the proposal, so they are the last ones assigned.
    for (const auto &[name, value] : given)
        data.setParameter(name, value);
    const auto prepared = data.render(definition, &error);
    if (!prepared)
        return fail(QStringLiteral("шаблон не читается: ") + error);
    // Errors inside the rendered report only warn; the document is still written.
    for (const QString &e : prepared->errors)
        warn(e);

    const QByteArray bytes = exportReport(*prepared, *chosen, p.value(project), &error);
    // Empty bytes from the export mean failure, with the reason in error.
    if (bytes.isEmpty())
        return fail(QStringLiteral("не удалось сформировать %1: %2").arg(reportFormatName(*chosen), error));
    // A short write and a failed commit both fail, and the output file is only replaced when
    // commit() succeeds.
    if (out.write(bytes) != bytes.size() || !out.commit())
        return fail(QStringLiteral("не удалось записать ") + p.value(output) + QStringLiteral(": ") + out.errorString());
    return 0;
}
