/*
 * Checks a finished answer against the tool results of its run, first by fixed rules and then, if
 * these find nothing, by a reviewing model. Critic::review() calls factCheck(), which looks for
 * claims without a tool behind them, then compares counts and sales stages with the facts that
 * ToolFactLedger::sync() reads through FactReader. A finding ends the review without a model call;
 * otherwise the reply text is turned into a verdict. A failed call or an empty reply gives a
 * skipped verdict. A ledger kept between reviews spares unchanged steps a second reading.
 */
#include "app/agent/engine/loop/critic.h"

#include "app/agent/engine/engine_text.h"
#include "app/agent/engine/loop/answer_guards.h"
#include "app/agent/engine/routing/intent_table.h"
#include "app/agent/engine/working_memory.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/core/ecma_regex.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace corvana {

namespace {

// The critic's own save words; the answer guards keep a longer pattern.
const EcmaRegex &criticWriteClaimWords()
{
    static const EcmaRegex pattern(u"已记住|已保存|已记录|已创建|已写入|已添加|已为您?记");
    return pattern;
}

bool hasError(const WorkingMemoryStep &step)
{
    return step.error.has_value();
}

// --- facts of the tool results ---

using Fact = ToolFactLedger::Figure;

// The recorded stage of each name, in the order the names first appeared.
using StageRecords = std::vector<std::pair<QString, QString>>;

struct Facts
{
    std::vector<Fact> numbers; // counts and list sizes together
    StageRecords stages;
};

void recordStage(StageRecords &stages, const QString &name, const QString &stage)
{
    // A later stage replaces the earlier one but keeps its place, so stageIssues() compares with
    // the newest record: 报价 and then 谈判 for one name leave a single entry, 谈判.
    for (auto &[known, recorded] : stages) {
        if (known == name) {
            recorded = stage;
            return;
        }
    }
    stages.emplace_back(name, stage);
}

// The integer part of a JSON number, when a 64-bit integer holds it.
std::optional<qint64> integerPart(const Json &value)
{
    // Unsigned comes first because is_number_integer() is true for unsigned values too, and one
    // above the signed range would not fit. Fractions are cut towards zero: 3.9 gives 3 and -3.9
    // gives -3.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // 2^63 is the first double beyond the range; NaN fails both tests.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

// The order inside these tables is a priority: readFacts() takes the first count key that holds a
// number, and firstText() the first name or stage key that holds a text, wherever they stand in
// the result.
constexpr const char *kFactCountKeys[] = {"count", "total", "total_count", "client_count"};
constexpr const char *kFactListKeys[] = {"clients", "results", "items", "followups", "contacts"};
constexpr const char *kFactMapNameKeys[] = {"name", "client_name", "company_name"};
constexpr const char *kFactRowNameKeys[] = {"name", "client_name", "company_name", "contact_name"};
constexpr const char *kFactStageKeys[] = {"stage", "sales_stage"};
// Limits the rows read for names and stages, not the size of the list, which counts all elements.
constexpr std::size_t kFactRowsRead = 10;

template<std::size_t N>
int keyIndex(const char *const (&keys)[N], const std::string &key)
{
    for (std::size_t i = 0; i < N; ++i)
        if (key == keys[i])
            return int(i);
    return -1;
}

// The keys a fact is read from, with the last value each one had (a later
// duplicate wins, as in the decoded map); a value that is no scalar is null.
struct FactKeys
{
    std::vector<std::pair<std::string, Json>> values;

    // Replaces in place, so a key occurs once and find() needs no rule for duplicates. A pointer
    // from find() is good only until the next set(), which may move the vector.
    void set(const std::string &key, Json value)
    {
        for (auto &[known, held] : values) {
            if (known == key) {
                held = std::move(value);
                return;
            }
        }
        values.emplace_back(key, std::move(value));
    }
    [[nodiscard]] const Json *find(const char *key) const
    {
        for (const auto &[known, held] : values)
            if (known == key)
                return &held;
        return nullptr;
    }
    // The first of `keys` that holds a text that is not empty.
    template<std::size_t N>
    [[nodiscard]] std::optional<QString> firstText(const char *const (&keys)[N]) const
    {
        for (const char *key : keys) {
            // A null, a number or an empty text passes the turn to the next key, so
            // {"name":"","client_name":"A"} gives A.
            const Json *value = find(key);
            if (value && value->is_string() && !value->get_ref<const std::string &>().empty())
                return json::toQString(value->get_ref<const std::string &>());
        }
        return std::nullopt;
    }
};

// Reads one result's facts in a single pass without building its document:
// the map's count, its lists' sizes, the names and stages of a list's first
// ten rows and of the map itself. A result that is not a map has none.
class FactReader : public nlohmann::json_sax<Json>
{
public:
    // The callbacks return true to keep the parser going. A value of no interest becomes null yet
    // still reaches scalar(), because a list element counts whatever its type.
    bool null() override { return scalar(Json()); }
    bool boolean(bool) override { return scalar(Json()); }
    bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t &) override { return scalar(Json(value)); }
    bool string(string_t &value) override
    {
        // Only names and stages are kept as texts; a count that is a text is no count.
        return scalar(wantsText() ? Json(value) : Json());
    }
    bool binary(binary_t &) override { return scalar(Json()); }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool key(string_t &value) override
    {
        // Keys matter at two depths: 1 is the outer map, 3 the inside of a row. Keys at other
        // depths are ignored, so a map nested in a row cannot overwrite the row's own name.
        if (m_depth == 1)
            m_topKey = value;
        else if (m_depth == 3 && m_inRow)
            m_rowKey = value;
        return true;
    }
    // Returning false makes sax_parse() fail, which readFacts() reports as no JSON.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

    [[nodiscard]] bool isMap() const { return m_isMap; }
    FactKeys top;
    struct List
    {
        std::string key;
        qint64 size = 0;
        std::vector<FactKeys> rows;
    };
    std::vector<List> lists; // the last array under each list key

private:
    [[nodiscard]] bool wantsText() const
    {
        if (m_depth == 1)
            return keyIndex(kFactMapNameKeys, m_topKey) >= 0 || keyIndex(kFactStageKeys, m_topKey) >= 0;
        return m_depth == 3 && m_inRow && rowKeyRead();
    }
    [[nodiscard]] bool topKeyRead() const
    {
        return keyIndex(kFactCountKeys, m_topKey) >= 0 || keyIndex(kFactListKeys, m_topKey) >= 0
               || keyIndex(kFactMapNameKeys, m_topKey) >= 0 || keyIndex(kFactStageKeys, m_topKey) >= 0;
    }
    [[nodiscard]] bool rowKeyRead() const
    {
        return keyIndex(kFactRowNameKeys, m_rowKey) >= 0 || keyIndex(kFactStageKeys, m_rowKey) >= 0;
    }

    // An element of a list under a list key, at the list's depth.
    void countElement()
    {
        if (m_depth == 2 && m_inList)
            ++lists.back().size;
    }

    bool scalar(Json value)
    {
        if (m_depth == 1)
            setTop(std::move(value));
        else if (m_depth == 2)
            countElement();
        else if (m_depth == 3 && m_inRow && rowKeyRead())
            lists.back().rows.back().set(m_rowKey, std::move(value));
        return true;
    }

    void setTop(Json value)
    {
        if (!topKeyRead())
            return;
        if (keyIndex(kFactListKeys, m_topKey) >= 0)
            dropList(m_topKey); // a later value that is no list replaces the list
        top.set(m_topKey, std::move(value));
    }

    void dropList(const std::string &key)
    {
        for (auto it = lists.begin(); it != lists.end(); ++it) {
            if (it->key == key) {
                lists.erase(it);
                return;
            }
        }
    }

    bool open(bool object)
    {
        if (m_depth == 0) {
            m_isMap = object;
        } else if (m_depth == 1) {
            // Must come before push_back(): setTop() drops an earlier list of the same key, and
            // afterwards it would drop the new one. It also leaves a null, so a nested value under
            // "count" does not pass for a number.
            setTop(Json());
            if (!object && keyIndex(kFactListKeys, m_topKey) >= 0) {
                lists.push_back(List{m_topKey, 0, {}});
                m_inList = true;
            }
        } else if (m_depth == 2 && m_inList) {
            // The element is counted before the limit is tested, so a list of 12 maps ends with
            // size 12 and 10 rows. From the eleventh element on m_inRow stays false and the keys
            // are passed over.
            countElement();
            if (object && std::size_t(lists.back().size) <= kFactRowsRead) {
                lists.back().rows.emplace_back();
                m_inRow = true;
            }
        } else if (m_depth == 3 && m_inRow && rowKeyRead()) {
            lists.back().rows.back().set(m_rowKey, Json());
        }
        ++m_depth;
        return true;
    }

    bool close()
    {
        // Undoes open() by depth. In {"clients":[{"name":"A"}]} the depth rises to 1, 2 and 3;
        // closing the row brings it to 2 and clears m_inRow, closing the list brings it to 1 and
        // clears m_inList.
        --m_depth;
        if (m_depth == 1)
            m_inList = false;
        else if (m_depth == 2)
            m_inRow = false;
        return true;
    }

    // Number of containers open at the moment: 1 in the outer map, 2 in a value of it, 3 in a row
    // of a list.
    int m_depth = 0;
    bool m_isMap = false;
    // While set, lists.back() is the list being read; while m_inRow is set, the last row of that
    // list is the open one.
    bool m_inList = false;
    bool m_inRow = false;
    std::string m_topKey;
    std::string m_rowKey;
};

// The facts of one result text, empty when it is JSON but no map; none when
// it is no JSON.
std::optional<ToolFactLedger::Step> readFacts(const std::string &text, const QString &tool)
{
    FactReader reader;
    if (!Json::sax_parse(text, &reader))
        return std::nullopt;
    ToolFactLedger::Step facts;
    if (!reader.isMap())
        return facts;
    // One count per result: the first key that holds a number ends the search, even if the number
    // does not fit. For the tool list_clients, {"total":23,"clients":[{"name":"A","stage":"报价"}]}
    // gives list_clients.total 23, list_clients.clients_len 1 and the stage 报价 for A.
    for (const char *key : kFactCountKeys) {
        const Json *value = reader.top.find(key);
        if (value && value->is_number()) {
            if (const auto number = integerPart(*value))
                facts.figures.push_back({tool + u'.' + QLatin1String(key), *number});
            break;
        }
    }
    for (const char *key : kFactListKeys) {
        const auto list = std::find_if(reader.lists.begin(), reader.lists.end(),
                                       [key](const FactReader::List &l) { return l.key == key; });
        if (list == reader.lists.end())
            continue;
        facts.figures.push_back({tool + u'.' + QLatin1String(key) + QStringLiteral("_len"), list->size});
        for (const FactKeys &row : list->rows) {
            const auto name = row.firstText(kFactRowNameKeys);
            const auto stage = name ? row.firstText(kFactStageKeys) : std::nullopt;
            if (stage)
                facts.stages.emplace_back(*name, *stage);
        }
    }
    // Comes after the rows, so recordStage() lets the map's own stage win over a row of the same
    // name.
    if (const auto name = reader.top.firstText(kFactMapNameKeys))
        if (const auto stage = reader.top.firstText(kFactStageKeys))
            facts.stages.emplace_back(*name, *stage);
    return facts;
}

Facts collectFacts(const ToolFactLedger &ledger)
{
    Facts facts;
    // Steps are taken in order, so a stage from a later tool call replaces one from an earlier
    // call. Repeated figures are kept side by side.
    for (const ToolFactLedger::Step &step : ledger.steps()) {
        facts.numbers.insert(facts.numbers.end(), step.figures.begin(), step.figures.end());
        for (const auto &[name, stage] : step.stages)
            recordStage(facts.stages, name, stage);
    }
    return facts;
}

// |a − b| without overflow: the true distance of two 64-bit values fits 64 unsigned bits.
quint64 distance(qint64 a, qint64 b)
{
    return a >= b ? quint64(a) - quint64(b) : quint64(b) - quint64(a);
}

bool withinTolerance(qint64 fact, qint64 claim)
{
    // Ten percent, rounded down, but at least 1: a fact of 23 accepts 21 to 25, a fact of 3
    // accepts 2 to 4. Zero and negative facts fall back to 1.
    const qint64 tolerance = std::max<qint64>(1, fact / 10);
    return distance(fact, claim) <= quint64(tolerance);
}

QStringList countIssues(const QString &answer, const std::vector<Fact> &facts)
{
    // Group 1 is a number with a counter before a business word, group 2 a number after such a
    // word. The lookahead leaves out dates, money, percentages and decimals; its digit case stops
    // the expression from backing off to part of a number, such as 202 out of 2024年.
    static const EcmaRegex countClaim(
        u"(\\d+)\\s*(?:个|家|条|次|人|位|笔|项|份).*?(?:客户|公司|跟进|联系人|合同|商机|记录|待确认)"
        u"|(?:客户|公司|跟进|联系人|合同|商机|记录|待确认).*?(\\d+)(?!\\s*(?:月|日|年|万|元|%|\\.|\\d))");
    QStringList issues;
    // No figures means nothing to contradict, and the return also guarantees that closest is set
    // when a claim is refused below.
    if (facts.empty())
        return issues;
    auto it = countClaim.globalMatch(answer);
    while (it.hasNext()) {
        const auto found = it.next();
        const QString digits = found.hasCaptured(1) ? found.captured(1) : found.captured(2);
        bool ok = false;
        const qint64 claim = digits.toLongLong(&ok);
        if (!ok)
            continue; // more digits than 64 bits hold: nothing to compare against
        bool accepted = false;
        const Fact *closest = nullptr;
        for (const auto &fact : facts) {
            // One near figure from whichever tool is enough. With facts 23 and 10, the claim 30个客户
            // is 7 and 20 away, beyond the tolerances of 2 and 1, so the issue names 23, the
            // closest.
            if (withinTolerance(fact.value, claim)) {
                accepted = true;
                break;
            }
            if (!closest || distance(fact.value, claim) < distance(closest->value, claim))
                closest = &fact;
        }
        if (accepted)
            continue;
        issues << QStringLiteral("数量不一致：回复声称%1，工具返回%2（来源：%3）").arg(claim).arg(closest->value).arg(closest->key);
    }
    return issues;
}

QStringList stageIssues(const QString &answer, const StageRecords &stages)
{
    QStringList issues;
    for (const auto &[name, stage] : stages) {
        // Looks at the first mention of the name only, in a window from 5 units before it to 20
        // after it.
        const qsizetype at = answer.indexOf(name);
        if (at < 0)
            continue;
        const qsizetype from = std::max<qsizetype>(0, at - 5);
        const qsizetype to = std::min(answer.size(), at + name.size() + 20);
        const QString window = answer.mid(from, to - from);
        for (const QString &label : stageLabels()) {
            // A label that contains the recorded stage, or is contained in it, agrees: 报价 fits
            // 方案报价. Other labels inside the window are reported even if the right one stands there
            // too.
            if (!window.contains(label) || label == stage || label.contains(stage) || stage.contains(label))
                continue;
            issues << QStringLiteral("阶段不一致：回复中") + name + QStringLiteral("的阶段为'") + label
                          + QStringLiteral("'，工具返回'") + stage + u'\'';
        }
    }
    return issues;
}

CriticVerdict failVerdict(QStringList issues)
{
    CriticVerdict verdict;
    verdict.passed = false;
    verdict.issues = std::move(issues);
    verdict.severity = QStringLiteral("fail");
    return verdict;
}

CriticVerdict skippedVerdict(const QString &reason)
{
    CriticVerdict verdict;
    verdict.issues = QStringList{QStringLiteral("Critic 审查跳过: ") + reason};
    verdict.severity = QStringLiteral("warning");
    verdict.skipped = true;
    return verdict;
}

// --- the reviewer's reply ---

// From the first opening brace to the brace that closes it; braces inside
// strings count too, which the reviewer's short replies never hold.
std::optional<QString> firstBracedObject(const QString &text)
{
    const qsizetype start = text.indexOf(u'{');
    if (start < 0)
        return std::nullopt;
    // The scan starts at an opening brace, so depth returns to 0 at its partner: 好 {"a":{}} 完
    // gives {"a":{}}. A brace left open gives none.
    int depth = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] == u'{') {
            ++depth;
        } else if (text[i] == u'}' && --depth == 0) {
            return text.mid(start, i - start + 1);
        }
    }
    return std::nullopt;
}

