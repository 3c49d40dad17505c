/*
 * Turns the text of a report expression into a tree of nodes and evaluates that tree against an
 * ExpressionHost, which supplies field values, variables, aggregates and extra functions. Parser
 * is a recursive-descent reader over a one-token lookahead; precedence runs from or/xor, through
 * and, not and comparisons, to +/-, then *, /, div and mod, then signs, then operands. Evaluator
 * walks the finished tree, asking the host for anything not built in. Every error, in the
 * tokenizer, the parser or the evaluator, is thrown as Failure and caught only in parse() and
 * evaluate(), which turn it into a message and an empty result. Depth is capped both while parsing
 * and in the finished tree, so evaluating and destroying the tree cannot recurse without bound.
 */
#include "expression.h"

#include "formatting.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// The single exception type of this file; its message becomes the error out-parameter of parse()
// or evaluate().
struct Failure
{
    QString message;
};

enum class Tok { End, Number, String, Ident, Ref, Op, LParen, RParen, Comma, Dot };

struct Token
{
    // text holds the unquoted contents of a string, the spelling of an identifier, or an operator
    // in lower case; number is set only for Number tokens.
    Tok kind = Tok::End;
    QString text;
    double number = 0;
};

bool identStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool identPart(QChar c)
{
    // '#' may appear inside a name but not at its start, so a leading "#13" is read as a character
    // code instead.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#');
}

} // namespace

struct Expression::Node
{
    // value is used only by Literal; Field uses name (dataset) and field; the other kinds use
    // name; args holds one child for Unary, two for Binary and any number for Call.
    enum Kind { Literal, Field, Variable, Call, Unary, Binary } kind = Literal;
    QVariant value;
    QString name, field; // dataset and field, variable, function or operator
    std::vector<std::unique_ptr<Node>> args;
    int height = 1; // levels of nodes down to the deepest leaf
};

namespace {

using Node = Expression::Node;

// Parsing, evaluating and freeing a tree all recurse once per level: a stored template with an
// expression of thousands of nested parentheses, or of a chain of thousands of "+", would
// overflow the stack of every workstation that prints it. Templates use a handful of levels.
constexpr int MaxDepth = 256;

Failure tooDeep()
{
    return Failure{QStringLiteral("Выражение слишком сложное: более %1 уровней вложенности").arg(MaxDepth)};
}

// A node made of its arguments, refused when it would stand too high.
std::unique_ptr<Node> withArgs(std::unique_ptr<Node> n)
{
    // Height is one more than the tallest child. "a+b" gives 2, and each further "+" in a
    // left-to-right chain adds one, so a chain of 255 "+" is accepted and one of 256 is refused.
    // Leaves keep height 1 and never pass through here.
    for (const auto &a : n->args)
        n->height = std::max(n->height, a->height + 1);
    if (n->height > MaxDepth)
        throw tooDeep();
    return n;
}

class Parser
{
public:
    // Reading the first token here keeps tok always equal to the current, not yet consumed token.
    explicit Parser(const QString &text) : s(text) { next(); }

    std::unique_ptr<Node> parseAll()
    {
        // Parsing stops at the first token no rule can use; anything left is an error, e.g. "1 2"
        // leaves "2".
        auto n = orExpr();
        if (tok.kind != Tok::End)
            throw Failure{QStringLiteral("Лишний текст: ") + s.mid(tokStart)};
        return n;
    }

private:
    const QString s;
    // tokStart is where the current token begins; error messages quote the text from there.
    qsizetype pos = 0, tokStart = 0;
    Token tok;
    // Decides whether '<' opens a <reference> or is less-than; advance() sets it from the kind of
    // token just consumed.
    bool operandExpected = true;
    int nesting = 0; // the parser's own recursion: parentheses, arguments, signs

    // Counts one level of the parser's recursion for as long as it lives.
    struct Level
    {
        // The destructor also runs while a Failure unwinds, so the count stays right after an
        // error.
        explicit Level(int &n) : depth(n)
        {
            if (++depth > MaxDepth)
                throw tooDeep();
        }
        ~Level() { --depth; }
        Level(const Level &) = delete;
        Level &operator=(const Level &) = delete;
        int &depth;
    };

