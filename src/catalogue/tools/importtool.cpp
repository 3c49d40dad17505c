/*
 * Implements the command-line price-list import. It parses the options, turns --map text into
 * ImportSettings, and loads the sheet into preview rows. With --dry-run it prints those rows as
 * JSON Lines; otherwise it connects to the database and saves them. Rows are saved by article code
 * when no category option is given, into one category with --category, or by a per-row category
 * column with --category-column. Argument errors and the dry run return before any connection is
 * opened.
 */
#include "importtool.h"

#include "commandline.h"
#include "failuretext.h"
#include "frmuniversal.h"
#include "priceimport.h"
#include "priceimportstore.h"
#include "session.h"
#include "sqltext.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace {

// These values are the exit codes returned by runImportTool.
enum Status { Ok = 0, Failed = 1, RowsRefused = 2 };

// "article=B,name=C,developer=ACME, Inc." → the settings. A comma followed by a Latin name and
// "=" starts a new pair (an unknown name is an error, most likely a typo); any other comma
// belongs to the value.
// An error text when the map names an unknown field.
QString applyMap(const QString &text, ImportSettings &settings)
{
    // A part counts as a pair only if it starts with a Latin name followed by "=";
    // DotMatchesEverything lets the value carry newlines.
    static const QRegularExpression pair(QStringLiteral("^\\s*([A-Za-z_]+)\\s*=(.*)$"), QRegularExpression::DotMatchesEverythingOption);
    std::optional<ImportField> current;
    QString value;
    // Stores the value collected so far under the current field, trimmed. Before the first
    // recognised pair it stores nothing.
    const auto flush = [&] {
        if (current)
            settings[*current] = value.trimmed();
    };
    // For "name=C,developer=ACME, Inc." the parts are "name=C", "developer=ACME" and " Inc.". The
    // third part does not match the pattern, so it is appended back with its comma, and developer
    // becomes "ACME, Inc.".
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch m = pair.match(part);
        const auto field = m.hasMatch() ? importFieldByKey(m.captured(1)) : std::nullopt;
        if (field) {
            flush();
            current = field;
            value = m.captured(2);
        } else if (current && !m.hasMatch()) {
            value += QLatin1Char(',') + part;
        } else {
            // Reached for a part that matches the pattern but names no known field, and for any
            // text before the first pair.
            return QStringLiteral("--map: неизвестное поле в «%1»; поля: developer, article, name, details, "
                                  "comment, price, valuta, discount, lastupdate, nds")
                .arg(part.trimmed());
        }
    }
    // The last pair has no following pair to flush it. A field named twice keeps its later value.
    flush();
    return {};
}

QString json(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// One preview row as a JSON object, keys in the preview's order.
QString jsonLine(const PreviewRow &r, bool withCategory)
{
    // Price is written as a quoted string from priceText, discount as a bare number from
    // FloatToMySQL, and a missing date as null. The first arg call fills %1 to %9, then
    // .arg(r.nds) replaces the lowest remaining placeholder, %10.
    QString line = QStringLiteral("{\"Developer\":%1,\"Article\":%2,\"Name\":%3,\"details\":%4,\"Comment\":%5,"
                                  "\"Price\":%6,\"valuta\":%7,\"discount\":%8,\"lastupdate\":%9,\"nds\":%10")
                       .arg(json(r.Developer), json(r.Article), json(r.Name), json(r.details), json(r.Comment),
                            json(priceText(r.Price)), json(r.valuta), FloatToMySQL(r.discount),
                            r.lastupdate.isValid() ? json(r.lastupdate.toString(Qt::ISODate)) : QStringLiteral("null"))
                       .arg(r.nds);
    // The category key is added only in column mode, where each row carries its own category.
    if (withCategory)
        line += QStringLiteral(",\"category\":") + json(r.category);
    return line + QLatin1Char('}');
}

// Replaces newlines with spaces so a message takes a single line of err output.
QString oneLine(QString s) { return s.replace(QLatin1Char('\n'), QLatin1Char(' ')); }

} // namespace