std::optional<Json> decodeReply(const QString &text)
{
    // Tries the strictest reading first: the whole text, then a fenced block, then the first
    // braced object. A block that does not parse falls through to the braces.
    if (auto value = json::parse(trimWhiteSpace(text)))
        return value;
    static const EcmaRegex fenced(u"```(?:json)?\\s*\\n([\\s\\S]*?)\\n```");
    if (const auto found = fenced.match(text); found.hasMatch()) {
        if (auto value = json::parse(trimWhiteSpace(found.captured(1))))
            return value;
    }
    if (const auto object = firstBracedObject(text))
        return json::parse(*object);
    return std::nullopt;
}

CriticVerdict verdictFromReplyText(const QString &text)
{
    if (text.isEmpty())
        return skippedVerdict(QStringLiteral("LLM 返回空内容"));
    const std::optional<Json> decoded = decodeReply(text);
    if (!decoded) {
        CriticVerdict verdict;
        // A reply that cannot be decoded is searched for words of failure, and a hit gives a
        // failed verdict of severity warning; without one the verdict keeps its defaults.
        if (text.toLower().contains(u"fail") || text.contains(u"编造") || text.contains(u"不一致")) {
            verdict.passed = false;
            verdict.issues = QStringList{QStringLiteral("Critic 输出格式异常但检测到数据问题")};
            verdict.severity = QStringLiteral("warning");
        }
        return verdict;
    }
    // JSON that is no map, such as a bare true, is treated as an empty map and so passes.
    const Json map = decoded->is_object() ? *decoded : Json::object();
    CriticVerdict verdict;
    verdict.passed = json::boolAt(map, "passed").value_or(true);
    if (map.contains("issues") && map["issues"].is_array()) {
        for (const auto &issue : map["issues"])
            verdict.issues << json::textOf(issue);
    }
    // passed and severity may disagree, and the stricter one wins: passed true with fail becomes
    // not passed, while {"passed":false} alone starts from the default pass and is raised to
    // warning.
    verdict.severity = json::stringAt(map, "severity").value_or(QStringLiteral("pass"));
    if (verdict.severity == u"fail")
        verdict.passed = false;
    else if (verdict.severity == u"pass" && !verdict.passed)
        verdict.severity = QStringLiteral("warning");
    return verdict;
}

QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ModelCallError &error) {
        return error.message();
    } catch (const LlmException &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

} // namespace

bool criticNeeded(const QString &answer, const WorkingMemory &memory)
{
    static const EcmaRegex figures(u"\\d+\\s*(?:个|家|条|次|人|万|元|期|笔|项)|\\d{2,}"
                                   u"|(?:客户|跟进|合同|漏斗|战报|联系人|商机).*?\\d+");
    // A save claimed with no tool step calls for a review at whatever length; otherwise it takes
    // more than 200 units and a figure, for which two digits in a row are enough.
    if (memory.toolSteps().empty() && criticWriteClaimWords().test(answer))
        return true;
    return answer.size() > 200 && figures.test(answer);
}

CriticVerdict parseCriticVerdict(const LlmChatResult &response)
{
    return verdictFromReplyText(response.content.value_or(QString()));
}

CriticVerdict parseCriticVerdict(const Json &response)
{
    QString text;
    if (response.is_object() && response.contains("choices") && response["choices"].is_array()
        && !response["choices"].empty()) {
        const Json &message = response["choices"][0].is_object() && response["choices"][0].contains("message")
                                  ? response["choices"][0]["message"]
                                  : Json();
        text = json::stringAt(message, "content").value_or(QString());
    }
    return verdictFromReplyText(text);
}