    void next()
    {
        while (pos < s.size() && s.at(pos).isSpace())
            ++pos;
        tokStart = pos;
        // Resetting tok makes End the result whenever the text is used up.
        tok = {};
        if (pos >= s.size())
            return;
        const QChar c = s.at(pos);
        // Digits and dots are taken greedily, so "1.2.3" fails to convert and is refused. No sign
        // is read here; signs are unary operators. A leading '.' becomes a Dot token instead.
        if (c.isDigit()) {
            qsizetype e = pos;
            while (e < s.size() && (s.at(e).isDigit() || s.at(e) == QLatin1Char('.')))
                ++e;
            if (e < s.size() && (s.at(e) == QLatin1Char('e') || s.at(e) == QLatin1Char('E'))) {
                qsizetype k = e + 1;
                if (k < s.size() && (s.at(k) == QLatin1Char('+') || s.at(k) == QLatin1Char('-')))
                    ++k;
                // The exponent is taken only when a digit follows: "1e5" is one number, while in
                // "2e" the number is "2" and "e" starts an identifier.
                if (k < s.size() && s.at(k).isDigit()) {
                    e = k;
                    while (e < s.size() && s.at(e).isDigit())
                        ++e;
                }
            }
            tok.kind = Tok::Number;
            tok.text = s.mid(pos, e - pos);
            bool ok = false;
            tok.number = tok.text.toDouble(&ok);
            if (!ok)
                throw Failure{QStringLiteral("Неверное число: ") + tok.text};
            pos = e;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString v;
            qsizetype i = pos + 1;
            for (;;) {
                if (i >= s.size())
                    throw Failure{QStringLiteral("Незакрытая строка")};
                if (s.at(i) == c) {
                    if (i + 1 < s.size() && s.at(i + 1) == c) {
                        v += c;
                        i += 2;
                        continue;
                    }
                    break;
                }
                v += s.at(i++);
            }
            tok.kind = Tok::String;
            tok.text = v;
            pos = i + 1;
        } else if (c == QLatin1Char('#') && pos + 1 < s.size() && s.at(pos + 1).isDigit()) {
            // #13 character codes, as in Pascal.
            qsizetype e = pos + 1;
            while (e < s.size() && s.at(e).isDigit())
                ++e;
            tok.kind = Tok::String;
            // The digits after '#' give the code of a single character, e.g. #13 is one character
            // with code 13.
            tok.text = QString(QChar(s.mid(pos + 1, e - pos - 1).toInt()));
            pos = e;
        } else if (identStart(c)) {
            qsizetype e = pos;
            while (e < s.size() && identPart(s.at(e)))
                ++e;
            tok.kind = Tok::Ident;
            tok.text = s.mid(pos, e - pos);
            pos = e;
            // Keywords are matched case-insensitively and stored in lower case, so "AND" and "and"
            // both satisfy isOp("and").
            const QString l = tok.text.toLower();
            if (l == QLatin1String("and") || l == QLatin1String("or") || l == QLatin1String("not")
                || l == QLatin1String("div") || l == QLatin1String("mod") || l == QLatin1String("xor")) {
                tok.kind = Tok::Op;
                tok.text = l;
            }
        } else if (c == QLatin1Char('<') && operandExpected) {
            const qsizetype e = s.indexOf(QLatin1Char('>'), pos + 1);
            if (e < 0)
                throw Failure{QStringLiteral("Нет закрывающей \">\"")};
            tok.kind = Tok::Ref;
            tok.text = s.mid(pos + 1, e - pos - 1);
            pos = e + 1;
        } else if (c == QLatin1Char('(')) {
            tok.kind = Tok::LParen;
            ++pos;
        } else if (c == QLatin1Char(')')) {
            tok.kind = Tok::RParen;
            ++pos;
        } else if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
            tok.kind = Tok::Comma;
            ++pos;
        } else if (c == QLatin1Char('.')) {
            tok.kind = Tok::Dot;
            ++pos;
        } else {
            // Two-character operators are tried first, so "<=" is not read as '<' followed by '='.
            static const QStringList two = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">=")};
            const QString pair = s.mid(pos, 2);
            tok.kind = Tok::Op;
            if (two.contains(pair)) {
                tok.text = pair;
                pos += 2;
            } else if (QStringLiteral("+-*/=<>").contains(c)) {
                tok.text = c;
                ++pos;
            } else {
                throw Failure{QStringLiteral("Непонятный знак: ") + c};
            }
        }
    }

    bool isOp(const char *op) const { return tok.kind == Tok::Op && tok.text == QLatin1String(op); }

    // Pass true after operators, commas and '(' and false after operands and ')'; this is what
    // steers the meaning of '<'.
    void advance(bool operandNext)
    {
        operandExpected = operandNext;
        next();
    }

    static std::unique_ptr<Node> binary(const QString &op, std::unique_ptr<Node> a, std::unique_ptr<Node> b)
    {
        auto n = std::make_unique<Node>();
        n->kind = Node::Binary;
        n->name = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return withArgs(std::move(n));
    }

    // Lowest precedence, and the place parentheses and call arguments re-enter, so its Level
    // counts their nesting. Operators of one level are folded left to right in a loop rather than
    // by recursion; withArgs bounds the height of such chains.
    std::unique_ptr<Node> orExpr()
    {
        const Level level(nesting);
        auto a = andExpr();
        while (isOp("or") || isOp("xor")) {
            const QString op = tok.text;
            advance(true);
            a = binary(op, std::move(a), andExpr());
        }
        return a;
    }

    std::unique_ptr<Node> andExpr()
    {
        auto a = notExpr();
        while (isOp("and")) {
            advance(true);
            a = binary(QStringLiteral("and"), std::move(a), notExpr());
        }
        return a;
    }

    // not binds looser than comparisons, so "not a = b" means not (a = b). Repeated "not"
    // recurses, so each one counts a Level.
    std::unique_ptr<Node> notExpr()
    {
        if (isOp("not")) {
            const Level level(nesting);
            advance(true);
            auto n = std::make_unique<Node>();
            n->kind = Node::Unary;
            n->name = QStringLiteral("not");
            n->args.push_back(notExpr());
            return withArgs(std::move(n));
        }
        return relation();
    }

    // Comparisons also fold left to right: "a < b < c" compares the result of a < b with c.
    std::unique_ptr<Node> relation()
    {
        auto a = additive();
        while (isOp("=") || isOp("<>") || isOp("<") || isOp(">") || isOp("<=") || isOp(">=")) {
            const QString op = tok.text;
            advance(true);
            a = binary(op, std::move(a), additive());
        }
        return a;
    }

    std::unique_ptr<Node> additive()
    {
        auto a = multiplicative();
        while (isOp("+") || isOp("-")) {
            const QString op = tok.text;
            advance(true);
            a = binary(op, std::move(a), multiplicative());
        }
        return a;
    }

    std::unique_ptr<Node> multiplicative()
    {
        auto a = unary();
        while (isOp("*") || isOp("/") || isOp("div") || isOp("mod")) {
            const QString op = tok.text;
            advance(true);
            a = binary(op, std::move(a), unary());
        }
        return a;
    }

    // Signs recurse, so "--x" is two nested Unary nodes, each counted by a Level.
    std::unique_ptr<Node> unary()
    {
        if (isOp("-") || isOp("+")) {
            const Level level(nesting);
            const QString op = tok.text;
            advance(true);
            auto n = std::make_unique<Node>();
            n->kind = Node::Unary;
            n->name = op;
            n->args.push_back(unary());
            return withArgs(std::move(n));
        }
        return primary();
    }

    std::unique_ptr<Node> primary()
    {
        auto n = std::make_unique<Node>();
        switch (tok.kind) {
        // Numbers and strings stay Literal, the default kind.
        case Tok::Number:
            n->value = tok.number;
            advance(false);
            return n;
        case Tok::String:
            n->value = tok.text;
            advance(false);
            return n;
        // A reference ending in a quoted name after '."' is a field. For Orders."Total", q is 6
        // and the field is the 5 characters from position 8, i.e. Total. q must be above 0, so a
        // dataset name is required; any other text, e.g. <Page>, is a variable name.
        case Tok::Ref: {
            const QString ref = tok.text.trimmed();
            advance(false);
            const qsizetype q = ref.indexOf(QLatin1String(".\""));
            if (q > 0 && ref.endsWith(QLatin1Char('"'))) {
                n->kind = Node::Field;
                n->name = ref.left(q).trimmed();
                n->field = ref.mid(q + 2, ref.size() - q - 3);
            } else {
                n->kind = Node::Variable;
                n->name = ref;
            }
            return n;
        }
        // Parentheses add no node of their own; the inner tree is returned as it stands.
        case Tok::LParen: {
            advance(true);
            auto inner = orExpr();
            if (tok.kind != Tok::RParen)
                throw Failure{QStringLiteral("Нет закрывающей скобки")};
            advance(false);
            return inner;
        }
        case Tok::Ident: {
            const QString name = tok.text;
            advance(false);
            // Name.Field and Name."Field" both give a field; a quoted field name has already been
            // unquoted by the tokenizer.
            if (tok.kind == Tok::Dot) {
                advance(true);
                if (tok.kind != Tok::String && tok.kind != Tok::Ident)
                    throw Failure{QStringLiteral("Ожидается имя поля после ") + name};
                n->kind = Node::Field;
                n->name = name;
                n->field = tok.text;
                advance(false);
                return n;
            }
            if (tok.kind == Tok::LParen) {
                n->kind = Node::Call;
                n->name = name;
                advance(true);
                // "f()" yields a call with no arguments.
                if (tok.kind != Tok::RParen) {
                    for (;;) {
                        n->args.push_back(orExpr());
                        if (tok.kind == Tok::Comma) {
                            advance(true);
                            continue;
                        }
                        break;
                    }
                }
                if (tok.kind != Tok::RParen)
                    throw Failure{QStringLiteral("Нет закрывающей скобки после аргументов ") + name};
                advance(false);
                return withArgs(std::move(n));
            }
            n->kind = Node::Variable;
            n->name = name;
            return n;
        }
        // Reached when an operand is still missing, e.g. after "1 +".
        case Tok::End:
            throw Failure{QStringLiteral("Выражение оборвано")};
        default:
            throw Failure{QStringLiteral("Неожиданный знак: ") + s.mid(tokStart, 1)};
        }
    }
};