// The steps run in order: option checks, the sheet load, the dry-run exit, and only then the
// database connection. So bad arguments and dry runs never need a server. Every error path goes
// through fail, which writes one prefixed line to err and returns exit status 1.
int runImportTool(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const auto fail = [&err](const QString &text) {
        err << QStringLiteral("solvera-import: ") << text << '\n';
        return int(Failed);
    };
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Импорт прайс-листа (.xls, .xlsx, .ods) в базу оборудования: обновление по артикулам или в категорию.\n"
        "Статус выхода: 0 — выполнено, 1 — ошибка, 2 — часть строк не сохранена."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Справка"));
    const QCommandLineOption map(QStringLiteral("map"),
                                 QStringLiteral("Соответствие полей столбцам: article=B,name=C,price=E,… (номер, буква "
                                                "или одно значение для всех строк)"),
                                 QStringLiteral("поле=источник,…"));
    const QCommandLineOption sheet(QStringLiteral("sheet"), QStringLiteral("Номер листа, с 1"), QStringLiteral("N"));
    const QCommandLineOption first(QStringLiteral("first"), QStringLiteral("Первая строка листа"), QStringLiteral("N"));
    const QCommandLineOption last(QStringLiteral("last"), QStringLiteral("Последняя строка листа"), QStringLiteral("N"));
    const QCommandLineOption category(QStringLiteral("category"),
                                      QStringLiteral("Добавить и обновить позиции в категории (номер или путь «Раздел/Категория»)"),
                                      QStringLiteral("ID|PATH"));
    const QCommandLineOption categoryColumn(QStringLiteral("category-column"),
                                            QStringLiteral("Столбец с категорией каждой строки"), QStringLiteral("X"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("Вывести строки просмотра (JSON Lines) и ничего не записывать"));
    p.addOptions({help, map, sheet, first, last, category, categoryColumn, dryRun});
    p.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Прайс-лист"));

    // Connection options are registered before parsing so they are accepted, and
    // readConnectionOptions checks them afterwards.
    addConnectionOptions(p);
    if (!p.parse(arguments))
        return fail(p.errorText());
    if (p.isSet(help)) {
        out << p.helpText();
        return Ok;
    }
    const CommandLine cl = readConnectionOptions(p);
    if (!cl.error.isEmpty())
        return fail(cl.error);
    if (p.positionalArguments().size() != 1)
        return fail(QStringLiteral("укажите один файл прайс-листа (--help — справка)"));
    const QString path = p.positionalArguments().constFirst();

    ImportSettings settings;
    // Each --map occurrence is applied in order to the same settings, so a later one overrides
    // fields set earlier. The first unknown field aborts the run.
    for (const QString &m : p.values(map))
        if (const QString error = applyMap(m, settings); !error.isEmpty())
            return fail(error);
    // The sheet defaults to 1. first and last stay empty strings when not given.
    settings.pageNo = p.isSet(sheet) ? p.value(sheet) : QStringLiteral("1");
    settings.first = p.value(first);
    settings.last = p.value(last);
    if (p.isSet(category) && p.isSet(categoryColumn))
        return fail(QStringLiteral("--category и --category-column вместе не используются"));
    if (p.isSet(categoryColumn)) {
        settings.categoryMode = ImportSettings::CategoryMode::Column;
        settings.category = p.value(categoryColumn);
        if (settings.category.trimmed().isEmpty())
            return fail(QStringLiteral("--category-column: укажите столбец"));
    } else if (p.isSet(category)) {
        // In Common mode the --category value is resolved only after connecting, since it needs
        // the category table.
        settings.categoryMode = ImportSettings::CategoryMode::Common;
    }

    QList<PreviewRow> rows;
    const LoadResult loaded = loadPreview(path, settings, rows);
    if (loaded.status != LoadResult::Status::Done)
        return fail(oneLine(loaded.message) + (loaded.detail.isEmpty() ? QString() : QStringLiteral(" (") + loaded.detail + QLatin1Char(')')));
    // A job must not quietly read another sheet than it names.
    if (loaded.sheetReset)
        return fail(QStringLiteral("в книге нет листа %1").arg(settings.pageNo));

    const bool withCategory = settings.categoryMode == ImportSettings::CategoryMode::Column;
    if (p.isSet(dryRun)) {
        for (const PreviewRow &r : std::as_const(rows))
            out << jsonLine(r, withCategory) << '\n';
        return Ok;
    }

    // A missing connection is reported only after the dry-run exit, so --dry-run works without
    // connection options.
    if (!cl.connect)
        return fail(QStringLiteral("укажите подключение: --server, --database, --user, --password-file"));
    TfrmUniversal db(QStringLiteral("solvera-import"));
    db.setParams(cl.params);
    if (!db.DBConnected())
        return fail(QStringLiteral("не удалось подключиться к базе: ") + oneLine(connectionFailureText(db)));
    session().username = cl.params.User_Name;

    int target = 0;
    if (settings.categoryMode == ImportSettings::CategoryMode::Common) {
        const auto categories = readImportCategories(db);
        if (!categories)
            return fail(QStringLiteral("не удалось прочитать категории: ") + oneLine(failureText(db)));
        const QString wanted = p.value(category).trimmed();
        bool isNumber = false;
        // A wholly numeric argument is accepted only if it equals the rec_no of an existing
        // category, and digits are never tried as a path. Other text goes to CategoryResolver,
        // whose nullopt becomes 0. Both failure cases end at the target <= 0 check.
        const int id = wanted.toInt(&isNumber);
        if (isNumber) {
            for (const Category &c : *categories)
                if (c.rec_no == id)
                    target = id;
        } else {
            target = CategoryResolver(*categories).find(wanted).value_or(0);
        }
        if (target <= 0)
            return fail(QStringLiteral("категория «%1» не найдена или неоднозначна").arg(wanted));
    }

    // The audit records the file name without its directory, plus the number of preview rows read.
    const ImportAudit audit{QFileInfo(path).fileName(), int(rows.size())};
    const SaveResult r = settings.categoryMode == ImportSettings::CategoryMode::None
                             ? saveByArticle(db, rows, settings, {}, audit)
                             : saveIntoCategory(db, rows, settings, target, {}, audit);
    // The prices are stored; a log entry that could not be written is said, not fatal.
    if (!r.logError.isEmpty())
        err << QStringLiteral("solvera-import: ") << oneLine(r.logError) << '\n';
    // The counts line is written before r.error is checked, so an aborted save still reports what
    // it managed.
    if (settings.categoryMode == ImportSettings::CategoryMode::None)
        out << QStringLiteral("Прочитано строк: %1, обновлено записей: %2, артикулов нет в каталоге: %3")
                   .arg(rows.size())
                   .arg(r.changed)
                   .arg(r.notFound);
    else
        out << QStringLiteral("Прочитано строк: %1, добавлено: %2, обновлено: %3").arg(rows.size()).arg(r.added).arg(r.updated)
            << (withCategory ? QStringLiteral(", пропущено (категория не найдена): %1").arg(r.noCategory) : QString());
    out << '\n';
    // An aborted save exits with 1. Rows refused individually exit with 2, and only the first of
    // them is described on err.
    if (r.error)
        return fail(QStringLiteral("сохранение прервано: ") + oneLine(r.error->text()));
    if (!r.failures.isEmpty()) {
        const RowFailure &f = r.failures.constFirst();
        err << QStringLiteral("строк не сохранено: %1; первая — строка %2, артикул «%3»: %4")
                   .arg(r.failures.size())
                   .arg(f.sheetRow)
                   .arg(f.article, oneLine(f.error))
            << '\n';
        return RowsRefused;
    }
    return Ok;
}

