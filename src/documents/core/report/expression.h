#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The expression language inside "[...]" of report texts: fields <Dataset."Field">, variables
// (bare or in <...>), string and number literals, arithmetic, comparison, and/or/not, string
// concatenation with "+", built-in functions (IIF, FormatFloat, FormatDateTime, Copy, Length,
// UpperCase, Trim, IntToStr, FloatToStr, DateToStr, ...), aggregates (SUM, MIN, MAX, AVG, COUNT)
// and the host's own functions.

enum class Aggregate { Sum, Min, Max, Avg, Count };

// What an expression asks of the engine. nullopt: the name is not known.
class ExpressionHost
{
public:
    virtual ~ExpressionHost() = default;
    virtual std::optional<QVariant> fieldValue(const QString &dataset, const QString &field) = 0;
    virtual std::optional<QVariant> variableValue(const QString &name) = 0;
    virtual std::optional<QVariant> callFunction(const QString &name, const QVariantList &args) = 0;
    // Evaluates value() for each row of the band's scope and folds the results; band may be
    // empty (the band the text belongs to decides). An error message comes back in error.
    virtual std::optional<QVariant> aggregate(Aggregate kind, const QString &band,
                                              const std::function<std::optional<QVariant>(QString *)> &value,
                                              QString *error) = 0;
};

class Expression
{
public:
    struct Node;

    // nullptr with a message when the text is not an expression.
    static std::shared_ptr<const Expression> parse(const QString &text, QString *error);

    // nullopt with a message when it cannot be evaluated.
    std::optional<QVariant> evaluate(ExpressionHost &host, QString *error) const;

    ~Expression();
    Expression(const Expression &) = delete;
    Expression &operator=(const Expression &) = delete;

private:
    Expression();
    std::unique_ptr<Node> m_root;
};
