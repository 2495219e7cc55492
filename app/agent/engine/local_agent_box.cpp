/*
 * Builds the panel that takes a request from a text field, a send button or a chip, hands it to
 * the router and shows the reply under a badge of its kind. The inputs meet in send(), which
 * numbers the turn, makes the buttons inert, awaits the router and checks that box and turn are
 * still current before it touches a widget again. m_busy blocks a second turn, and m_turn lets a
 * running one see that it is stale. setBusy() also installs the press handlers, so the constructor
 * ends with it.
 */
#include "app/agent/engine/local_agent_box.h"

#include "app/agent/engine/agent_router.h"
#include "app/agent/engine/skill_suggestions.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString emptyText = QStringLiteral("请输入你想做的事，例如：生成今日战报、待确认有几条。");
const QString failedText = QStringLiteral("本地智能模式暂不可用，请稍后重试");
const QString cloudText = QStringLiteral("本地助手未处理该请求，它将交给云端助手。");

// Kinds not named here fall through to neutral, among them the "empty" and "cloud" that send()
// produces itself.
CorvanaBadgeType badgeFor(const QString &kind)
{
    if (kind == u"local_unavailable" || kind == u"error" || kind == u"failed")
        return CorvanaBadgeType::error;
    if (kind == u"fast_path" || kind == u"semantic_route")
        return CorvanaBadgeType::success;
    if (kind == u"degraded" || kind == u"timeout" || kind == u"budget_exceeded")
        return CorvanaBadgeType::warning;
    return CorvanaBadgeType::neutral;
}

// Outside the coroutine: GCC 12 mishandles capturing lambdas made in a coroutine body.
AgentTurn makeTurn(QPointer<LocalAgentBox> box, int turn, QString text, QString partnerId, bool quickCommand)
{
    AgentTurn t;
    t.text = std::move(text);
    t.partnerId = partnerId.isEmpty() ? std::optional<QString>() : std::optional<QString>(partnerId);
    // The QPointer turns null when the box is destroyed, so the check still works after that. Turn
    // 3 is stale as soon as turnCount() says 4.
    t.isStale = [box, turn] { return !box || box->turnCount() != turn; };
    t.quickCommand = quickCommand;
    return t;
}

} // namespace

LocalAgentBox::LocalAgentBox(std::function<QString()> partnerId, AgentRouter *router, QWidget *parent)
    : QWidget(parent)
    , m_partnerId(std::move(partnerId))
    , m_router(router)
{
    // A router with a parent keeps its owner; otherwise Qt deletes it together with this box. It
    // must not be null, since it is used without a test.
    if (!m_router->parent())
        m_router->setParent(this);
    setObjectName(QStringLiteral("local_agent_box"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new StyledLabel(QStringLiteral("本地助手"),
                                      [](const AppPalette &p) { return AppTextStyles::captionStrong(p); }, content));

    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    FormTextField::Options options;
    options.hint = QStringLiteral("问问本地助手，例如：今日简报");
    options.compact = true;
    options.onSubmitted = [this](const QString &text) {
        // The field stays usable during a turn, so a submit is checked here, while the buttons
        // lose their handler. The task handle is dropped at once: a QCoro task starts eagerly and
        // runs on without it.
        if (!m_busy)
            auto sending = send(text, false);
    };
    m_field = new FormTextField(std::move(options), content);
    m_field->setObjectName(QStringLiteral("local_agent_field"));
    inputRow->addWidget(m_field, 1);
    m_send = new CorvanaButton(QStringLiteral("发送"), {}, CorvanaButtonVariant::primary, CorvanaButtonSize::medium,
                               content);
    m_send->setObjectName(QStringLiteral("local_agent_send"));
    inputRow->addWidget(m_send);
    column->addLayout(inputRow);

    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    for (const QString &chip : quickChips()) {
        auto *button = new CorvanaButton(chip, {}, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, content);
        button->setObjectName(QStringLiteral("local_agent_chip"));
        m_chips.push_back(button);
        chipRow->addWidget(button);
    }
    chipRow->addStretch(1);
    column->addLayout(chipRow);

    m_kindRow = new QHBoxLayout;
    m_kindRow->addStretch(1);
    column->addLayout(m_kindRow);
    m_reply = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::body(p); }, content);
    m_reply->setObjectName(QStringLiteral("local_agent_reply"));
    m_reply->setWordWrap(true);
    m_reply->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_reply->hide();
    column->addWidget(m_reply);
    m_suggestion = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, content);
    m_suggestion->setObjectName(QStringLiteral("local_agent_skill_suggestion"));
    m_suggestion->setWordWrap(true);
    m_suggestion->hide();
    column->addWidget(m_suggestion);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CorvanaCard(content, CorvanaCardVariant::defaultCard, {}, false, this));
    // The buttons were built with empty handlers; this call gives them their first working ones.
    setBusy(false);
}

