/*
 * Builds a follow-up's timeline card, the banner for a failed refresh, and the list that hosts the
 * cards. FollowupTimelineList::setRows stores the row inputs, then passes their ids as keys with
 * sameCardInputs as the test for whether a built card still matches its row. The list's factory
 * reads the same stored rows by index, so rows and keys have to change together. A card keeps its
 * own copy of the inputs and builds its time column, node and body from them in its constructor.
 * Taps leave through the action callbacks, which receive copies of the follow-up or attachment.
 */
#include "app/crm/contacts/followups/ui/followup_timeline_card.h"

#include "app/core/feature_flags.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/crm/contacts/followups/ui/attachment_tile.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_provider.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace corvana {

namespace {

using RoleFn = std::function<QColor(const AppPalette &)>;

// An absent value and an empty string count the same here. A true result also means the optional
// holds a value, so callers dereference it straight after this test.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

QString clockText(const DateTime &at)
{
    const DateTime local = at.toLocal();
    return twoDigits(local.hour()) + QLatin1Char(':') + twoDigits(local.minute());
}

// The four-iterator form of std::equal also compares the lengths, so an added or removed
// attachment makes the lists differ. Order counts too: the same attachments in another sequence
// are not equal, which matters because the tiles are laid out in list order.
bool sameAttachments(const std::vector<FollowupAttachment> &a, const std::vector<FollowupAttachment> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const FollowupAttachment &x, const FollowupAttachment &y) {
        return x.id == y.id && x.filename == y.filename && x.originalFilename == y.originalFilename
               && x.fileType == y.fileType && x.fileSize == y.fileSize && x.thumbnailUrl == y.thumbnailUrl
               && x.downloadUrl == y.downloadUrl;
    });
}

// A small text on a tint of its colour (needs, next action, source badge).
class TintChip : public QWidget
{
public:
    TintChip(QString text, RoleFn color, int pixelSize, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_color(std::move(color))
        , m_size(pixelSize)
    {
        // Reads the member, not the parameter, because the parameter was already moved from in the
        // initialiser list.
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override
    {
        // Only the font of this style is used, so the black is arbitrary. The extra 12 and 4
        // pixels leave 6 at each side and 2 above and below the text. With the fixed size policy a
        // layout gives the chip this size, and paintEvent needs no margins of its own because it
        // centres the text.
        const QFontMetrics m(textStyle(m_size, 500, Qt::black).font);
        return {m.horizontalAdvance(m_text) + 12, m.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        // The colour is looked up at each paint instead of being stored, so a repaint picks up the
        // palette then in force. The function is called unchecked and must not be empty.
        const QColor color = m_color(p);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(color, 0.14));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        const TextStyle style = textStyle(m_size, 500, color);
        painter.setFont(style.font);
        painter.setPen(style.color);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    RoleFn m_color;
    int m_size;
};

// The dot (or the stage-change ring) and the line that joins a day's cards.
class TimelineNode : public QWidget
{
public:
    static constexpr int ringWidth = 14;
    static constexpr int dotWidth = 8;

    TimelineNode(bool ring, bool firstOfDay, bool joinsNext, QWidget *parent)
        : QWidget(parent)
        , m_ring(ring)
        , m_first(firstOfDay)
    {
        setFixedWidth(ring ? ringWidth : dotWidth);
        if (joinsNext) {
            // This child only holds the line's geometry. A plain QWidget draws nothing itself;
            // paintEvent of the node fills the child's rectangle with the border colour.
            m_line = new QWidget(this);
            m_line->setObjectName(QStringLiteral("timeline_node_line"));
        }
    }
    [[nodiscard]] QWidget *line() const { return m_line; }
    [[nodiscard]] QColor color() const
    {
        const AppPalette &p = AppPalette::of(this);
        // The ring wins over the day's first card: a stage change on that card gives the warning
        // colour, not the accent.
        if (m_ring)
            return p.warning;
        return m_first ? p.accent : p.border;
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The line starts below the mark's slot and runs to the bottom edge. In a node 100 high it
        // begins at 4 + 14 = 18 and is 82 long. The lower bound of 0 keeps the length from going
        // negative while the node is shorter than 18.
        if (m_line)
            m_line->setGeometry(width() / 2, nodeTop + ringWidth, 1, std::max(0, height() - nodeTop - ringWidth));
    }
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Both shapes use the ring's height for their centre, so dot and ring sit at the same
        // level, 4 + 7 = 11 from the top. The ring's radius of 6 plus half its 2 pixel pen fills
        // the 14 pixel width, and the dot's radius of 4 fills its 8.
        const QPointF centre(width() / 2.0, nodeTop + ringWidth / 2.0);
        if (m_ring) {
            painter.setPen(QPen(p.warning, 2));
            painter.setBrush(withAlpha(p.warning, 0.2));
            painter.drawEllipse(centre, 6, 6);
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.warning);
            painter.drawEllipse(centre, 3, 3);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color());
            painter.drawEllipse(centre, 4, 4);
        }
        if (m_line) {
            painter.fillRect(m_line->geometry(), p.border);
        }
    }

private:
    static constexpr int nodeTop = 4;
    bool m_ring;
    bool m_first;
    QWidget *m_line = nullptr;
};

