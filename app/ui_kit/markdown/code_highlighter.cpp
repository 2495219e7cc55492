/*
 * Turns source text into class-labelled runs by scanning forward once, without a grammar. The
 * language name is normalised and looked up in a rule table built on first use, and the family of
 * the entry picks the plain, diff, markup or rule-driven path. The scanners move an index through
 * the text and pass what they cover to a RunList, so the joined runs give back the input. An
 * unclosed block comment or tag runs to the end of the text, so incomplete code still gets a
 * result.
 */
#include "app/ui_kit/markdown/code_highlighter.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace corvana {
namespace {

// Selects the scanner in parse(); only `generic` reads the word lists, markers and flags of
// LanguageRules.
enum class Family { plain, generic, diff, markup };

// What GenericTokenizer knows about one language. A member left at its default switches its
// feature off: an empty set matches no word, and startsHere() rejects an empty marker.
struct LanguageRules
{
    Family family = Family::generic;
    QSet<QString> keywords;
    QSet<QString> literals;
    QSet<QString> builtIns;
    QSet<QString> types;
    // A word listed here must be in `keywords` too, because identifier() expects a title only
    // after a word it has classed as a keyword.
    QSet<QString> titleAfter; // the identifier after one of these names a function or type
    QStringList lineComments;
    QString blockOpen;
    QString blockClose;
    // Each character here opens a string that the same character closes.
    QString quotes;
    bool hashMeta = false;         // preprocessor lines
    bool decorators = false;       // @name
    bool dollarVariables = false;  // $name, ${name}
    bool templateSubst = false;    // `...${expr}...`
    bool tripleQuotes = false;     // """...""" spans lines
    bool keyedStrings = false;     // "key": is an attribute, not a string
    bool bareKeys = false;         // key: at the start of a line
    // Words are lowercased before lookup, so the word lists of such a language must be in lower
    // case.
    bool caseInsensitive = false;
};

// Splits a space-separated list into a set. A list spread over several literals needs a space at
// each join: "from" directly followed by "global" would become the single word "fromglobal".
QSet<QString> words(const char *list)
{
    QSet<QString> out;
    const auto parts = QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const auto &p : parts)
        out.insert(p);
    return out;
}