using reportformat::toNumber;
using reportformat::toText;

// Any value toNumber cannot convert ends the evaluation with an error.
double num(const QVariant &v)
{
    const auto n = toNumber(v);
    if (!n)
        throw Failure{QStringLiteral("Не число: ") + toText(v)};
    return *n;
}

// A number cut to a whole one; beyond the 64-bit range there is none.
qint64 whole(const QVariant &v)
{
    // Truncates toward zero. The bounds are -2^63 and 2^63, exactly the qint64 range, so the cast
    // cannot overflow; the negated test also refuses NaN, for which both comparisons are false.
    const double d = std::trunc(num(v));
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        throw Failure{QStringLiteral("Слишком большое число для целого: ") + toText(v)};
    return qint64(d);
}

bool truth(const QVariant &v)
{
    // Booleans stand as they are and numbers are true when nonzero. Text is trimmed and compared
    // without case: empty, "0" and "False" are false and any other text is true, so " yes " is
    // true.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (reportformat::isNumber(v))
        return v.toDouble() != 0;
    const QString t = toText(v).trimmed();
    return t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || (!t.isEmpty() && t != QLatin1String("0")
                                                                          && t.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0);
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray || v.typeId() == QMetaType::QChar;
}

// Dates are compared when both sides convert. Otherwise values are compared as numbers unless both
// are text, so the strings "10" and "9" compare as text and "10" comes first. If neither rule
// applies, the text forms are compared case-sensitively.
int compare(const QVariant &a, const QVariant &b)
{
    if (reportformat::isDate(a) || reportformat::isDate(b)) {
        const auto x = reportformat::toDateTime(a), y = reportformat::toDateTime(b);
        if (x && y)
            return *x < *y ? -1 : (*x > *y ? 1 : 0);
    }
    if (!isText(a) || !isText(b)) {
        const auto x = toNumber(a), y = toNumber(b);
        if (x && y)
            return *x < *y ? -1 : (*x > *y ? 1 : 0);
    }
    return toText(a).compare(toText(b));
}

