/*
 * Builds two widgets from chat data: a framed report card, and the strip under a reply with its
 * time, a copy action, two rating actions and the credits used. The report card is laid out once
 * in its constructor. The footer keeps its state in a few members (copied, rating, submitting),
 * and each change to them is followed by refresh, which repaints the actions from that state. A
 * rating goes through a coroutine that may outlive the footer, so it checks that the widget still
 * exists after waiting. The retry wait used for sending is shared by all footers.
 */
#include "app/agent/workspace/cards/reply_footer.h"

#include "app/agent/engine/tools/tool_shared.h"
#include "app/agent/workspace/cards/card_blocks.h"
#include "app/core/logger.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/selectable_text.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

using namespace cards;

namespace {

// Returned by reference to a function-local static, so that a replacement assigned through it
// applies to every later rating in the process.
agent_api::RetryWait &footerRatingWait()
{
    static agent_api::RetryWait wait;
    return wait;
}

// Pads to two digits with a leading zero: 7 becomes "07", 15 stays "15".
QString footerTwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A glyph and a caption-sized word; the colour follows the state it is given.
class FooterAction : public Clickable
{
public:
    FooterAction(std::function<void()> action, QWidget *parent) : Clickable(std::move(action), parent)
    {
        // A narrow bubble must not squeeze the words into their first letter.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Hides QWidget::show() for callers that hold a FooterAction. The width depends on the word,
    // so updateGeometry is needed along with update: going from "复制" to "已复制" would otherwise
    // leave the old fixed width in place.
    void show(Glyph glyph, const QString &text, QColor AppPalette::*role)
    {
        m_glyph = glyph;
        m_text = text;
        // Keeps which palette entry to use, not a colour; paintEvent looks it up in the current
        // palette on each paint.
        m_role = role;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] Glyph glyph() const { return m_glyph; }
    [[nodiscard]] QColor AppPalette::*role() const { return m_role; }
    [[nodiscard]] QSize sizeHint() const override
    {
        const QFontMetrics metrics(textStyle(12, 400, QColor()).font);
        // Left padding 6, glyph 14, gap 4, the word, right padding 6. paintEvent starts the word
        // at x = 24, which is 6 + 14 + 4, so the two places must change together, as must the
        // font.
        return {6 + 14 + 4 + metrics.horizontalAdvance(m_text) + 6, 24};
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::of(this);
        QColor ink = palette.*m_role;
        if (!isEnabled())
            ink = withAlpha(ink, 0.4);
        // The hover tint goes down before the glyph and word, so that it lies behind them.
        if (isHovered() && isActive()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(palette.textPrimary, 0.06));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        paintGlyph(p, m_glyph, QRectF(6, (height() - 14) / 2.0, 14, 14), ink);
        p.setFont(textStyle(12, 400, ink).font);
        p.setPen(ink);
        p.drawText(QRect(24, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    Glyph m_glyph = Glyph::copy;
    QString m_text;
    QColor AppPalette::*m_role = &AppPalette::textSecondary;
};

} // namespace

// Both the period and the report text may be missing. Each part is added only when it has content,
// so an empty card still shows its header.
WarReportCard::WarReportCard(const Json &card, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("war_report_card"));
    const QString period = anyText(card, "period").value_or(QString());
    const QString report = anyText(card, "report").value_or(QString());
    QStringList meta;
    if (!period.isEmpty())
        meta.append(warReportPeriodLabel(period));
    if (hasValue(card, "company_count"))
        meta.append(QStringLiteral("覆盖公司 ") + json::textOf(card.at("company_count")) + QStringLiteral(" 家"));
    // The separator appears only between two parts: a count of 12 without a period gives just
    // "覆盖公司 12 家".
    m_meta = meta.join(QStringLiteral(" · "));

    QWidget *box = nullptr;
    QVBoxLayout *column = framedColumn(this, ConversationFrame::rounded(10, &AppPalette::surface, 1.0, &AppPalette::border, 1.0), 12, &box);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(IconButton::mark(Glyph::assessment, 16, &AppPalette::accent, box));
    header->addWidget(sectionTitleText(QStringLiteral("战报"), box));
    // Either the meta label or a stretch takes the spare width, which keeps the icon and title at
    // the left edge.
    if (!m_meta.isEmpty()) {
        header->addSpacing(2);
        auto *metaLabel = styledText(m_meta, 12, 400, &AppPalette::textSecondary, box);
        metaLabel->setObjectName(QStringLiteral("war_report_meta"));
        metaLabel->setMaxLines(1);
        header->addWidget(metaLabel, 1);
    } else {
        header->addStretch(1);
    }
    column->addLayout(header);
    if (!report.isEmpty()) {
        column->addSpacing(8);
        // Painted from one layout: a report runs to thousands of characters.
        auto *text = new SelectableText(
            report, [](const AppPalette &p) { return textStyle(15, 400, p.textPrimary); }, box);
        text->setLineHeight(1.5);
        text->setObjectName(QStringLiteral("war_report_text"));
        column->addWidget(text);
    }
}

// The text to copy is worked out once from the message here; the footer does not keep the message
// itself.
ReplyFooter::ReplyFooter(const ChatMessage &message, QWidget *parent)
    : QWidget(parent), m_messageId(message.id), m_copyText(copyText(message))
{
    setObjectName(QStringLiteral("reply_footer"));
    // An empty trace id counts as none, so rate tests only whether m_traceId is set.
    if (message.executionTraceId && !message.executionTraceId->isEmpty())
        m_traceId = message.executionTraceId;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    auto *divider = new ConversationFrame(
        [](QPainter &p, const AppPalette &palette, const QRectF &rect) {
            p.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 0.5), withAlpha(palette.border, 0.3));
        },
        this);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    const DateTime local = message.timestamp.toLocal();
    m_time = new StyledLabel(footerTwoDigits(local.hour()) + QStringLiteral(":") + footerTwoDigits(local.minute()),
                             [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    row->addWidget(m_time);
    row->addSpacing(6);
    QPointer<ReplyFooter> self(this);
    // Without text to copy there is no copy action, which is why refresh tests m_copy first but
    // uses the rating actions directly.
    if (m_copyText) {
        auto *copy = new FooterAction([this] { this->copy(); }, this);
        copy->setObjectName(QStringLiteral("reply_footer_copy"));
        m_copy = copy;
        row->addWidget(copy);
    }
    // The click does not wait for the task: rate runs up to its first suspension here and finishes
    // later from the event loop.
    auto *helpful = new FooterAction([this] { auto rating = rate(Rating::positive); }, this);
    helpful->setObjectName(QStringLiteral("reply_footer_helpful"));
    m_helpful = helpful;
    row->addWidget(helpful);
    auto *unhelpful = new FooterAction([this] { auto rating = rate(Rating::negative); }, this);
    unhelpful->setObjectName(QStringLiteral("reply_footer_unhelpful"));
    m_unhelpful = unhelpful;
    row->addWidget(unhelpful);
    // Absent, zero and negative credits all leave the label out.
    if (message.credit && *message.credit > 0) {
        row->addSpacing(6);
        row->addWidget(IconButton::mark(Glyph::bolt, 12, &AppPalette::textSecondary, this));
        m_credit = new StyledLabel(QStringLiteral("消耗 ") + QString::number(*message.credit) + QStringLiteral(" 积分"),
                                   [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
        m_credit->setObjectName(QStringLiteral("reply_footer_credit"));
        row->addWidget(m_credit);
    }
    row->addStretch(1);
    column->addLayout(row);
    m_copiedTimer = new QTimer(this);
    m_copiedTimer->setSingleShot(true);
    m_copiedTimer->setInterval(2000);
    connect(m_copiedTimer, &QTimer::timeout, this, [this] {
        m_copied = false;
        refresh();
    });
    // Gives the actions their first glyphs and words, so it must come after both rating actions
    // exist.
    refresh();
}

QString ReplyFooter::timeText() const
{
    return m_time->text();
}

// The message text wins over its card. Blank candidates are skipped but the chosen one is returned
// untrimmed: a structured output with summary "  " and title "Q3" yields "Q3".
std::optional<QString> ReplyFooter::copyText(const ChatMessage &message)
{
    if (message.text && !message.text->trimmed().isEmpty())
        return message.text;
    if (!message.card || !message.card->is_object())
        return std::nullopt;
    const Json &card = *message.card;
    const QString type = json::stringAt(card, "type").value_or(QString());
    if (type == u"war_report") {
        const QString report = anyText(card, "report").value_or(QString());
        if (!report.trimmed().isEmpty())
            return report;
    } else if (type == u"structured_output") {
        const auto data = card.find("data");
        if (data != card.end() && data->is_object()) {
            for (const char *key : {"summary", "title"}) {
                const QString text = anyText(*data, key).value_or(QString());
                if (!text.trimmed().isEmpty())
                    return text;
            }
        }
    }
    return std::nullopt;
}

void ReplyFooter::copy()
{
    if (!m_copyText || m_copyText->isEmpty())
        return;
    QGuiApplication::clipboard()->setText(*m_copyText);
    // Restarting gives each press its full two seconds: presses at 0 s and 1.5 s turn the label
    // back at 3.5 s.
    m_copiedTimer->stop();
    m_copied = true;
    m_copiedTimer->start();
    refresh();
}

// Pressing the active choice again clears the mark and returns without sending. Without a trace id
// the choice is only shown and thanked for; otherwise it is sent as 5 or 1.
QCoro::Task<> ReplyFooter::rate(Rating rating)
{
    QPointer<ReplyFooter> self(this);
    if (m_rating == rating) {
        m_rating.reset();
        refresh();
        co_return;
    }
    m_rating = rating;
    const int score = rating == Rating::positive ? 5 : 1;
    if (!m_traceId) {
        refresh();
        showInfoToast(this, rating == Rating::positive ? QStringLiteral("感谢反馈！")
                                                       : QStringLiteral("感谢反馈，我们会持续改进"));
        co_return;
    }
    const QString traceId = *m_traceId;
    // Set and shown before the wait, so both rating actions are disabled while a submission runs.
    m_submitting = true;
    refresh();
    const bool sent = co_await agent_api::submitTraceRating(traceId, score, footerRatingWait());
    // The footer may have been deleted during the wait; no member may be touched before this
    // check. The trace id and score used below are locals of the coroutine.
    if (!self)
        co_return;
    m_submitting = false;
    refresh();
    if (sent)
        Logger::info(QStringLiteral("Agent feedback submitted: traceId=") + traceId + QStringLiteral(", rating=")
                     + QString::number(score));
    else
        // Nothing keeps a failed rating on the device, so the notice does not claim so.
        showErrorToast(this, QStringLiteral("反馈同步失败"));
}

void ReplyFooter::setRatingWaitForTests(agent_api::RetryWait wait)
{
    footerRatingWait() = std::move(wait);
}

// Derives everything from the current state, so it can be called at any time after construction.
// The casts hold because the constructor stores only FooterAction objects in these members.
void ReplyFooter::refresh()
{
    if (auto *copy = static_cast<FooterAction *>(m_copy)) {
        if (m_copied)
            copy->show(Glyph::check, QStringLiteral("已复制"), &AppPalette::accent);
        else
            copy->show(Glyph::copy, QStringLiteral("复制"), &AppPalette::textSecondary);
    }
    // With no rating set both comparisons are false, and both thumbs are drawn in outline.
    const bool positive = m_rating == std::optional<Rating>(Rating::positive);
    const bool negative = m_rating == std::optional<Rating>(Rating::negative);
    static_cast<FooterAction *>(m_helpful)
        ->show(positive ? Glyph::thumbUpFilled : Glyph::thumbUp, QStringLiteral("有帮助"),
               positive ? &AppPalette::accent : &AppPalette::textSecondary);
    static_cast<FooterAction *>(m_unhelpful)
        ->show(negative ? Glyph::thumbDownFilled : Glyph::thumbDown, QStringLiteral("无帮助"),
               negative ? &AppPalette::danger : &AppPalette::textSecondary);
    m_helpful->setEnabled(!m_submitting);
    m_unhelpful->setEnabled(!m_submitting);
}

} // namespace corvana

#include "moc_reply_footer.cpp"