// The keys are the canonical lower-case names that canonicalName() must produce; an alias that
// leads to a name not inserted here would count as an unknown language.
QHash<QString, LanguageRules> buildLanguages()
{
    QHash<QString, LanguageRules> langs;
    const auto slash = QStringList{QStringLiteral("//")};
    // "//" to the line end and "/* … */" blocks, shared by the C family.
    const auto cStyleComments = [&slash](LanguageRules &rules) {
        rules.lineComments = slash;
        rules.blockOpen = QStringLiteral("/*");
        rules.blockClose = QStringLiteral("*/");
    };
    const auto hash = QStringList{QStringLiteral("#")};

    LanguageRules plain;
    plain.family = Family::plain;
    langs.insert(QStringLiteral("plaintext"), plain);

    LanguageRules py;
    py.keywords = words("and as assert async await break class continue def del elif else except finally for from "
                        "global if import in is lambda nonlocal not or pass raise return try while with yield match case");
    py.literals = words("True False None");
    py.builtIns = words("print len range dict list set tuple str int float bool open super isinstance enumerate zip "
                        "map filter sorted min max sum any all abs type self");
    py.titleAfter = words("def class");
    py.lineComments = hash;
    py.quotes = QStringLiteral("\"'");
    py.decorators = true;
    py.tripleQuotes = true;
    langs.insert(QStringLiteral("python"), py);

    LanguageRules js;
    js.keywords = words("async await break case catch class const continue debugger default delete do else export "
                        "extends finally for from function if import in instanceof let new of return static super "
                        "switch this throw try typeof var void while with yield");
    js.literals = words("true false null undefined NaN Infinity");
    js.builtIns = words("console window document Math JSON Promise Object Array String Number Boolean Date Error "
                        "Map Set RegExp Symbol require module fetch setTimeout");
    js.titleAfter = words("function class");
    cStyleComments(js);
    js.quotes = QStringLiteral("\"'`");
    js.templateSubst = true;
    langs.insert(QStringLiteral("javascript"), js);

    // A copy, so comments, quotes and template substitution carry over from JavaScript. It has to
    // be taken after `js` is complete, since later changes to `js` would not reach it.
    LanguageRules ts = js;
    ts.keywords.unite(words("interface type enum implements namespace declare abstract private protected public "
                            "readonly keyof as is"));
    ts.types = words("string number boolean any unknown never void object");
    ts.titleAfter.unite(words("interface enum type"));
    langs.insert(QStringLiteral("typescript"), ts);

    LanguageRules c;
    c.keywords = words("auto break case const continue default do else enum extern for goto if inline register "
                       "return sizeof static struct switch typedef union volatile while");
    c.types = words("char short int long float double void signed unsigned bool size_t int8_t int16_t int32_t "
                    "int64_t uint8_t uint16_t uint32_t uint64_t");
    c.literals = words("NULL true false");
    c.builtIns = words("printf malloc free memcpy strlen");
    c.titleAfter = words("struct enum union");
    cStyleComments(c);
    c.quotes = QStringLiteral("\"'");
    c.hashMeta = true;
    langs.insert(QStringLiteral("c"), c);

    // Starts from the finished C rules in the same way; unite() adds to the copied sets, where an
    // assignment would drop the C words.
    LanguageRules cpp = c;
    cpp.keywords.unite(words("class namespace template typename public private protected virtual override final "
                             "new delete try catch throw using operator this constexpr noexcept explicit friend "
                             "mutable co_await co_return co_yield concept requires static_cast dynamic_cast "
                             "reinterpret_cast const_cast"));
    cpp.literals.unite(words("nullptr"));
    cpp.builtIns.unite(words("std string vector map unique_ptr shared_ptr optional cout endl"));
    cpp.titleAfter.unite(words("class namespace"));
    langs.insert(QStringLiteral("cpp"), cpp);

    LanguageRules java;
    java.keywords = words("abstract assert break case catch class continue default do else enum extends final "
                          "finally for if implements import instanceof interface native new package private "
                          "protected public return static super switch synchronized this throw throws try "
                          "volatile while var record");
    java.types = words("boolean byte char short int long float double void String");
    java.literals = words("true false null");
    java.builtIns = words("System Math List Map ArrayList HashMap Optional");
    java.titleAfter = words("class interface enum record");
    cStyleComments(java);
    java.quotes = QStringLiteral("\"'");
    java.decorators = true;
    langs.insert(QStringLiteral("java"), java);

    LanguageRules go;
    go.keywords = words("break case chan const continue default defer else fallthrough for func go goto if import "
                        "interface map package range return select struct switch type var");
    go.types = words("bool byte complex64 complex128 error float32 float64 int int8 int16 int32 int64 rune string "
                     "uint uint8 uint16 uint32 uint64 uintptr any");
    go.literals = words("true false nil iota");
    go.builtIns = words("append cap close copy delete len make new panic print println recover fmt");
    go.titleAfter = words("func type");
    cStyleComments(go);
    // quoted() lets a backtick string span lines and ignores backslashes in it, which fits Go's
    // raw strings; with templateSubst off, "${" in one stays plain string text.
    go.quotes = QStringLiteral("\"'`");
    langs.insert(QStringLiteral("go"), go);

    LanguageRules rust;
    rust.keywords = words("as async await break const continue crate dyn else enum extern fn for if impl in let "
                          "loop match mod move mut pub ref return self Self static struct super trait type unsafe "
                          "use where while");
    rust.types = words("i8 i16 i32 i64 i128 isize u8 u16 u32 u64 u128 usize f32 f64 bool char str String Vec "
                       "Option Result Box");
    rust.literals = words("true false None Some Ok Err");
    rust.builtIns = words("println print format vec panic assert assert_eq");
    rust.titleAfter = words("fn struct enum trait impl mod");
    cStyleComments(rust);
    // The single quote is left out because Rust lifetimes use it unpaired: in `&'a str` it would
    // open a string that runs on to the line end.
    rust.quotes = QStringLiteral("\"");
    langs.insert(QStringLiteral("rust"), rust);

    LanguageRules bash;
    bash.keywords = words("if then else elif fi case esac for while until do done in function select return "
                          "exit local export readonly declare");
    bash.builtIns = words("echo cd ls cat grep sed awk pwd read printf source alias set unset test curl mkdir rm "
                          "cp mv chmod sudo git npm pip");
    bash.literals = words("true false");
    bash.lineComments = hash;
    bash.quotes = QStringLiteral("\"'");
    bash.dollarVariables = true;
    langs.insert(QStringLiteral("bash"), bash);

    LanguageRules sql;
    sql.keywords = words("select from where and or not insert into values update set delete create table alter "
                         "drop index view join left right inner outer full on group by order having limit offset "
                         "as distinct union all case when then else end exists in is like between primary key "
                         "foreign references default asc desc with returning");
    sql.types = words("int integer bigint smallint text varchar char real double float numeric decimal boolean "
                      "date datetime timestamp blob");
    sql.literals = words("null true false");
    sql.builtIns = words("count sum avg min max coalesce ifnull length lower upper substr now date strftime");
    sql.lineComments = QStringList{QStringLiteral("--")};
    sql.blockOpen = QStringLiteral("/*");
    sql.blockClose = QStringLiteral("*/");
    sql.quotes = QStringLiteral("'\"");
    sql.caseInsensitive = true;
    langs.insert(QStringLiteral("sql"), sql);

    LanguageRules json;
    json.literals = words("true false null");
    json.quotes = QStringLiteral("\"");
    json.keyedStrings = true;
    langs.insert(QStringLiteral("json"), json);

    LanguageRules yaml;
    yaml.literals = words("true false null yes no on off");
    yaml.lineComments = hash;
    yaml.quotes = QStringLiteral("\"'");
    // Together these two flags cover both spellings of a key, `name: x` and `"name": x`.
    yaml.bareKeys = true;
    yaml.keyedStrings = true;
    langs.insert(QStringLiteral("yaml"), yaml);

    LanguageRules diff;
    diff.family = Family::diff;
    langs.insert(QStringLiteral("diff"), diff);

    LanguageRules markup;
    markup.family = Family::markup;
    langs.insert(QStringLiteral("xml"), markup);
    return langs;
}