// Every numeric result of the evaluator is a double.
QVariant numberResult(double d)
{
    return d;
}

class Evaluator
{
public:
    explicit Evaluator(ExpressionHost &h) : host(h) {}

    // Recursion here follows the tree, whose height withArgs has capped at MaxDepth.
    QVariant eval(const Node &n)
    {
        switch (n.kind) {
        case Node::Literal:
            return n.value;
        case Node::Field: {
            const auto v = host.fieldValue(n.name, n.field);
            if (!v)
                throw Failure{QStringLiteral("Неизвестное поле ") + n.name + QStringLiteral(".\"") + n.field
                              + QLatin1Char('"')};
            return *v;
        }
        case Node::Variable: {
            const auto v = host.variableValue(n.name);
            if (!v)
                throw Failure{QStringLiteral("Неизвестная переменная ") + n.name};
            return *v;
        }
        case Node::Unary: {
            const QVariant a = eval(*n.args[0]);
            if (n.name == QLatin1String("not"))
                return !truth(a);
            if (n.name == QLatin1String("-"))
                return numberResult(-num(a));
            // Unary plus returns its operand converted to a number, so a non-numeric operand
            // fails.
            return numberResult(num(a));
        }
        case Node::Binary:
            return binary(n);
        case Node::Call:
            return call(n);
        }
        return {};
    }

private:
    ExpressionHost &host;