QString toolTraceText(const WorkingMemory &memory)
{
    if (memory.steps.empty())
        return QStringLiteral("（无工具调用记录）");
    QStringList lines;
    // Keeps the last ten steps: of 14, those with index 4 to 13. A result over 500 units is cut
    // there and marked with dots, so that one long result does not fill the prompt.
    const std::size_t from = memory.steps.size() > 10 ? memory.steps.size() - 10 : 0;
    for (std::size_t i = from; i < memory.steps.size(); ++i) {
        const auto &step = memory.steps[i];
        const QString head = u'[' + step.tool + QStringLiteral("] ");
        if (hasError(step)) {
            lines << head + QStringLiteral("错误: ") + *step.error;
        } else if (isTruthy(step.result)) {
            const QString text = json::textOf(step.result);
            lines << head + (text.size() > 500 ? engine::leftUnits(text, 500) + QStringLiteral("...") : text);
        } else {
            lines << head + QStringLiteral("无返回");
        }
    }
    return lines.join(u'\n');
}

int consumedCredit(const LlmChatResult &)
{
    return 0;
}

int consumedCredit(const Json &response)
{
    const auto cents = json::numberAt(response, "consumed_cents");
    // Written as a negated test so that NaN, like a negative amount, gives 0. The cap comes before
    // the cast because a double outside the range of int has no defined conversion; 12.7 becomes
    // 12.
    if (!cents || !(*cents >= 0))
        return 0;
    return *cents >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(*cents);
}