// Built on the first call and kept until the program ends, so references to its entries stay valid
// while a tokenizer uses them.
const QHash<QString, LanguageRules> &languages()
{
    static const QHash<QString, LanguageRules> langs = buildLanguages();
    return langs;
}

// Trims and lowercases the name, then follows at most one alias: " TSX " becomes "tsx" and then
// "typescript". A name without an alias, known or not, comes back in lower case, and the lookup in
// languages() decides whether it exists.
QString canonicalName(const QString &language)
{
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("text"), QStringLiteral("plaintext")},  {QStringLiteral("txt"), QStringLiteral("plaintext")},
        {QStringLiteral("plain"), QStringLiteral("plaintext")}, {QStringLiteral("py"), QStringLiteral("python")},
        {QStringLiteral("js"), QStringLiteral("javascript")},   {QStringLiteral("jsx"), QStringLiteral("javascript")},
        {QStringLiteral("mjs"), QStringLiteral("javascript")},  {QStringLiteral("ts"), QStringLiteral("typescript")},
        {QStringLiteral("tsx"), QStringLiteral("typescript")},  {QStringLiteral("h"), QStringLiteral("c")},
        {QStringLiteral("c++"), QStringLiteral("cpp")},         {QStringLiteral("cc"), QStringLiteral("cpp")},
        {QStringLiteral("hpp"), QStringLiteral("cpp")},         {QStringLiteral("golang"), QStringLiteral("go")},
        {QStringLiteral("rs"), QStringLiteral("rust")},         {QStringLiteral("sh"), QStringLiteral("bash")},
        {QStringLiteral("shell"), QStringLiteral("bash")},      {QStringLiteral("zsh"), QStringLiteral("bash")},
        {QStringLiteral("yml"), QStringLiteral("yaml")},        {QStringLiteral("patch"), QStringLiteral("diff")},
        {QStringLiteral("html"), QStringLiteral("xml")},        {QStringLiteral("svg"), QStringLiteral("xml")},
    };
    const QString lower = language.trimmed().toLower();
    return aliases.value(lower, lower);
}