    QVariant binary(const Node &n)
    {
        const QString &op = n.name;
        // and and or evaluate their right side only when the left does not decide the result, so
        // "<x> <> 0 and 10 / <x> > 2" never divides by zero. All other operators evaluate both
        // sides first.
        if (op == QLatin1String("and"))
            return truth(eval(*n.args[0])) && truth(eval(*n.args[1]));
        if (op == QLatin1String("or"))
            return truth(eval(*n.args[0])) || truth(eval(*n.args[1]));
        const QVariant a = eval(*n.args[0]);
        const QVariant b = eval(*n.args[1]);
        if (op == QLatin1String("xor"))
            return truth(a) != truth(b);
        if (op == QLatin1String("+")) {
            // If either side is text or a date, both are joined as text instead of being added.
            if (isText(a) || isText(b) || reportformat::isDate(a) || reportformat::isDate(b))
                return toText(a) + toText(b);
            return numberResult(num(a) + num(b));
        }
        if (op == QLatin1String("-"))
            return numberResult(num(a) - num(b));
        if (op == QLatin1String("*"))
            return numberResult(num(a) * num(b));
        if (op == QLatin1String("/")) {
            const double d = num(b);
            if (d == 0)
                throw Failure{QStringLiteral("Деление на ноль")};
            return numberResult(num(a) / d);
        }
        if (op == QLatin1String("div") || op == QLatin1String("mod")) {
            // Operands are truncated to whole numbers. C++ division truncates toward zero and %
            // keeps the sign of the dividend, so -7 div 2 is -3 and -7 mod 2 is -1.
            const qint64 x = whole(a), y = whole(b);
            if (y == 0)
                throw Failure{QStringLiteral("Деление на ноль")};
            if (y == -1) // the smallest number divided by -1 is not a 64-bit number
                return numberResult(op == QLatin1String("div") ? -double(x) : 0.0);
            return numberResult(double(op == QLatin1String("div") ? x / y : x % y));
        }
        const int c = compare(a, b);
        if (op == QLatin1String("="))
            return c == 0;
        if (op == QLatin1String("<>"))
            return c != 0;
        if (op == QLatin1String("<"))
            return c < 0;
        if (op == QLatin1String(">"))
            return c > 0;
        if (op == QLatin1String("<="))
            return c <= 0;
        return c >= 0;
    }