std::optional<QString> noToolClaimIssue(const QString &answer, const WorkingMemory &memory)
{
    static const EcmaRegex countedThing(u"\\d+\\s*(?:个|家|条|笔|位|次|人|项)");
    static const EcmaRegex businessWord(u"客户|公司|跟进|联系人|合同|商机|待确认|成交|记忆");
    static const EcmaRegex digitsRun(u"\\d+");
    if (!memory.toolSteps().empty())
        return std::nullopt;
    if (criticWriteClaimWords().test(answer))
        return QStringLiteral("未执行任何写工具，回复却声称已完成保存/记录（假成功）。请调用相应工具真正执行，或如实说明无法完成。");
    const auto counted = countedThing.match(answer);
    if (!counted.hasMatch() || !businessWord.test(answer))
        return std::nullopt;
    // Checks the first counted thing only. For the goal 把30个客户分组 the answer 30个客户 passes, since 30
    // occurs in what the user supplied.
    const QString digits = digitsRun.match(counted.captured(0)).captured(0);
    if (supportingContextText(memory).contains(digits))
        return std::nullopt;
    return QStringLiteral("未调用任何工具获取数据，回复却包含具体业务数字/规模声明（无出处可核）。请先调用相应工具查询，或明确说明无法核实。");
}

std::optional<QString> unsupportedReportIssue(const QString &answer, const WorkingMemory &memory)
{
    static const EcmaRegex reportWords(u"客户概况|客户分析|客户总数|您的客户|客户分布|客户简报");
    static const QStringList clientReads{
        QStringLiteral("list_clients"),  QStringLiteral("search_clients"),  QStringLiteral("get_client_summary"),
        QStringLiteral("count_clients"), QStringLiteral("get_daily_brief"), QStringLiteral("list_followups"),
        QStringLiteral("get_followups")};
    if (answer.size() < 200)
        return std::nullopt;
    const auto steps = memory.toolSteps();
    // Without a tool step noToolClaimIssue() has already judged the answer, as factCheck() calls
    // it first.
    if (steps.empty() || !reportWords.test(answer))
        return std::nullopt;
    // One client read without an error is enough, whatever it returned.
    for (const auto &step : steps) {
        if (!hasError(step) && clientReads.contains(step.tool))
            return std::nullopt;
    }
    // A long goal that mentions 资料 counts as material the user supplied, so a report on it needs
    // no lookup. The context tested next holds the goal and the carried-over steps.
    if (memory.goal.contains(u"资料") && memory.goal.size() > 80)
        return std::nullopt;
    const QString context = supportingContextText(memory);
    if (context.contains(u"资料") && context.size() > 120)
        return std::nullopt;
    return QStringLiteral(
        "回复呈现为基于客户数据的分析报告，但本轮未调用任何 CRM 查询工具（list_clients/search_clients/get_client_summary）"
        "——报告中的客户名与客户数无法核验，存在编造风险。请先调用查询工具获取真实客户数据，或明确说明报告内容非来自系统数据。");
}