// Collects runs, merging neighbours of the same class so the renderer emits few spans.
class RunList
{
public:
    // Skips empty text so that it can't separate two runs of one class. In C, `a + b` arrives as
    // five unclassed pieces and leaves as one run.
    void add(const QString &text, const QString &cls)
    {
        if (text.isEmpty())
            return;
        if (!m_runs.isEmpty() && m_runs.last().className == cls)
            m_runs.last().text += text;
        else
            m_runs.append(HighlightRun{text, cls});
    }
    // Moves the list out, so it is called once, when scanning is done.
    [[nodiscard]] QList<HighlightRun> take() { return std::move(m_runs); }

private:
    QList<HighlightRun> m_runs;
};

// QChar's letter test is not limited to ASCII, so a word such as `größe` stays in one piece.
bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Gives the offset of the newline itself, or the text size on the last line, so a run that ends
// here leaves the newline out.
qsizetype lineEnd(const QString &s, qsizetype from)
{
    const auto nl = s.indexOf(QLatin1Char('\n'), from);
    return nl < 0 ? s.size() : nl;
}

// Indentation still counts as the line start: only spaces and tabs may lie between the previous
// newline, or the start of the text, and `i`.
bool atLineStart(const QString &s, qsizetype i)
{
    for (qsizetype k = i - 1; k >= 0; --k) {
        if (s[k] == QLatin1Char('\n'))
            return true;
        if (s[k] != QLatin1Char(' ') && s[k] != QLatin1Char('\t'))
            return false;
    }
    return true;
}

// Keeps m_i at the first character not yet emitted. A step either pushes text and so moves m_i, or
// returns false and leaves it where it was. One object serves one run().
class GenericTokenizer
{
public:
    GenericTokenizer(const QString &code, const LanguageRules &rules) : m_s(code), m_r(rules) {}

    QList<HighlightRun> run()
    {
        while (m_i < m_s.size()) {
            // Taking one character when no rule matches guarantees progress. The halves of a
            // surrogate pair pass here one by one, but RunList joins them again, as both are
            // unclassed.
            if (!step())
                plain(1);
        }
        return m_out.take();
    }

private:
    // Emits and advances by the same length, which keeps the output free of gaps and repeats. The
    // length must not reach past the end of the text, or m_i would overrun it.
    void push(qsizetype len, const QString &cls)
    {
        m_out.add(m_s.mid(m_i, len), cls);
        m_i += len;
    }
    void plain(qsizetype len) { push(len, QString()); }
    // The empty check matters because any text starts with an empty string: JSON, which has no
    // block comments, would otherwise match one at each position.
    [[nodiscard]] bool startsHere(const QString &token) const
    {
        return !token.isEmpty() && QStringView(m_s).mid(m_i).startsWith(token);
    }

    // The order of the tests is part of the rules. Comments come before quotes, so an apostrophe
    // in a comment opens no string; a string is consumed whole, so `//` in a URL inside it never
    // reaches the comment test.
    bool step()
    {
        const QChar c = m_s[m_i];
        if (m_r.hashMeta && c == QLatin1Char('#') && atLineStart(m_s, m_i)) {
            push(lineEnd(m_s, m_i) - m_i, QStringLiteral("meta"));
            return true;
        }
        if (startsHere(m_r.blockOpen)) {
            const auto close = m_s.indexOf(m_r.blockClose, m_i + m_r.blockOpen.size());
            const auto end = close < 0 ? m_s.size() : close + m_r.blockClose.size();
            push(end - m_i, QStringLiteral("comment"));
            return true;
        }
        for (const auto &marker : m_r.lineComments) {
            // '#' inside a word (`$#`, `a#b`) is not a comment in shell
            if (startsHere(marker)
                && (marker != QLatin1String("#") || m_i == 0 || m_s[m_i - 1].isSpace())) {
                push(lineEnd(m_s, m_i) - m_i, QStringLiteral("comment"));
                return true;
            }
        }
        if (m_r.quotes.contains(c))
            return quoted(c);
        if (c.isDigit() || (c == QLatin1Char('.') && m_i + 1 < m_s.size() && m_s[m_i + 1].isDigit())) {
            // A digit that directly follows a word character is not a new number. In shell,
            // variable() takes `$1` out of `$12`, and the `2` that remains is plain text.
            if (m_i > 0 && isIdentPart(m_s[m_i - 1]))
                return false;
            number();
            return true;
        }
        // Requires a letter or underscore after the `@`, so Python's `a @ b` keeps it as an
        // operator. Dots belong to the name: `@app.route("/x")` gives the run `@app.route`.
        if (m_r.decorators && c == QLatin1Char('@') && m_i + 1 < m_s.size() && isIdentStart(m_s[m_i + 1])) {
            auto end = m_i + 1;
            while (end < m_s.size() && (isIdentPart(m_s[end]) || m_s[end] == QLatin1Char('.')))
                ++end;
            push(end - m_i, QStringLiteral("meta"));
            return true;
        }
        // The bounds check is needed here because variable() reads the character after the `$`
        // without testing for it.
        if (m_r.dollarVariables && c == QLatin1Char('$') && m_i + 1 < m_s.size())
            return variable();
        if (isIdentStart(c) || (m_r.templateSubst && c == QLatin1Char('$'))) {
            identifier();
            return true;
        }
        // Punctuation cancels a pending title while blanks keep it. In `class Foo` the name is
        // still expected after the space; in Go's `func (r T) Name()` the parenthesis cancels it,
        // so `r` is not marked as the function name.
        if (!c.isSpace())
            m_expectTitle = false;
        return false;
    }