    void arity(const Node &n, int min, int max)
    {
        if (int(n.args.size()) < min || int(n.args.size()) > max)
            throw Failure{QStringLiteral("Неверное число аргументов ") + n.name};
    }

    // Function names match without case. Aggregates and iif are handled before any argument is
    // evaluated, because their arguments are evaluated only when needed.
    QVariant call(const Node &n)
    {
        const QString f = n.name.toLower();
        static const QHash<QString, Aggregate> aggregates = {
            {QStringLiteral("sum"), Aggregate::Sum}, {QStringLiteral("min"), Aggregate::Min},
            {QStringLiteral("max"), Aggregate::Max}, {QStringLiteral("avg"), Aggregate::Avg},
            {QStringLiteral("count"), Aggregate::Count}};
        if (const auto a = aggregates.find(f); a != aggregates.end()) {
            // COUNT(Band) or SUM(expr [, Band [, flags]]); the band is a bare name.
            const Node *valueNode = nullptr;
            QString band;
            // COUNT accepts up to two arguments but reads only a bare name in first place as the
            // band; COUNT() leaves the band empty.
            if (*a == Aggregate::Count) {
                arity(n, 0, 2);
                if (!n.args.empty() && n.args[0]->kind == Node::Variable)
                    band = n.args[0]->name;
            } else {
                // A third argument is accepted but not read here.
                arity(n, 1, 3);
                valueNode = n.args[0].get();
                if (n.args.size() > 1) {
                    if (n.args[1]->kind != Node::Variable)
                        throw Failure{QStringLiteral("Второй аргумент ") + n.name + QStringLiteral(" - имя бэнда")};
                    band = n.args[1]->name;
                }
            }
            QString error;
            // The host calls this once for every value it aggregates; COUNT counts 1 each time. A
            // Failure is handed back through err instead of being thrown through the host's code.
            const auto r = host.aggregate(*a, band, [&](QString *err) -> std::optional<QVariant> {
                if (!valueNode)
                    return QVariant(1);
                try {
                    return eval(*valueNode);
                } catch (const Failure &e) {
                    *err = e.message;
                    return std::nullopt;
                }
            }, &error);
            // A failure with no message from the host is reported as an unknown band.
            if (!r)
                throw Failure{error.isEmpty() ? QStringLiteral("Неизвестный бэнд ") + band : error};
            return *r;
        }
        if (f == QLatin1String("iif")) {
            arity(n, 3, 3);
            // Only the chosen branch is evaluated.
            return truth(eval(*n.args[0])) ? eval(*n.args[1]) : eval(*n.args[2]);
        }
        // From here every argument is evaluated before arity is checked, so an error in an
        // argument is reported before a wrong count.
        QVariantList args;
        for (const auto &a : n.args)
            args.append(eval(*a));
        auto text = [&](int i) { return toText(args.value(i)); };
        if (f == QLatin1String("formatfloat")) {
            arity(n, 2, 2);
            return reportformat::formatFloat(text(0), num(args[1]));
        }
        if (f == QLatin1String("format")) {
            arity(n, 2, 2);
            const auto r = reportformat::format(text(0), args[1]);
            if (!r)
                throw Failure{QStringLiteral("Формат не подходит к значению: ") + text(0)};
            return *r;
        }
        if (f == QLatin1String("formatdatetime")) {
            arity(n, 2, 2);
            const auto dt = reportformat::toDateTime(args[1]);
            if (!dt)
                throw Failure{QStringLiteral("Не дата: ") + text(1)};
            return reportformat::formatDateTime(text(0), *dt);
        }
        if (f == QLatin1String("copy")) {
            arity(n, 2, 3);
            const QString s = text(0);
            // Positions and counts beyond the text are the text's ends (and a number far beyond
            // is no size at all).
            const auto within = [&](double d) { return d > 0 ? qsizetype(std::min(d, double(s.size()) + 1)) : 0; };
            const qsizetype from = qMax<qsizetype>(1, within(num(args[1])));
            const qsizetype count = args.size() > 2 ? within(num(args[2])) : s.size();
            return s.mid(from - 1, count);
        }
        if (f == QLatin1String("length")) {
            arity(n, 1, 1);
            return double(text(0).size());
        }
        if (f == QLatin1String("uppercase") || f == QLatin1String("ansiuppercase")) {
            arity(n, 1, 1);
            return text(0).toUpper();
        }
        if (f == QLatin1String("lowercase") || f == QLatin1String("ansilowercase")) {
            arity(n, 1, 1);
            return text(0).toLower();
        }
        if (f == QLatin1String("trim")) {
            arity(n, 1, 1);
            return text(0).trimmed();
        }
        if (f == QLatin1String("pos")) {
            arity(n, 2, 2);
            // 1-based; "not found" gives -1 + 1 = 0. Pos('l', 'Hello') is 3.
            return double(text(1).indexOf(text(0)) + 1);
        }
        if (f == QLatin1String("inttostr")) {
            arity(n, 1, 1);
            // The value is truncated first, so 3.7 gives "3".
            return QString::number(whole(args[0]));
        }
        if (f == QLatin1String("floattostr")) {
            arity(n, 1, 1);
            return toText(num(args[0]));
        }
        if (f == QLatin1String("strtoint") || f == QLatin1String("strtofloat")) {
            arity(n, 1, 1);
            // StrToInt truncates like IntToStr but returns the result as a double.
            return f == QLatin1String("strtoint") ? double(whole(args[0])) : num(args[0]);
        }
        if (f == QLatin1String("datetostr")) {
            arity(n, 1, 1);
            const auto dt = reportformat::toDateTime(args[0]);
            if (!dt)
                throw Failure{QStringLiteral("Не дата: ") + text(0)};
            return dt->date().toString(QStringLiteral("dd.MM.yyyy"));
        }
        if (f == QLatin1String("round")) {
            arity(n, 1, 1);
            // nearbyint follows the current rounding mode, which by default rounds ties to even:
            // 2.5 becomes 2 and 3.5 becomes 4.
            return std::nearbyint(num(args[0])); // halves to even, as Pascal's Round
        }
        if (f == QLatin1String("abs")) {
            arity(n, 1, 1);
            return std::fabs(num(args[0]));
        }
        if (f == QLatin1String("int") || f == QLatin1String("trunc")) {
            arity(n, 1, 1);
            return std::trunc(num(args[0]));
        }
        if (f == QLatin1String("frac")) {
            arity(n, 1, 1);
            const double d = num(args[0]);
            // The sign is kept: -2.75 gives -0.75.
            return d - std::trunc(d);
        }
        // Date and Now are built in only without arguments; given any, they go to the host.
        if (f == QLatin1String("date") && args.isEmpty())
            return QDate::currentDate();
        if (f == QLatin1String("now") && args.isEmpty())
            return QDateTime::currentDateTime();
        // The host receives the name in its original case and the already evaluated arguments.
        if (const auto r = host.callFunction(n.name, args))
            return *r;
        throw Failure{QStringLiteral("Неизвестная функция ") + n.name};
    }
};

} // namespace

Expression::Expression() = default;
Expression::~Expression() = default;

// Only a Failure is turned into nullptr and a message; the result is const, so it can be shared
// and evaluated repeatedly.
std::shared_ptr<const Expression> Expression::parse(const QString &text, QString *error)
{
    try {
        Parser p(text);
        std::shared_ptr<Expression> e(new Expression);
        e->m_root = p.parseAll();
        return e;
    } catch (const Failure &f) {
        if (error)
            *error = f.message;
        return nullptr;
    }
}

// The Evaluator keeps no state besides the host, so one parsed expression can be evaluated any
// number of times against different hosts.
std::optional<QVariant> Expression::evaluate(ExpressionHost &host, QString *error) const
{
    try {
        Evaluator e(host);
        return e.eval(*m_root);
    } catch (const Failure &f) {
        if (error)
            *error = f.message;
        return std::nullopt;
    }
}