const QStringList &stageLabels()
{
    static const QStringList labels{
        QStringLiteral("初接触"), QStringLiteral("需求确认"), QStringLiteral("方案报价"), QStringLiteral("报价"),
        QStringLiteral("谈判"),   QStringLiteral("谈判中"),   QStringLiteral("成交"),     QStringLiteral("已成交"),
        QStringLiteral("流失"),   QStringLiteral("已流失"),   QStringLiteral("initial"),  QStringLiteral("qualifying"),
        QStringLiteral("proposing"), QStringLiteral("negotiating"), QStringLiteral("won"), QStringLiteral("lost")};
    return labels;
}

QString criticReviewerPrompt()
{
    // verdictFromReplyText() reads the keys passed, issues and severity that this text asks for,
    // so the two must change together.
    static const QString prompt = QStringLiteral(
        "你是一个回复质量审查员。请检查以下回复是否正确区分了数据来源，并且回答了用户的实际问题。\n"
        "\n"
        "审查规则（按优先级）：\n"
        "0. 意图对齐（最重要）：用户提出的每一个问题都必须得到回答。遗漏关键子问题，或答非所问（回答了另一个问题），"
        "severity=fail。\n"
        "1. CRM 数据忠实：回复中引用的 CRM 数据（客户名称、联系人、金额、阶段、跟进次数）必须与工具返回一致，"
        "否则 severity=fail。带约数措辞的数字（如“约 10 个”“近 5 万”）属于可接受的偏差，"
        "只有明显编造（工具返回 3，回复说 30）才判 fail。\n"
        "2. 来源标注：非 CRM 信息（新闻、行业动态、公司背景）须注明来源（如“公开资料显示”“基于训练知识”），"
        "未标注为 severity=warning，不判 fail。\n"
        "3. 来源混淆：把外部信息说成系统数据（如“系统显示”）为 severity=fail。\n"
        "4. 完整性：用户问题的每个部分都已回答。\n"
        "\n"
        "关键原则：基于训练知识提供的外部信息是允许的，只要标注了来源；只有编造 CRM 销售字段才判 fail。\n"
        "\n"
        "请只输出如下格式的 JSON，不要输出其他内容：\n"
        "{\"passed\": bool, \"issues\": [\"问题描述1\", \"问题描述2\"], \"severity\": \"pass|warning|fail\"}\n"
        "\n"
        "- pass：所有问题都已回答，来源清晰，CRM 数据一致\n"
        "- warning：外部信息未标注来源，或存在不影响使用的轻微不一致\n"
        "- fail：编造 CRM 数据、把外部信息当作系统数据，或遗漏了关键子问题");
    return prompt;
}

