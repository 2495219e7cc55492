/*
 * Builds the two cards that tell the user a task stopped early or a turn failed. Both constructors
 * read the card's JSON once, lay out a framed column and hand the host's callbacks to buttons, so
 * a card does not change its content afterwards. The error card takes its icon, colour and title
 * from errorCategoryStyle() and keeps category, message and detail as members, because retry and
 * the feedback report need them after construction.
 */
#include "app/agent/workspace/cards/status_cards.h"

#include "app/agent/workspace/cards/card_blocks.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvana {

using namespace cards;

// Maps a category to its look. The colour is a palette member pointer, so it is resolved against
// the palette in use when drawn. For example "credit" gives the bolt icon, the warning colour and
// "积分不足".
ErrorCategoryStyle errorCategoryStyle(const QString &category)
{
    if (category == u"timeout")
        return {Glyph::timerOff, &AppPalette::warning, QStringLiteral("思考超时")};
    if (category == u"credit")
        return {Glyph::bolt, &AppPalette::warning, QStringLiteral("积分不足")};
    if (category == u"tool_error")
        return {Glyph::buildCircle, &AppPalette::danger, QStringLiteral("工具调用失败")};
    if (category == u"critic_degraded")
        return {Glyph::verifiedUser, &AppPalette::warning, QStringLiteral("数据验证降级")};
    // Also reached by "unknown", which ErrorBoundaryCard puts in when the card names no category.
    return {Glyph::errorOutline, &AppPalette::danger, QStringLiteral("处理出现问题")};
}

// Stacks header, optional consumption line, explanation and button. The button is built whether or
// not onSimplify is set; an empty callback is passed on as it is.
CreditStopCard::CreditStopCard(const Json &card, std::function<void()> onSimplify, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("credit_stop_card"));
    QWidget *box = nullptr;
    // framedColumn() hands back the frame through box; the widgets below take it as parent so that
    // they sit inside the border.
    QVBoxLayout *column = framedColumn(this, ConversationFrame::rounded(10, &AppPalette::warning, 0.12, &AppPalette::warning, 0.4), 16, &box);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(IconButton::mark(Glyph::bolt, 18, &AppPalette::warning, box));
    header->addWidget(styledText(QStringLiteral("本次任务的积分已用完"), 14, 600, &AppPalette::textPrimary, box), 1);
    column->addLayout(header);
    const auto used = json::intAt(card, "credit_used");
    const auto cap = json::intAt(card, "credit_cap");
    // Tests presence, not value: used 0 with cap 50 still shows "已消耗 0 / 50 积分". If either number
    // is missing the line is left out and consumption() returns null.
    if (used && cap) {
        column->addSpacing(6);
        m_consumption = styledText(QStringLiteral("已消耗 ") + QString::number(*used) + QStringLiteral(" / ")
                                       + QString::number(*cap) + QStringLiteral(" 积分"),
                                   12, 500, &AppPalette::warning, box);
        m_consumption->setObjectName(QStringLiteral("credit_stop_consumption"));
        column->addWidget(m_consumption);
    }
    column->addSpacing(8);
    auto *explanation = styledText(QStringLiteral("Agent 已基于已获取的数据生成部分结果。可以把请求改得更简单，"
                                                  "或拆成几个小步骤分别发送，再重试。"),
                                   12, 400, &AppPalette::textSecondary, box);
    explanation->setWordWrap(true);
    explanation->setLineHeight(1.5);
    column->addWidget(explanation);
    column->addSpacing(12);
    m_simplify = new CorvanaButton(QStringLiteral("简化请求"), std::move(onSimplify), CorvanaButtonVariant::secondary,
                                   CorvanaButtonSize::small, box);
    m_simplify->setObjectName(QStringLiteral("credit_stop_simplify"));
    column->addWidget(m_simplify, 0, Qt::AlignLeft);
}