    // Consumes a string from its opening quote and always returns true. A string that may not span
    // lines stops before the newline, so a missing quote colours no more than its own line, unless
    // a backslash precedes the newline.
    bool quoted(QChar quote)
    {
        const QString triple(3, quote);
        const bool isTriple = m_r.tripleQuotes && startsHere(triple);
        const bool multiLine = isTriple || quote == QLatin1Char('`');
        const bool subst = m_r.templateSubst && quote == QLatin1Char('`');
        auto j = m_i + (isTriple ? 3 : 1);
        const auto start = m_i;
        while (j < m_s.size()) {
            const QChar d = m_s[j];
            // Skips the escaped character as well, so the inner quote of `"a\"b"` doesn't end the
            // string.
            if (d == QLatin1Char('\\') && quote != QLatin1Char('`')) {
                j += 2;
                continue;
            }
            if (d == QLatin1Char('\n') && !multiLine)
                break;
            // Emits the string so far, then the substitution up to the first `}`, and restarts the
            // string behind it by moving m_i and j together. The template `a${b}c` gives a string,
            // a subst and a string run, the outer two holding the backticks.
            if (subst && d == QLatin1Char('$') && j + 1 < m_s.size() && m_s[j + 1] == QLatin1Char('{')) {
                m_out.add(m_s.mid(m_i, j - m_i), QStringLiteral("string"));
                const auto close = m_s.indexOf(QLatin1Char('}'), j);
                const auto end = close < 0 ? m_s.size() : close + 1;
                m_out.add(m_s.mid(j, end - j), QStringLiteral("subst"));
                m_i = j = end;
                continue;
            }
            // Inside a triple-quoted string only three quotes in a row close it, so a single one
            // is ordinary text.
            if (isTriple ? QStringView(m_s).mid(j).startsWith(triple) : d == quote) {
                j += isTriple ? 3 : 1;
                break;
            }
            ++j;
        }
        // A backslash as the last character of the text makes the step of two overshoot the end by
        // one.
        j = std::min(j, m_s.size());
        QString cls = QStringLiteral("string");
        if (m_r.keyedStrings) {
            // Looks past blanks for a colon without consuming them: in `"port": "80"` the first
            // string becomes an attr and the second stays a string.
            auto k = j;
            while (k < m_s.size() && (m_s[k] == QLatin1Char(' ') || m_s[k] == QLatin1Char('\t')))
                ++k;
            if (k < m_s.size() && m_s[k] == QLatin1Char(':') && m_i == start)
                cls = QStringLiteral("attr");
        }
        push(j - m_i, cls);
        m_expectTitle = false;
        return true;
    }

    // Takes letters, dots and underscores along with the digits, so `0xFF`, `1_000` and `2.5f` are
    // one run each. A sign is included only after an exponent: `1e-5` stays whole, while `1-5`
    // splits at the minus. In hex, `e` is a digit, so `0xE+1` ends before the plus.
    void number()
    {
        auto j = m_i;
        const auto isNumChar = [](QChar d) {
            return d.isLetterOrNumber() || d == QLatin1Char('.') || d == QLatin1Char('_');
        };
        while (j < m_s.size()) {
            const QChar d = m_s[j];
            const bool exponentSign = (d == QLatin1Char('+') || d == QLatin1Char('-')) && j > m_i
                && (m_s[j - 1] == QLatin1Char('e') || m_s[j - 1] == QLatin1Char('E'))
                && !m_s.mid(m_i, 2).startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
            if (!isNumChar(d) && !exponentSign)
                break;
            ++j;
        }
        push(j - m_i, QStringLiteral("number"));
    }