QString criticExternalInfoSupplement()
{
    return QStringLiteral("\n\n补充：用户显式要求了外部信息（新闻、动态等），基于训练知识或搜索结果提供的外部信息是合理的、预期的，"
                          "审查重点仅为 CRM 数据是否忠实于工具返回。");
}

QString criticInternalOnlySupplement()
{
    return QStringLiteral("\n\n补充：用户要求仅使用系统内部数据，不得包含外部信息或训练知识。任何非工具返回的数据都应视为 fail。");
}

QString criticSystemPrompt(const QString &intentId, const QString &userInput)
{
    static const EcmaRegex internalOnly(
        u"只(?:看|用|要|查|显示).*(?:系统|内部|CRM|工具).*(?:数据|信息|记录)"
        u"|不要(?:外部|外面|网络|网上).*(?:信息|数据|搜索)|仅限?(?:系统|内部|CRM).*(?:数据|信息)");
    // The intent outranks the wording: these two get the external supplement even if the input
    // says 只看系统数据, which internalOnly matches.
    if (intentId == QStringView(intent_id::hybridIntel) || intentId == QStringView(intent_id::explicitWeb))
        return criticReviewerPrompt() + criticExternalInfoSupplement();
    if (internalOnly.test(userInput))
        return criticReviewerPrompt() + criticInternalOnlySupplement();
    return criticReviewerPrompt();
}

