#pragma once

#include "pricing.h"
#include "reportengine.h"
#include "russiantext.h"

#include <QDate>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TfrmUniversal;
class QSqlQuery;
struct OfferVersion;

// How a document prices its lines: its currency, the project's rates, the factor and the rounding.
PricingOptions documentPricing(const QString &currency, double cursUSD, double cursEUR, double koef, bool roundPrice);

// The report data of a project's documents: the four datasets templates read ("Оборудование",
// "Проект", "Менеджер", "Клиент") under their visible field names, the computed price fields of the
// lines, the six template functions, and the parameters the user gave for the document. It owns
// the report engine; it never shows anything itself: messages go to onMessage.
class TData
{
public:
    explicit TData(TfrmUniversal &db);
    ~TData();
    TData(const TData &) = delete;
    TData &operator=(const TData &) = delete;

    // Set by the caller before each document.
    QString reportname;
    int Project_no = 0;
    QString Project_manager;      // orv_users.username
    QString Project_customer_jur; // matched against orv_customers.name_uri
    QString valutafinal = QStringLiteral("RUB");
    double cursUSD = 0;
    double cursEUR = 0;
    double koef = 1.0;
    bool RoundPrice = false;
    // The prices of the document's lines are computed with these.
    PricingOptions pricingOptions() const;

    // Report parameters: entry i of VarValues is the text the parameter named VarNames[i] prints,
    // as typed (a template's quoted literal is taken without its quotes when proposed).
    QStringList VarNames;
    QStringList VarValues;

    // Where the messages of the template functions go ("err551", "err552"); kept in messages()
    // when not set.
    std::function<void(const QString &)> onMessage;
    QStringList messages() const { return m_messages; }

    ReportEngine &engine() { return *m_engine; }

    // The commercial offer new templates start from.
    static QByteArray seedTemplate();

    // Field-name maps: the stored or computed column and the name templates see.
    using FieldMap = QList<std::pair<QString, QString>>;
    static const FieldMap &equipmentFields();
    static const FieldMap &projectFields();
    static const FieldMap &managerFields();
    static const FieldMap &customerFields();
    // The datasets with the field names templates see, in the order above, and the template
    // functions: what a designer offers to put into a template.
    static QList<std::pair<QString, QStringList>> datasetFields();
    static QList<HostFunction> templateFunctions();

    // Runs the four queries and attaches their rows; a failed query leaves its dataset empty.
    void attachDatasets();

    // Fills the inputs from the project named name the way the project window hands them over:
    // its number, its manager's user name, its customer's legal name, its rates. False with a
    // message when there is no such project or the name is not unique.
    [[nodiscard]] bool setProject(const QString &name, QString *error);

    // The definition of the template named name (project_no 0); nullopt when there is none.
    [[nodiscard]] std::optional<QByteArray> templateDefinition(const QString &name);

    // Parameters as the parameters dialog proposes them for the report's variables: "number" the
    // next outgoing number (claimed), "date" today, a quoted literal its text, anything else its
    // value as written. The
    // variables named in given (any letter case) get their value from the caller: nothing is
    // proposed for them, so no number is used up.
    void proposeParameters(const Report &report, const QDate &today = QDate::currentDate(),
                           const QStringList &given = {});
    // The text a template's variable value proposes: a quoted literal ('ООО ''Ромашка''') without
    // its quotes, anything else as written.
    static QString literalText(const QString &value);
    // Sets one parameter, adding it when new (names compared without regard to case).
    void setParameter(const QString &name, const QString &value);

    // Loads the definition, attaches the datasets and prepares the pages. With version, also what
    // the document is made from, taken from the rows the datasets read (no second read); when the
    // project or its lines cannot be read, no pages, since the document would not be what it shows.
    [[nodiscard]] std::optional<PreparedReport> render(const QByteArray &definition, QString *error = nullptr,
                                                       OfferVersion *version = nullptr);

    // The template functions and the value callback, as the engine calls them.
    QVariant callFunction(const QString &name, const QVariantList &args);
    std::optional<QVariant> value(const QString &name) const;

private:
    void message(const QString &text);
    std::shared_ptr<ReportDataTable> runQuery(const QString &sql, const QVariantMap &binds, const FieldMap &map);

    TfrmUniversal &m_db;
    std::unique_ptr<ReportEngine> m_engine;
    OfferVersion *m_version = nullptr; // filled by runQuery while render() collects one
    QString m_versionError;
    RussianNames m_names;
    QStringList m_messages;
};