QStringList LocalAgentBox::quickChips()
{
    return {QStringLiteral("今日简报"), QStringLiteral("待确认有几条"), QStringLiteral("查待跟进"),
            QStringLiteral("销售漏斗"), QStringLiteral("客户列表"),     QStringLiteral("今日行动")};
}

QString LocalAgentBox::replyText() const
{
    return m_reply->plainText();
}

void LocalAgentBox::setBusy(bool busy)
{
    m_busy = busy;
    // An inert button while a turn runs: the router keeps one turn's state at a time.
    m_send->setOnPressed(busy ? std::function<void()>() : [this] { auto sending = send(m_field->text(), false); });
    for (CorvanaButton *chip : m_chips) {
        // The label is captured as the chip's request, while the send button reads the field at
        // the moment of the press.
        const QString text = chip->label();
        chip->setOnPressed(busy ? std::function<void()>() : [this, text] { auto sending = send(text, true); });
    }
}

void LocalAgentBox::showReply(const QString &text, const QString &kind)
{
    m_kind = kind;
    m_reply->setPlainText(text);
    m_reply->show();
    // The old badge goes when control returns to the event loop; by then m_kindBadge points to its
    // successor, inserted ahead of it.
    if (m_kindBadge)
        m_kindBadge->deleteLater();
    m_kindBadge = new StatusBadge(kind, badgeFor(kind), CorvanaBadgeVariant::subtle, this);
    m_kindBadge->setObjectName(QStringLiteral("local_agent_kind"));
    m_kindRow->insertWidget(0, m_kindBadge);
}

QCoro::Task<> LocalAgentBox::send(QString text, bool quickCommand)
{
    if (m_busy)
        co_return;
    // Blank text is answered at once and uses up no turn number.
    if (text.trimmed().isEmpty()) {
        showReply(emptyText, QStringLiteral("empty"));
        co_return;
    }
    QPointer<LocalAgentBox> self(this);
    const int turn = ++m_turn;
    setBusy(true);
    m_router->resetSkillMissCounts();
    m_suggestion->hide();
    AgentTurn request = makeTurn(self, turn, text, m_partnerId ? m_partnerId() : QString(), quickCommand);
    std::optional<LocalAgentReply> reply;
    bool failed = false;
    try {
        // The task is kept in a local while the coroutine waits on it. A throw from route() or
        // from the await leaves reply without a value.
        auto routing = m_router->route(std::move(request));
        reply = co_await routing;
    } catch (...) {
        Logger::warning(QStringLiteral("本地 Agent 执行失败: ") + describeException(std::current_exception()),
                        QStringLiteral("LocalAgentBox"));
        failed = true;
    }
    // The order matters: m_turn can be read only after self has shown that the box still exists.
    if (!self || turn != m_turn)
        co_return;
    setBusy(false);
    // Tested first, because a failed turn has no reply either and would otherwise be shown as one
    // for the cloud.
    if (failed)
        showReply(failedText, QStringLiteral("error"));
    else if (!reply)
        showReply(cloudText, QStringLiteral("cloud"));
    else
        showReply(reply->text, reply->kind);
    // A turn that failed or went to the cloud has no data to take a suggestion from, so the line
    // stays hidden.
    if (reply)
        showSkillSuggestion(
            reply->data, [this] { m_router->resetSkillMissCounts(); },
            [this](const Json &card) { showSuggestionLine(card); });
}

void LocalAgentBox::showSuggestionLine(const Json &card)
{
    // One line until the chat shows suggestion cards.
    const QString tool = json::stringAt(card, "missing_tool").value_or(QString());
    const auto skills = card.find("skills");
    // Takes the first listed skill; without one the line still appears, with nothing between the
    // quotation marks.
    const QString name = skills != card.end() && skills->is_array() && !skills->empty()
                             ? json::stringAt(skills->front(), "name").value_or(QString())
                             : QString();
    m_suggestion->setPlainText(QStringLiteral("可安装技能「") + name + QStringLiteral("」：模型多次调用了未安装的 ") + tool);
    m_suggestion->show();
}

} // namespace corvana

#include "moc_local_agent_box.cpp"