void ToolFactLedger::sync(const WorkingMemory &memory)
{
    // Finds the longest run of leading steps that are unchanged, with the results compared in
    // full. Entries from the first difference on are dropped and built again, so entry i describes
    // step i when sync() returns.
    std::size_t kept = 0;
    while (kept < m_steps.size() && kept < memory.steps.size()) {
        const Step &seen = m_steps[kept];
        const WorkingMemoryStep &step = memory.steps[kept];
        if (seen.tool != step.tool || seen.failed != hasError(step) || seen.result != step.result)
            break;
        ++kept;
    }
    m_steps.resize(kept);
    for (std::size_t i = kept; i < memory.steps.size(); ++i) {
        const WorkingMemoryStep &step = memory.steps[i];
        // A run asks the same tool for the same data again: its facts are those read before.
        const auto same = std::find_if(m_steps.begin(), m_steps.end(), [&step](const Step &seen) {
            return seen.tool == step.tool && seen.failed == hasError(step) && seen.result == step.result;
        });
        if (same != m_steps.end()) {
            Step copy = *same;
            m_steps.push_back(std::move(copy));
            continue;
        }
        // A failed step or an empty result reads nothing but still gets an entry, which keeps the
        // indexes of ledger and memory aligned.
        std::optional<Step> read;
        if (!hasError(step) && isTruthy(step.result)) {
            if (step.result.is_string())
                read = readFacts(step.result.get_ref<const std::string &>(), step.tool);
            // Not readable as it stands (a map, or bytes that are not UTF-8): as its text reads.
            if (!read)
                read = readFacts(json::textOf(step.result).toStdString(), step.tool);
        }
        Step facts = read ? std::move(*read) : Step();
        facts.tool = step.tool;
        facts.failed = hasError(step);
        facts.result = step.result;
        m_steps.push_back(std::move(facts));
    }
}

std::optional<CriticVerdict> Critic::factCheck(const QString &answer, const WorkingMemory &memory)
{
    // This ledger lives for one call, so the steps are read afresh.
    ToolFactLedger ledger;
    return factCheck(answer, memory, ledger);
}

std::optional<CriticVerdict> Critic::factCheck(const QString &answer, const WorkingMemory &memory,
                                               ToolFactLedger &ledger)
{
    // The claim checks run first and return without touching the ledger; the next sync() catches
    // up on the steps it missed. No value means that nothing was contradicted, not that the answer
    // was confirmed.
    std::optional<QString> claim = noToolClaimIssue(answer, memory);
    if (!claim)
        claim = unsupportedReportIssue(answer, memory);
    if (claim)
        return failVerdict(QStringList{*claim});

    ledger.sync(memory);
    const Facts facts = collectFacts(ledger);
    QStringList issues = countIssues(answer, facts.numbers);
    issues << stageIssues(answer, facts.stages);
    if (issues.isEmpty())
        return std::nullopt;
    return failVerdict(std::move(issues));
}

QCoro::Task<CriticVerdict> Critic::review(QString answer, QString intentId, ModelCaller caller, QString userInput,
                                          WorkingMemory memory, ToolFactLedger *facts)
{
    const QString toolData = toolTraceText(memory);
    ToolFactLedger once;
    // facts is used up to here and not after the co_await below, while the answer and the memory
    // are held by value and so outlive the wait. Without a ledger from the caller, once serves for
    // this review.
    std::optional<CriticVerdict> finding = factCheck(answer, memory, facts ? *facts : once);
    if (finding) {
        CriticVerdict verdict = std::move(*finding);
        co_return verdict;
    }

    Json messages = Json::array();
    messages.push_back({{"role", "system"}, {"content", json::toStd(criticSystemPrompt(intentId, userInput))}});
    const QString message = QStringLiteral("用户问题：") + userInput + QStringLiteral("\n\n工具数据摘要：\n") + toolData
                            + QStringLiteral("\n\n待审查回复：\n") + answer
                            + QStringLiteral("\n\n请先列出用户问题中的每个子问题，然后逐个检查是否被回复覆盖。");
    messages.push_back({{"role", "user"}, {"content", json::toStd(message)}});
    ModelCallOptions options;
    options.temperature = 0.0;

    // Holds a throw from the caller, the await or the parsing, so a failed model review becomes a
    // skipped verdict and does not reach whoever awaits this task.
    std::exception_ptr failure;
    CriticVerdict verdict;
    try {
        const LlmChatResult response = co_await caller(std::move(messages), std::move(options));
        verdict = parseCriticVerdict(response);
        verdict.creditUsed = consumedCredit(response);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        CriticVerdict skipped = skippedVerdict(failureText(failure));
        co_return skipped;
    }
    co_return verdict;
}

} // namespace corvana