// A rounded surface: the card body (surface with a border) and the lightly
// tinted details block inside it.
class RoundedPanel : public QWidget
{
public:
    RoundedPanel(bool bordered, qreal radius, QWidget *parent)
        : QWidget(parent)
        , m_bordered(bordered)
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(m_bordered ? QPen(p.border, 1) : QPen(Qt::NoPen));
        painter.setBrush(m_bordered ? p.surface : withAlpha(p.textTertiary, 0.08));
        // The half-pixel inset puts the 1 pixel border on pixel centres and inside the widget; on
        // the bare rectangle, half of the stroke would fall outside and be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    bool m_bordered;
    qreal m_radius;
};

QWidget *plainExpandable(const QString &text, bool italic, QWidget *parent)
{
    // The style function captures the flag by value because the label keeps the function beyond
    // this call.
    auto *label = new StyledLabel(text, [italic](const AppPalette &p) {
        TextStyle style = textStyle(13, 400, italic ? p.textSecondary : p.textPrimary);
        style.font.setItalic(italic);
        return style;
    }, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// ---------------------------------------------------------------- helpers

bool sameCardInputs(const FollowupCardInputs &a, const FollowupCardInputs &b)
{
    // Compares more than the visible text: the edit and delete handlers pass on the whole
    // follow-up copied at build time, so a card with an outdated projectId would hand on old data.
    // A field newly used by the card or its callbacks has to be added here, or a change in it
    // alone would go unnoticed.
    const Followup &x = a.followup;
    const Followup &y = b.followup;
    return a.firstOfDay == b.firstOfDay && a.lastOfDay == b.lastOfDay && a.stageChanged == b.stageChanged
           && a.olderStage == b.olderStage && a.changeKind == b.changeKind && a.dealStage == b.dealStage && x.id == y.id
           && x.projectId == y.projectId && x.screenshotId == y.screenshotId && x.summary == y.summary
           && x.needs == y.needs && x.amount == y.amount && x.nextAction == y.nextAction && x.notes == y.notes
           && x.thumbnailUrl == y.thumbnailUrl && x.imageUrl == y.imageUrl && x.thumbnailUrls == y.thumbnailUrls
           && x.imageUrls == y.imageUrls && x.localImagePaths == y.localImagePaths && x.createdAt == y.createdAt
           && x.updatedAt == y.updatedAt && x.salesStage == y.salesStage && x.source == y.source
           && sameAttachments(x.attachments, y.attachments);
}

QString followupSourceBadge(const Followup &followup)
{
    // A screenshot id is enough for the AI badge whatever the source says; without one, the source
    // must begin with "ai_". The || binds tighter than the conditional, so both tests together
    // choose the text.
    return present(followup.screenshotId) || followup.source.startsWith(u"ai_") ? QStringLiteral("AI")
                                                                                 : QStringLiteral("手");
}

QString followupDayText(const DateTime &at)
{
    // Month and day are read after the conversion to local time, so a moment near midnight can
    // fall on another day than in UTC. There is no padding and no year: 7 March gives "3月7日" in
    // any year.
    const DateTime local = at.toLocal();
    return QString::number(local.month()) + QStringLiteral("月") + QString::number(local.day()) + QStringLiteral("日");
}

bool followupHasScreenshots(const Followup &followup)
{
    // With local storage only non-empty paths count, so a list of blank strings means no
    // screenshots. Otherwise a non-empty thumbnail list or the single thumbnail address decides;
    // imageUrls and imageUrl are not consulted.
    if (FeatureFlags::isLocalScreenshotStorage())
        return std::any_of(followup.localImagePaths.begin(), followup.localImagePaths.end(),
                           [](const QString &p) { return !p.isEmpty(); });
    return !followup.thumbnailUrls.isEmpty() || present(followup.thumbnailUrl);
}

// ---------------------------------------------------------------- card

FollowupTimelineCard::FollowupTimelineCard(FollowupCardInputs inputs, const FollowupCardParts &parts,
                                           FollowupCardActions actions, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("timelineCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_time = buildTimeColumn();
    row->addWidget(m_time, 0, Qt::AlignTop);
    // The node is added to the row without an alignment, unlike the time column, so it stretches
    // to the card's full height and its line can reach the bottom. The last card of a day gets no
    // line.
    auto *node = new TimelineNode(showsStageChange(), m_inputs.firstOfDay, !m_inputs.lastOfDay, this);
    m_node = node;
    m_line = node->line();
    // The narrow dot sits in the ring's place, so nodes, lines and bodies line up across cards.
    const int pad = (TimelineNode::ringWidth - node->width()) / 2;
    // For a ring the pad is 0, giving 8 + 14 + 12 = 34 pixels between time column and body. For a
    // dot it is (14 - 8) / 2 = 3, giving 11 + 8 + 15 = 34 as well. The node's width is usable
    // before any layout pass because setFixedWidth applies it at once.
    row->addSpacing(8 + pad);
    row->addWidget(node);
    row->addSpacing(12 + pad);
    auto *holder = new QWidget(this);
    auto *holderColumn = new QVBoxLayout(holder);
    // The gap below the body lies inside the card, so the node's line runs through it towards the
    // next card. After a day's last card the gap doubles from 8 to 16 to set the days apart.
    holderColumn->setContentsMargins(0, 0, 0, m_inputs.lastOfDay ? 16 : 8);
    m_body = buildBody(parts);
    holderColumn->addWidget(m_body);
    row->addWidget(holder, 1);
}

bool FollowupTimelineCard::showsStageChange() const
{
    // The second condition is also what allows buildBody to dereference olderStage after calling
    // this.
    return m_inputs.stageChanged && m_inputs.olderStage.has_value();
}

QWidget *FollowupTimelineCard::buildTimeColumn()
{
    const Followup &f = m_inputs.followup;
    auto *column = new QWidget(this);
    column->setFixedWidth(timeColumnWidth);
    auto *lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    // Each call appends below the previous one, so the order of the calls is the order on screen:
    // day, clock, edited mark. The label is returned so that the caller can name it.
    auto addLine = [&](const QString &text, StyledLabel::StyleFn style) {
        auto *label = new StyledLabel(text, std::move(style), column);
        label->setAlignment(Qt::AlignRight);
        lines->addWidget(label, 0, Qt::AlignRight);
        return label;
    };
    if (m_inputs.firstOfDay)
        addLine(followupDayText(f.createdAt), [](const AppPalette &p) { return textStyle(12, 600, p.textPrimary); })
            ->setObjectName(QStringLiteral("timelineDay"));
    addLine(clockText(f.createdAt), [](const AppPalette &p) { return textStyle(12, 400, p.textSecondary); })
        ->setObjectName(QStringLiteral("timelineClock"));
    // The mark needs an update more than 60 seconds after creation, counted in microseconds. A gap
    // of exactly 60 seconds shows nothing, 61 seconds shows the mark, and an update time before
    // the creation time gives a negative difference and no mark.
    if (f.updatedAt && f.updatedAt->microsecondsSinceEpoch() - f.createdAt.microsecondsSinceEpoch() > 60'000'000) {
        auto *edited = addLine(QStringLiteral("已编辑"), [](const AppPalette &p) { return textStyle(10, 400, p.textTertiary); });
        edited->setObjectName(QStringLiteral("timelineEdited"));
        edited->setToolTip(QStringLiteral("编辑于 ") + followupDayText(*f.updatedAt) + QLatin1Char(' ')
                           + clockText(*f.updatedAt));
        m_edited = edited;
    }
    const QString source = followupSourceBadge(f);
    const bool ai = source == u"AI";
    auto *badge = new TintChip(source, [ai](const AppPalette &p) { return ai ? p.accent : p.textTertiary; }, 10, column);
    badge->setObjectName(QStringLiteral("timelineSource"));
    lines->addWidget(badge, 0, Qt::AlignRight);
    return column;
}

QWidget *FollowupTimelineCard::buildBody(const FollowupCardParts &parts)
{
    const Followup &f = m_inputs.followup;
    auto *body = new RoundedPanel(true, 10, this);
    body->setObjectName(QStringLiteral("timeline_card_body_") + f.id);
    auto *outer = new QVBoxLayout(body);
    // One pixel on each side keeps the banner and the content off the border that the panel paints
    // along its edge.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    if (showsStageChange() && parts.stageChangeBanner) {
        // The stage reached is the one recorded with the follow-up; if that is absent or empty,
        // the deal's present stage; and if that is missing too, "initial".
        const QString reached = present(f.salesStage)     ? *f.salesStage
                                : present(m_inputs.dealStage) ? *m_inputs.dealStage
                                                              : QStringLiteral("initial");
        // The part factories are called without a parent, so the returned widget is put under the
        // body here, which then owns it. A null result simply leaves the banner out.
        if (QWidget *banner = parts.stageChangeBanner(m_inputs.changeKind, *m_inputs.olderStage, reached)) {
            banner->setParent(body);
            banner->setObjectName(QStringLiteral("timelineStageChange"));
            outer->addWidget(banner);
        }
    }
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(12, 10, 12, 12);
    inner->setSpacing(8);
    outer->addLayout(inner);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    // The stage recorded with the follow-up is preferred and gets the label in front of it. Only
    // without one does the deal's current stage appear, unlabelled and with false as the second
    // argument, so the two cases can be told apart.
    if (present(f.salesStage)) {
        header->addWidget(new StyledLabel(QStringLiteral("记录时"),
                                          [](const AppPalette &p) { return textStyle(11, 400, p.textTertiary); }, body));
        if (parts.stageBadge)
            if (QWidget *badge = parts.stageBadge(*f.salesStage, true)) {
                badge->setParent(body);
                header->addWidget(badge);
            }
    } else if (present(m_inputs.dealStage) && parts.stageBadge) {
        if (QWidget *badge = parts.stageBadge(*m_inputs.dealStage, false)) {
            badge->setParent(body);
            header->addWidget(badge);
        }
    }
    header->addStretch();
    // Both handlers below capture their own copy of this follow-up and of their action, so a tap
    // hands on the record as the card was built from it and reads none of the card's members. An
    // unset action makes the tap do nothing.
    const Followup snapshot = f;
    auto *edit = new IconButton(Glyph::edit, 14, &AppPalette::textSecondary, body);
    edit->setObjectName(QStringLiteral("timelineEdit"));
    edit->setToolTip(QStringLiteral("编辑"));
    edit->setAccessibleName(QStringLiteral("编辑"));
    edit->setHitSize(QSize(24, 24));
    edit->setOnTap([action = m_actions.edit, snapshot] {
        if (action)
            action(snapshot);
    });
    auto *remove = new IconButton(Glyph::trash, 14, &AppPalette::textSecondary, body);
    remove->setObjectName(QStringLiteral("timelineDelete"));
    remove->setToolTip(QStringLiteral("删除"));
    remove->setAccessibleName(QStringLiteral("删除"));
    remove->setHitSize(QSize(24, 24));
    remove->setOnTap([action = m_actions.remove, snapshot] {
        if (action)
            action(snapshot);
    });
    header->addWidget(edit);
    header->addWidget(remove);
    inner->addLayout(header);

    // Once set, expandableText must return a widget: the result is used without a null test, here
    // and for the notes.
    if (present(f.summary) && parts.expandableText) {
        QWidget *summary = parts.expandableText(*f.summary, false);
        summary->setParent(body);
        summary->setObjectName(QStringLiteral("timelineSummary"));
        inner->addWidget(summary);
    }
    const bool screenshots = followupHasScreenshots(f);
    if (screenshots && parts.screenshots)
        if (QWidget *strip = parts.screenshots(f)) {
            strip->setParent(body);
            inner->addWidget(strip);
        }
    const bool details = !f.needs.isEmpty() || present(f.amount) || present(f.nextAction) || present(f.notes);
    if (details) {
        auto *block = new RoundedPanel(false, 6, body);
        block->setObjectName(QStringLiteral("timelineDetails"));
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(6);
        // The chip row is created only when it will hold something. A follow-up with notes alone
        // gets the tinted block with just the text, without an empty row and its spacing above.
        if (!f.needs.isEmpty() || present(f.amount) || present(f.nextAction)) {
            auto *flow = new QWidget(block);
            auto *chips = new ChipFlowLayout(flow, 6);
            for (const QString &need : f.needs)
                chips->addWidget(new TintChip(need, [](const AppPalette &p) { return p.warning; }, 11, flow));
            if (present(f.amount)) {
                auto *amount = new QWidget(flow);
                auto *line = new QHBoxLayout(amount);
                line->setContentsMargins(0, 0, 0, 0);
                line->setSpacing(4);
                line->addWidget(IconButton::mark(Glyph::payment, 12, &AppPalette::success, amount));
                line->addWidget(new StyledLabel(*f.amount, [](const AppPalette &p) { return textStyle(12, 600, p.success); },
                                                amount));
                chips->addWidget(amount);
            }
            if (present(f.nextAction)) {
                auto *next = new QWidget(flow);
                auto *line = new QHBoxLayout(next);
                line->setContentsMargins(0, 0, 0, 0);
                line->setSpacing(4);
                line->addWidget(IconButton::mark(Glyph::arrowForward, 12, &AppPalette::info, next));
                line->addWidget(new TintChip(*f.nextAction, [](const AppPalette &p) { return p.info; }, 11, next));
                chips->addWidget(next);
            }
            column->addWidget(flow);
        }
        if (present(f.notes) && parts.expandableText) {
            QWidget *notes = parts.expandableText(*f.notes, true);
            notes->setParent(block);
            column->addWidget(notes);
        }
        inner->addWidget(block);
    }
    // The test looks at the data, not at what was drawn. A summary that cannot be shown because
    // expandableText is unset still counts as content, so the placeholder does not claim the
    // record is empty.
    if (!present(f.summary) && !details && !screenshots && f.attachments.empty()) {
        m_empty = plainExpandable(QStringLiteral("（无内容）"), true, body);
        m_empty->setObjectName(QStringLiteral("timelineEmpty"));
        inner->addWidget(m_empty);
    }
    if (!f.attachments.empty()) {
        // The rule separates the attachments from the details block only; directly after a summary
        // or screenshots the layout's spacing does that alone.
        if (details)
            inner->addWidget(new HairlineRule(body));
        auto *title = new QHBoxLayout;
        title->setSpacing(4);
        title->addWidget(IconButton::mark(Glyph::paperClip, 12, &AppPalette::textTertiary, body));
        auto *count = new StyledLabel(QStringLiteral("附件 (") + QString::number(f.attachments.size()) + QLatin1Char(')'),
                                      [](const AppPalette &p) { return textStyle(11, 500, p.textTertiary); }, body);
        count->setObjectName(QStringLiteral("timelineAttachmentCount"));
        title->addWidget(count);
        title->addStretch();
        inner->addLayout(title);
        auto *tiles = new QWidget(body);
        auto *flow = new ChipFlowLayout(tiles, 8);
        for (const FollowupAttachment &a : f.attachments) {
            // Without a resolver the tile is given an empty address. The attachment is captured by
            // value below, so the tap does not depend on the loop variable.
            const QString address = parts.thumbnailAddress ? parts.thumbnailAddress(a) : QString();
            flow->addWidget(new AttachmentTile(a, address, [open = m_actions.openAttachment, a] {
                if (open)
                    open(a);
            }, tiles));
        }
        inner->addWidget(tiles);
    }
    return body;
}

QStringList FollowupTimelineCard::timeTexts() const
{
    QStringList out;
    // The source badge is a TintChip, not a StyledLabel, so it is left out of this list;
    // sourceText reports it instead.
    for (const auto *label : m_time->findChildren<StyledLabel *>())
        out.append(label->text());
    return out;
}

QString FollowupTimelineCard::editedTooltip() const
{
    return m_edited ? m_edited->toolTip() : QString();
}

QString FollowupTimelineCard::sourceText() const
{
    return followupSourceBadge(m_inputs.followup);
}

bool FollowupTimelineCard::showsEmpty() const
{
    return m_empty != nullptr;
}

QColor FollowupTimelineCard::nodeColor() const
{
    // The cast holds because the constructor stores nothing but a TimelineNode in m_node. The
    // answer follows the current palette, as it is worked out on each call.
    return static_cast<TimelineNode *>(m_node)->color();
}

int FollowupTimelineCard::heightForWidth(int width) const
{
    // Wrapped text makes the height depend on the width, so the layout is asked first. A box
    // layout reports -1 when none of its items has such a dependency, and then the size hint's
    // height is used.
    const int h = layout()->totalHeightForWidth(width);
    return h > 0 ? h : sizeHint().height();
}

// ---------------------------------------------------------------- banner

FollowupRefreshFailedBanner::FollowupRefreshFailedBanner(std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("followupRefreshFailedBanner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(IconButton::mark(Glyph::errorOutline, 16, &AppPalette::warning, this));
    auto *text = new StyledLabel(QStringLiteral("跟进记录刷新失败，当前显示的是上次加载的数据"),
                                 [](const AppPalette &p) { return textStyle(12, 500, p.warning); }, this);
    // Together with the stretch factor of 1 below, wrapping lets the message take the width left
    // by the icon and the button and grow downwards when the banner is narrow.
    text->setWordWrap(true);
    row->addWidget(text, 1);
    m_retry = new CorvanaButton(QStringLiteral("重试"), std::move(onRetry), CorvanaButtonVariant::secondary,
                                CorvanaButtonSize::small, this);
    row->addWidget(m_retry);
}

void FollowupRefreshFailedBanner::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(p.warning, 0.35), 1));
    painter.setBrush(withAlpha(p.warning, 0.1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---------------------------------------------------------------- list

FollowupTimelineList::FollowupTimelineList(CardFactory factory, QWidget *parent)
    : LazyCardList(
          [this, factory = std::move(factory)](int row, QWidget *host) -> QWidget * {
              // This closure goes to the base class before m_rows has been constructed, so it must
              // not run until construction is over. It indexes the rows held at the time of the
              // call, and the row number must be within them.
              return factory(m_rows[size_t(row)], host);
          },
          parent)
{
    setObjectName(QStringLiteral("followupTimelineList"));
    setRowMargins(20, 16, 80); // room for the floating add button below
}

void FollowupTimelineList::setRows(std::vector<FollowupCardInputs> rows)
{
    // The rows are replaced before setRowKeys is called, because both the comparison below and the
    // factory read m_rows by the new index. The comparison can still see the old state, since each
    // card holds its own copy of its inputs.
    m_rows = std::move(rows);
    QStringList keys;
    keys.reserve(qsizetype(m_rows.size()));
    for (const auto &row : m_rows)
        keys.append(row.followup.id);
    setRowKeys(keys, [this](QWidget *card, int row) {
        // The cast relies on the factory returning FollowupTimelineCard objects only; builtCards
        // and cardFor rely on the same.
        return sameCardInputs(static_cast<FollowupTimelineCard *>(card)->inputs(), m_rows[size_t(row)]);
    });
}

QList<FollowupTimelineCard *> FollowupTimelineList::builtCards() const
{
    QList<FollowupTimelineCard *> out;
    const QList<QWidget *> built = builtWidgets();
    for (QWidget *card : built)
        out.append(static_cast<FollowupTimelineCard *>(card));
    return out;
}

FollowupTimelineCard *FollowupTimelineList::cardFor(const QString &followupId) const
{
    // A null from widgetFor stays null through the cast, so callers should test the result before
    // using it.
    return static_cast<FollowupTimelineCard *>(widgetFor(followupId));
}

} // namespace corvana

#include "moc_followup_timeline_card.cpp"