// Reads the JSON into members first, then builds from them. Detail and hint get a label only when
// they have text, so detail() and hint() may return null.
ErrorBoundaryCard::ErrorBoundaryCard(const Json &card, std::function<void(const QString &)> onRetry,
                                     std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("error_boundary_card"));
    // Category and message get a default when missing, while detail and hint become empty, which
    // later means that their block is not built.
    m_category = json::stringAt(card, "category").value_or(QStringLiteral("unknown"));
    m_message = json::stringAt(card, "message").value_or(QStringLiteral("处理过程中出现问题"));
    m_detailText = json::stringAt(card, "detail").value_or(QString());
    const QString hint = json::stringAt(card, "retry_hint").value_or(QString());
    const ErrorCategoryStyle style = errorCategoryStyle(m_category);
    // Has no initialiser of its own, so it is set here before the frame, icon and hint use it.
    m_role = style.role;

    QWidget *box = nullptr;
    QVBoxLayout *column = framedColumn(this, ConversationFrame::rounded(10, m_role, 0.08, m_role, 0.35), 16, &box);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon = IconButton::mark(style.icon, 18, m_role, box);
    icon->setObjectName(QStringLiteral("error_boundary_icon"));
    header->addWidget(icon);
    auto *title = styledText(style.title, 14, 600, &AppPalette::textPrimary, box);
    title->setObjectName(QStringLiteral("error_boundary_title"));
    header->addWidget(title, 1);
    auto *close = new IconButton(Glyph::close, 16, &AppPalette::textSecondary, box);
    close->setObjectName(QStringLiteral("error_boundary_close"));
    // The cross and the "知道了" button share this callback. It is copied to both; moving it here
    // would leave the second button without it.
    close->setOnTap(onDismiss);
    header->addWidget(close);
    column->addLayout(header);
    column->addSpacing(8);
    auto *message = styledText(m_message, 12, 400, &AppPalette::textSecondary, box);
    message->setWordWrap(true);
    message->setLineHeight(1.5);
    column->addWidget(message);
    if (!m_detailText.isEmpty()) {
        column->addSpacing(6);
        auto *detailBox = new ConversationFrame(ConversationFrame::rounded(6, &AppPalette::surfaceRaised, 1.0), box);
        auto *detailColumn = new QVBoxLayout(detailBox);
        detailColumn->setContentsMargins(8, 8, 8, 8);
        m_detail = new StyledLabel(m_detailText,
                                   [](const AppPalette &p) {
                                       TextStyle s = textStyle(11, 400, p.textSecondary);
                                       // Takes the system's fixed-width family, with the monospace
                                       // hint guiding the choice if that family cannot be matched.
                                       s.font.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
                                       s.font.setStyleHint(QFont::Monospace);
                                       return s;
                                   },
                                   detailBox);
        m_detail->setObjectName(QStringLiteral("error_boundary_detail"));
        m_detail->setWordWrap(true);
        // Limits just the display. m_detailText keeps the full text, and the feedback report uses
        // that.
        m_detail->setMaxLines(3);
        detailColumn->addWidget(m_detail);
        column->addWidget(detailBox);
    }
    if (!hint.isEmpty()) {
        column->addSpacing(8);
        m_hint = styledText(hint, 12, 500, m_role, box);
        m_hint->setObjectName(QStringLiteral("error_boundary_hint"));
        m_hint->setWordWrap(true);
        column->addWidget(m_hint);
    }
    column->addSpacing(12);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // Wrapped only when the host gave a callback, since calling an empty std::function throws. The
    // closure holds its own copy of the category: a "timeout" card calls onRetry with "timeout".
    std::function<void()> retry;
    if (onRetry)
        retry = [onRetry, category = m_category] { onRetry(category); };
    m_retry = new CorvanaButton(QStringLiteral("重试"), std::move(retry), CorvanaButtonVariant::primary,
                                CorvanaButtonSize::small, box);
    m_retry->setObjectName(QStringLiteral("agent_chat_retry"));
    m_dismiss = new CorvanaButton(QStringLiteral("知道了"), onDismiss, CorvanaButtonVariant::secondary,
                                  CorvanaButtonSize::small, box);
    // The button gets an action only if an opener is registered now. One registered after
    // construction does not bring this button to life.
    std::function<void()> report;
    if (ShellRegistry::instance().feedbackOpener()) {
        report = [this] {
            // Looked up again: the opener may have changed since the card was built.
            if (const auto &open = ShellRegistry::instance().feedbackOpener()) {
                // Text and notice are put together at the click; the notice is the message alone,
                // without category prefix or detail.
                FeedbackRequest request{QStringLiteral("agent_workspace"), feedbackErrorText()};
                request.notice = m_message;
                open(window(), request);
            }
        };
    }
    m_feedback = new CorvanaButton(QStringLiteral("反馈此问题"), std::move(report), CorvanaButtonVariant::ghost,
                                   CorvanaButtonSize::small, box);
    m_feedback->setObjectName(QStringLiteral("error_boundary_feedback"));
    actions->addWidget(m_retry);
    actions->addWidget(m_dismiss);
    // The stretch keeps retry and dismiss on the left and pushes the feedback button to the right
    // edge.
    actions->addStretch(1);
    actions->addWidget(m_feedback);
    column->addLayout(actions);
}

// Puts the category in a prefix and the detail on a line of its own. Category "timeout", message
// "M" and detail "D" give "[error_boundary/timeout] M", a line break and "D"; without detail there
// is no line break.
QString ErrorBoundaryCard::feedbackErrorText() const
{
    QString text = QStringLiteral("[error_boundary/") + m_category + QStringLiteral("] ") + m_message;
    if (!m_detailText.isEmpty())
        text += QStringLiteral("\n") + m_detailText;
    return text;
}

} // namespace corvana

#include "moc_status_cards.cpp"
