/*
 * Feeds scripted stream events through handleStreamEvent and records what the callbacks and hooks
 * report, so a test can compare the outcome as plain strings. Both feed overloads end in one
 * handler call per event, with state carried over from event to event. The callbacks and hooks
 * write into the page's own lists and counters, which the const methods flatten into text.
 */
#include "tests/agent/workspace/fold_page.h"

#include "app/agent/workspace/session/agent_stream.h"

namespace corvana::test {

Json jsonOf(const QByteArray &text)
{
    auto value = json::parse(text);
    // qFatal ends the whole test program, so the dereference below is reached only with a parsed
    // value.
    if (!value)
        qFatal("bad test JSON: %s", text.constData());
    return *value;
}

// The lambdas hold this, so the page must outlive them; a copied page would still be written to at
// its old address.
RunCallbacks FoldPage::callbacks()
{
    RunCallbacks c;
    c.onStatus = [this](const std::optional<QString> &text) {
        // The sign keeps an absent status apart from an empty one. Only neighbours fold: a, a,
        // absent, a is kept as a, ∅, a.
        const QString shown = text.value_or(QStringLiteral("∅"));
        if (statuses.isEmpty() || statuses.last() != shown)
            statuses.append(shown);
    };
    c.onAppend = [this](const ChatMessage &message) { messages.append(message); };
    c.onReplace = [this](const ChatMessage &message) {
        // The position is looked up before the replacement; an unknown id adds no index.
        for (qsizetype i = 0; i < messages.size(); ++i)
            if (messages.at(i).id == message.id) {
                replacedIndexes.append(i);
                break;
            }
        replaceById(messages, message);
    };
    c.onCredit = [this](int credit) { credits.append(credit); };
    c.onAnswerCredit = [this](int credit) {
        answerCredits.append(credit);
        // Searched from the end, so the credit lands on the latest answer. With no answer in the
        // list, only answerCredits shows it.
        for (qsizetype i = messages.size() - 1; i >= 0; --i)
            if (messages.at(i).type == ChatMessageType::agentText) {
                messages[i] = messages.at(i).copyWith({.credit = credit});
                break;
            }
    };
    // Shares its counter with the redraw hook, and counts only when the sweep returns true.
    c.onFinish = [this] {
        if (finishRunSweep(messages))
            ++redraws;
    };
    return c;
}

StreamHooks FoldPage::hooks()
{
    StreamHooks h;
    h.onUserMessage = [this] { ++userEchoes; };
    h.onCard = [this](const Json &card) { cards.append(card); };
    h.onSuggestions = [this](const QStringList &list) { suggestions = list; };
    h.redraw = [this] { ++redraws; };
    h.planChanged = [this] { ++planChanges; };
    // Passed by address, like the reveal timers, so both live on in the page between events.
    h.serverPlan = &serverPlan;
    h.setCreditCounter = [this](int credit) { creditCounter.append(credit); };
    h.revealTimers = &reveals;
    h.pauseWatchdog = [this] { ++watchdogPauses; };
    h.resumeWatchdog = [this] { ++watchdogResumes; };
    return h;
}

void FoldPage::feed(const QString &type, const Json &data)
{
    SseEvent event;
    event.type = type;
    event.data = data;
    handleStreamEvent(event, state, callbacks(), hooks());
}

void FoldPage::feed(const QByteArray &events)
{
    // An event may leave out its data: [["a"]] is fed as type a with an empty object.
    for (const Json &event : jsonOf(events))
        feed(json::textOf(event.at(0)), event.size() > 1 ? event.at(1) : Json::object());
}

namespace {

// Iteration 2 with sub-goal 0 gives "think#2@0:"; a missing iteration shows as -1.
QString foldStepTag(const char *kind, const ChatMessage &message)
{
    QString tag = QString::fromLatin1(kind) + u'#' + QString::number(message.iteration.value_or(-1));
    if (message.subGoalIndex)
        tag += u'@' + QString::number(*message.subGoalIndex);
    return tag + u':';
}

QString foldToolStatusName(ToolCallStatus status)
{
    return enumText(status).section(u'.', 1);
}

} // namespace

QString FoldPage::describe() const
{
    QStringList parts;
    for (const ChatMessage &m : messages) {
        switch (m.type) {
        case ChatMessageType::userText:
            parts.append(QStringLiteral("user:") + m.id + u':' + m.text.value_or(QString()));
            break;
        case ChatMessageType::agentText: {
            QString part = QStringLiteral("text:") + m.text.value_or(QString());
            if (m.credit)
                part += u'$' + QString::number(*m.credit);
            parts.append(part);
            break;
        }
        case ChatMessageType::agentThinking:
            parts.append(foldStepTag("think", m) + (m.thinking ? m.thinking->text() : QStringLiteral("?"))
                         + (m.thinking && m.thinking->done() ? QStringLiteral("✓") : QString()));
            break;
        case ChatMessageType::agentToolCall: {
            QStringList calls;
            for (const ToolCallPtr &call : m.toolCalls) {
                QString c = call->name() + u'=' + foldToolStatusName(call->status());
                if (call->result())
                    c += u'=' + *call->result();
                calls.append(c);
            }
            parts.append(foldStepTag("tools", m) + calls.join(u','));
            break;
        }
        case ChatMessageType::agentToolResult:
            parts.append(foldStepTag("obs", m) + (m.observation ? m.observation->summary() : QStringLiteral("?")));
            break;
        case ChatMessageType::card:
            // The number is the id's part after its last underscore, so "x_y_7" ends in "#7"; an
            // id without one appears whole.
            parts.append(QStringLiteral("card:") + json::stringAt(*m.card, "type").value_or(QString()) + u'#'
                         + m.id.section(u'_', -1));
            break;
        default:
            parts.append(valueName(m.type));
        }
    }
    return parts.join(QStringLiteral(" | "));
}

QString FoldPage::describeSubGoals() const
{
    // An unset list reads "none", while a set but empty one gives an empty string.
    if (!state.subGoals)
        return QStringLiteral("none");
    QStringList parts;
    for (const SubGoalItemPtr &item : *state.subGoals)
        parts.append(QString::number(item->index()) + u':' + enumText(item->status()).section(u'.', 1));
    return parts.join(u',');
}

QString FoldPage::cardTypes() const
{
    QStringList types;
    for (const Json &card : cards)
        types.append(json::stringAt(card, "type").value_or(QString()));
    return types.join(u',');
}

} // namespace corvana::test