    // Accepts `${...}`, `$name` and one-character forms such as `$1` or `$?`. For anything else it
    // returns false with nothing consumed: in `$(ls)` the `$` becomes plain text and `ls` is then
    // classed as usual.
    bool variable()
    {
        auto j = m_i + 1;
        if (m_s[j] == QLatin1Char('{')) {
            const auto close = m_s.indexOf(QLatin1Char('}'), j);
            j = close < 0 ? m_s.size() : close + 1;
        } else if (isIdentStart(m_s[j])) {
            while (j < m_s.size() && isIdentPart(m_s[j]))
                ++j;
        } else if (m_s[j].isDigit() || QStringLiteral("@#?$!*-").contains(m_s[j])) {
            ++j;
        } else {
            return false;
        }
        push(j - m_i, QStringLiteral("variable"));
        return true;
    }

    // Classes a whole word by the first test that matches. A pending title wins over the word
    // lists, so in `def print` the second word is a title, not a built-in. Key comes before
    // literal, so YAML's `on:` at a line start is an attr although `on` is a literal.
    void identifier()
    {
        auto j = m_i + 1;
        while (j < m_s.size() && (isIdentPart(m_s[j]) || (m_r.templateSubst && m_s[j] == QLatin1Char('$'))))
            ++j;
        const QString word = m_s.mid(m_i, j - m_i);
        // Only the lookup uses the folded form; the pushed text is cut from the source, so
        // `SELECT` keeps its capitals.
        const QString key = m_r.caseInsensitive ? word.toLower() : word;
        QString cls;
        if (m_expectTitle)
            cls = QStringLiteral("title");
        else if (m_r.bareKeys && atLineStart(m_s, m_i) && followedByColon(j))
            cls = QStringLiteral("attr");
        else if (m_r.keywords.contains(key))
            cls = QStringLiteral("keyword");
        else if (m_r.literals.contains(key))
            cls = QStringLiteral("literal");
        else if (m_r.types.contains(key))
            cls = QStringLiteral("type");
        else if (m_r.builtIns.contains(key))
            cls = QStringLiteral("built_in");
        // Recomputed for each word, so the expectation covers just the next one, and a word
        // already classed as a title can't start another.
        m_expectTitle = m_r.titleAfter.contains(key) && cls == QLatin1String("keyword");
        push(j - m_i, cls);
    }

    // Goes on over hyphens because identifier() stops at them: for `max-size: 3` it is called at
    // the hyphen and still finds the colon. A blank before the colon makes it fail.
    [[nodiscard]] bool followedByColon(qsizetype j) const
    {
        while (j < m_s.size() && (isIdentPart(m_s[j]) || m_s[j] == QLatin1Char('-')))
            ++j;
        return j < m_s.size() && m_s[j] == QLatin1Char(':');
    }

    // Both references must outlive the tokenizer. In parse() it is a temporary, the code belongs
    // to the caller and the rules to the static table.
    const QString &m_s;
    const LanguageRules &m_r;
    qsizetype m_i = 0;
    bool m_expectTitle = false;
    RunList m_out;
};

// Classes whole lines by how they begin. Newlines go out unclassed, which also keeps neighbours
// apart: "+a\n+b" gives an addition, a newline and another addition.
QList<HighlightRun> tokenizeDiff(const QString &code)
{
    RunList out;
    qsizetype i = 0;
    while (i < code.size()) {
        const auto end = lineEnd(code, i);
        const auto line = QStringView(code).mid(i, end - i);
        QString cls;
        // The headers must be tested first, since `+++` and `---` also match the one-character
        // tests for added and deleted lines.
        if (line.startsWith(QLatin1String("+++")) || line.startsWith(QLatin1String("---"))
            || line.startsWith(QLatin1String("@@")) || line.startsWith(QLatin1String("diff ")))
            cls = QStringLiteral("meta");
        else if (line.startsWith(QLatin1Char('+')))
            cls = QStringLiteral("addition");
        else if (line.startsWith(QLatin1Char('-')))
            cls = QStringLiteral("deletion");
        out.add(line.toString(), cls);
        // No newline is added after a last line that has none, so the runs still join to the
        // input.
        if (end < code.size())
            out.add(QStringLiteral("\n"), QString());
        i = end + 1;
    }
    return out.take();
}

// Alternates between unclassed text up to the next `<` and the tag that starts there. For `<a
// href="x">` the runs are `<a` name, a space, `href` attr, `=`, `"x"` string and `>` name.
QList<HighlightRun> tokenizeMarkup(const QString &code)
{
    RunList out;
    qsizetype i = 0;
    while (i < code.size()) {
        const auto lt = code.indexOf(QLatin1Char('<'), i);
        if (lt < 0) {
            out.add(code.mid(i), QString());
            break;
        }
        out.add(code.mid(i, lt - i), QString());
        const auto view = QStringView(code).mid(lt);
        // Has to come before the `<!` test, which would match as well and end the comment at the
        // first `>` inside it.
        if (view.startsWith(QLatin1String("<!--"))) {
            const auto close = code.indexOf(QLatin1String("-->"), lt + 4);
            const auto end = close < 0 ? code.size() : close + 3;
            out.add(code.mid(lt, end - lt), QStringLiteral("comment"));
            i = end;
            continue;
        }
        const auto gt = code.indexOf(QLatin1Char('>'), lt);
        const auto end = gt < 0 ? code.size() : gt + 1;
        if (view.startsWith(QLatin1String("<!")) || view.startsWith(QLatin1String("<?"))) {
            out.add(code.mid(lt, end - lt), view.startsWith(QLatin1String("<!")) ? QStringLiteral("doctype") : QStringLiteral("meta"));
            i = end;
            continue;
        }
        // tag name, then attribute names and quoted values
        auto j = lt + 1;
        // The name run includes the opening bracket and a slash next to it, so `</div` is one
        // piece, and the closing bracket then merges into it.
        while (j < end && !code[j].isSpace() && code[j] != QLatin1Char('>'))
            ++j;
        out.add(code.mid(lt, j - lt), QStringLiteral("name"));
        while (j < end) {
            const QChar c = code[j];
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                const auto close = code.indexOf(c, j + 1);
                // A closing quote missing or found only beyond this tag is cut off at `end`;
                // otherwise j would pass the point where the next round resumes and text would be
                // emitted twice.
                const auto stop = close < 0 || close >= end ? end : close + 1;
                out.add(code.mid(j, stop - j), QStringLiteral("string"));
                j = stop;
            } else if (isIdentStart(c)) {
                auto k = j;
                // Hyphens and colons keep names such as `data-id` and `xlink:href` whole. The
                // first character always qualifies, so j moves on.
                while (k < end && (isIdentPart(code[k]) || code[k] == QLatin1Char('-') || code[k] == QLatin1Char(':')))
                    ++k;
                out.add(code.mid(j, k - j), QStringLiteral("attr"));
                j = k;
            } else {
                out.add(QString(c), c == QLatin1Char('>') || c == QLatin1Char('/') ? QStringLiteral("name") : QString());
                ++j;
            }
        }
        i = end;
    }
    return out.take();
}

} // namespace

// Uses the same lookup as parse(), so it is true exactly when parse() returns a result.
bool CodeHighlighter::knowsLanguage(const QString &language)
{
    return languages().contains(canonicalName(language));
}

std::optional<QList<HighlightRun>> CodeHighlighter::parse(const QString &code, const QString &language)
{
    const auto it = languages().constFind(canonicalName(language));
    if (it == languages().constEnd())
        return std::nullopt;
    switch (it->family) {
    case Family::plain:
        // Empty code gives an empty list, as the other scanners do; that is a result, unlike the
        // nullopt of an unknown language.
        return code.isEmpty() ? QList<HighlightRun>{} : QList<HighlightRun>{HighlightRun{code, QString()}};
    case Family::diff:
        return tokenizeDiff(code);
    case Family::markup:
        return tokenizeMarkup(code);
    case Family::generic:
        break;
    }
    return GenericTokenizer(code, *it).run();
}

} // namespace corvana
