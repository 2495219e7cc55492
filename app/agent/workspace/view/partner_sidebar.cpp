/*
 * Draws the list of partners in two forms, a wide column with search, sections, a brief card and
 * panel tabs, and a narrow rail of avatars and icons. The width alone picks the form, and the
 * model's changed signal leads to sync(), which refreshes just the form on show. Each refresh
 * compares the model's partners with the widgets held by partner id, replaces those that no longer
 * fit, and rebuilds a layout when the order of its keys changed. Taps and menu picks go back
 * through the model or the action callbacks. Rename, edit and delete run as coroutines that check
 * after every wait that the sidebar still exists.
 */
#include "app/agent/workspace/view/partner_sidebar.h"

#include "app/agent/partners/partner_api.h"
#include "app/agent/partners/partner_avatar.h"
#include "app/agent/partners/partner_edit_dialog.h"
#include "app/agent/partners/partner_list_model.h"
#include "app/agent/partners/partner_tables.h"
#include "app/core/api_client.h"
#include "app/core/json.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/relative_time.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace corvana {

namespace {

// The limit itself still gives the rail: resizeEvent tests for a greater width, so 160 shows the
// rail and 161 the full column.
constexpr int kSidebarExpandedFrom = 160;

// The order of the table entries is part of the contract: tabs and rail buttons are appended in
// this order and later matched to their panel by index.
struct SidebarPanelEntry
{
    PanelContent content;
    Glyph glyph;
    const char16_t *label;
};

// The navigation bar's five panels; the rail adds the brief first.
const SidebarPanelEntry kSidebarPanels[] = {
    {PanelContent::automation, Glyph::clock, u"自动化"},
    {PanelContent::actionCenter, Glyph::taskAlt, u"行动中心"},
    {PanelContent::planBoard, Glyph::bulletedList, u"任务计划"},
    {PanelContent::settings, Glyph::gear, u"设置"},
    {PanelContent::memory, Glyph::psychology, u"记忆"},
};


// Sets the accent's alpha outright, so an accent that carried its own transparency would lose it
// here.
QColor sidebarTint(const AppPalette &palette, qreal alpha)
{
    QColor tint = palette.accent;
    tint.setAlphaF(alpha);
    return tint;
}

// The selected tint or the hover fill behind a rail item.
void paintRailBackdrop(QPainter &p, const QWidget *w, const AppPalette &palette, bool selected, bool hovered,
                       qreal inset, qreal radius)
{
    // An idle item leaves the background untouched. When both flags are set, selection wins and
    // the hover fill is not drawn.
    if (!selected && !hovered)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(selected ? sidebarTint(palette, 0.12) : palette.surfaceHover);
    p.drawRoundedRect(QRectF(w->rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
}

// A count that is missing from the brief reads as 0, so a brief holding only pending_count 3 gives
// "待确认 3 · 新客户 0 · 建议跟进 0".
QString briefCountsText(const Json &brief)
{
    auto count = [&brief](const char *key) { return QString::number(json::intAt(brief, key).value_or(0)); };
    return QStringLiteral("待确认 ") + count("pending_count") + QStringLiteral(" · 新客户 ") + count("today_new_clients")
        + QStringLiteral(" · 建议跟进 ") + count("suggest_followup_count");
}

} // namespace

// ---- rail pieces ----

RailSectionHeader::RailSectionHeader(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_label(new StyledLabel(text, [](const AppPalette &p) { return AppTextStyles::captionStrong(p); }, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 4);
    row->addWidget(m_label);
    // A header without text hides itself together with its margins, so it leaves no gap in the
    // layout.
    setVisible(!text.isEmpty());
}

QString RailSectionHeader::text() const
{
    return m_label->text();
}

RailIconButton::RailIconButton(Glyph glyph, const QString &tooltip, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), m_glyph(glyph)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
}

void RailIconButton::setSelected(bool selected)
{
    // Sync passes the flag to every button on each model change, so an unchanged value must not
    // cost a repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void RailIconButton::setGlyph(Glyph glyph)
{
    m_glyph = glyph;
    update();
}

void RailIconButton::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset 2 turns the 40 px button into a 36 px backdrop. The 20 px glyph starts at 10, which
    // leaves 10 on either side.
    paintRailBackdrop(p, this, palette, m_selected, isHovered(), 2, 8);
    paintGlyph(p, m_glyph, QRectF(10, 10, 20, 20), m_selected ? palette.accent : palette.textSecondary);
}

RailPanelTab::RailPanelTab(Glyph glyph, const QString &label, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), m_glyph(glyph), m_label(label)
{
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(44, 46);
    // Expanding lets the tabs share the sidebar's width evenly, while the minimum height of 46
    // holds the glyph (6 to 24) and the label line (26 to 42).
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RailPanelTab::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void RailPanelTab::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintRailBackdrop(p, this, palette, m_selected, isHovered(), 1, 8);
    const QColor colour = m_selected ? palette.accent : palette.textSecondary;
    const qreal dpr = devicePixelRatioF();
    // The glyph and label are drawn once into a pixmap and reused until selection, colour, size or
    // pixel ratio changes. Hover is not part of the test because its fill is painted beneath the
    // pixmap. Anything new that alters the face has to join this condition, or the old picture
    // stays on screen.
    if (m_face.isNull() || m_faceSelected != m_selected || m_faceColour != colour.rgba()
        || m_face.deviceIndependentSize() != QSizeF(size()) || m_face.devicePixelRatio() != dpr) {
        // The pixmap is allocated in device pixels and then told its ratio, so the drawing below
        // can use widget coordinates: a 60 by 46 tab at ratio 2 gets 120 by 92 pixels.
        m_face = QPixmap(size() * dpr);
        m_face.setDevicePixelRatio(dpr);
        m_face.fill(Qt::transparent);
        m_faceColour = colour.rgba();
        m_faceSelected = m_selected;
        // This painter lives only inside the block, so it has finished with the pixmap before the
        // pixmap is drawn on the widget.
        QPainter face(&m_face);
        face.setRenderHint(QPainter::Antialiasing);
        // Centres the 18 px glyph across the tab; at a width of 60 it starts at x = 21.
        paintGlyph(face, m_glyph, QRectF((width() - 18) / 2.0, 6, 18, 18), colour);
        const TextStyle style = textStyle(11, m_selected ? QFont::DemiBold : QFont::Normal, colour);
        face.setFont(style.font);
        face.setPen(colour);
        face.drawText(QRect(0, 26, width(), 16), Qt::AlignCenter,
                      QFontMetrics(style.font).elidedText(m_label, Qt::ElideRight, width()));
    }
    p.drawPixmap(0, 0, m_face);
}

RailPartnerAvatar::RailPartnerAvatar(const Partner &partner, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), m_enhanced(partner.isEnhanced()), m_ring(new BusyRing(10, this))
{
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setToolTip(partner.display_name);
    setAccessibleName(partner.display_name);
    auto *avatar = new PartnerAvatar(partner, 28, this);
    avatar->move(8, 8);
    // Clicks and hover over the avatar have to reach the surrounding Clickable, as the avatar
    // covers most of its area.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ring->move(28, 28);
    m_ring->hide();
}

// The ring is a child that repaints itself, so the item needs a repaint of its own only when the
// selection backdrop changes.
void RailPartnerAvatar::setFlags(bool selected, bool running)
{
    m_ring->setVisible(running);
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

bool RailPartnerAvatar::showsRunningRing() const
{
    // isHidden() reads the ring's own flag, so the answer holds even while the rail around it is
    // not on screen; isVisible() would then be false.
    return !m_ring->isHidden();
}

void RailPartnerAvatar::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the backdrop is painted here; the avatar, the ring and the dot are child widgets that
    // draw over it.
    paintRailBackdrop(p, this, palette, m_selected, isHovered(), 1, 10);
}

// A separate child so that the dot lies over the avatar.
class RailEnhancedDot : public QWidget
{
public:
    explicit RailEnhancedDot(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(10, 10);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The outline in the surface colour separates the dot from the avatar under it. Half of
        // its 1.5 width lies outside the ellipse, and the inset of 1 keeps that 0.75 within the
        // widget.
        p.setPen(QPen(palette.surface, 1.5));
        p.setBrush(palette.accent);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// The brief's card: a raised, bordered surface that tints under the mouse.
class SidebarBriefCard : public Clickable
{
public:
    SidebarBriefCard(std::function<void()> onTap, QWidget *parent) : Clickable(std::move(onTap), parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.border, 1));
        p.setBrush(isHovered() ? palette.surfaceHover : palette.surfaceRaised);
        // Moving the path in by half a pixel puts the 1 px border on whole pixels and keeps it
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// ---- row ----

namespace {

// The row's box: margins, the avatar, the gaps and the more button's hit size.
constexpr int kSidebarRowLeft = 12;
// sizeHint() and place() both add up these values, so a new piece or gap in the row must be
// entered in both.
constexpr int kSidebarRowRight = 6;
constexpr int kSidebarRowVertical = 6;
constexpr int kSidebarRowAvatar = 28;
constexpr int kSidebarRowGap = 8;
constexpr int kSidebarRowNameGap = 4;
constexpr int kSidebarRowRing = 12;
constexpr int kSidebarRowMore = 24;
const QString kSidebarEnhancedLabel = QStringLiteral("增强");

// The height a line of `text` takes: Han characters from a fallback face can
// stand taller than the font's own line.
int sidebarRowLineHeight(const QFont &font, const QString &text)
{
    // The text is measured in a box as large as a widget may be, so the box does not limit it.
    // With a line spacing of 17 and glyphs that reach 20, the line gets 20; an empty text gets the
    // 17.
    const QFontMetrics metrics(font);
    const int drawn = text.isEmpty() ? 0
                                     : metrics.boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                                            Qt::AlignLeft | Qt::AlignTop, text).height();
    return qMax(metrics.lineSpacing(), drawn);
}

// Plain text is forced so that a name containing something like "<b>" is shown letter for letter
// instead of being read as markup. The layout is prepared for one font, and painting with another
// makes Qt lay the text out again.
QStaticText sidebarRowText(const QString &text, const QFont &font)
{
    QStaticText shown(text);
    shown.setTextFormat(Qt::PlainText);
    shown.setPerformanceHint(QStaticText::AggressiveCaching);
    shown.prepare(QTransform(), font);
    return shown;
}

// The light palette is used only to get at the font; paintEvent takes the caption style from the
// live palette. The measured line height fits as long as the caption font is the same in all
// palettes.
QFont sidebarRowTimeFont()
{
    return AppTextStyles::caption(AppPalette::light()).font;
}

} // namespace

// Everything the row shows about its partner is taken in here, and no method changes m_partner
// afterwards. When the partner reads differently, the sidebar replaces the row instead of updating
// it.
PartnerSidebarRow::PartnerSidebarRow(const Partner &partner, std::function<void()> onTap, std::function<void()> onMore,
                                     QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_partner(partner)
    , m_emoji(avatarEmoji(partner.avatar))
    , m_ring(new BusyRing(kSidebarRowRing, this))
{
    setObjectName(QStringLiteral("partner_row_") + partner.id);
    setAccessibleName(partner.display_name);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_ring->hide();
    // Without a last message m_timeShown stays empty, which sizeHint, place and paintEvent take to
    // mean that there is no time line. The wording is made once; a new last_message_at makes
    // shows() fail and leads to a new row.
    if (partner.last_message_at) {
        const QString time = formatRelativeTime(*partner.last_message_at);
        m_timeShown = sidebarRowText(time, sidebarRowTimeFont());
        m_timeLine = sidebarRowLineHeight(sidebarRowTimeFont(), time);
        setAccessibleDescription(time);
    }
    m_more = new IconButton(Glyph::moreHorizontal, 16, &AppPalette::textTertiary, this);
    m_more->setToolTip(QStringLiteral("更多操作"));
    m_more->setAccessibleName(QStringLiteral("更多操作"));
    m_more->setOnTap(std::move(onMore));
    if (partner.is_archived) {
        // Archived rows read at 55 %.
        auto *fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.55);
        setGraphicsEffect(fade);
    }
    if (avatarImageUrl(partner.avatar, ApiClient::instance().baseUrl())) {
        // The task object goes out of scope at once, but a QCoro coroutine runs on without it. For
        // that reason loadAvatar guards itself against the row's deletion.
        auto loading = loadAvatar();
    }
    // Comes last because it positions the more button and the ring and reads the time text, all of
    // which must be set up by then.
    place();
}

// Fetches the avatar picture while the row already shows the emoji. A failed fetch gives a null
// image and the emoji simply stays.
QCoro::Task<> PartnerSidebarRow::loadAvatar()
{
    QPointer<PartnerSidebarRow> self(this);
    // A copy in the coroutine's frame outlives the row, which may be deleted while the fetch is
    // running; a reference into m_partner would not.
    const std::optional<QString> avatar = m_partner.avatar;
    const QImage image = co_await fetchPartnerAvatarImage(avatar);
    if (!self || image.isNull())
        co_return;
    m_avatarImage = image;
    update(m_avatarRect);
}

TextStyle PartnerSidebarRow::nameStyle() const
{
    return textStyle(14, m_selected ? QFont::DemiBold : QFont::Normal, AppPalette::of(this).textPrimary);
}

// Measures the name once per weight. The name is fixed for the row's life, so the selected flag,
// which picks the weight, is the only key needed. It is const because sizeHint() calls it, and it
// fills cached members.
void PartnerSidebarRow::measureName() const
{
    if (m_measuredWeight == int(m_selected))
        return;
    m_measuredWeight = int(m_selected);
    const QFont font = nameStyle().font;
    m_nameLine = sidebarRowLineHeight(font, m_partner.display_name);
    m_nameNatural = unbrokenLineWidth(m_partner.display_name, font);
}

// The height must follow the same sums as place(). A name line of 20 and a time line of 16 make 20
// + 1 + 16 = 37, which exceeds the avatar's 28 and the button's 24, so the row is 37 + 12 = 49
// tall. Without a time the avatar can decide, giving 28 + 12 = 40.
QSize PartnerSidebarRow::sizeHint() const
{
    measureName();
    const int nameLine = m_nameLine;
    const int nameRow = qMax(nameLine, showsEnhancedBadge() ? StatusBadge::pillSize(kSidebarEnhancedLabel).height() : 0);
    const int texts = nameRow + (m_timeShown.text().isEmpty() ? 0 : 1 + m_timeLine);
    const int badge = showsEnhancedBadge() ? StatusBadge::pillSize(kSidebarEnhancedLabel).width() + kSidebarRowNameGap : 0;
    // The 20 is the width reserved for the name. Without a badge the hint is 12 + 28 + 8 + 20 + 8
    // + 24 + 6 = 106.
    return {kSidebarRowLeft + kSidebarRowAvatar + kSidebarRowGap + 20 + badge + kSidebarRowGap + kSidebarRowMore + kSidebarRowRight,
            2 * kSidebarRowVertical + std::max({kSidebarRowAvatar, texts, kSidebarRowMore})};
}

// Where each piece sits, as the box layout of avatar, texts and more button would put it.
void PartnerSidebarRow::place()
{
    // Example for a row of 240 by 49: inner is 37, so the avatar sits at y = 6 + 4 = 10 and the
    // more button at x = 210, y = 12.
    const int inner = height() - 2 * kSidebarRowVertical;
    m_avatarRect = QRect(kSidebarRowLeft, kSidebarRowVertical + (inner - kSidebarRowAvatar) / 2, kSidebarRowAvatar, kSidebarRowAvatar);
    m_more->move(width() - kSidebarRowRight - kSidebarRowMore, kSidebarRowVertical + (inner - kSidebarRowMore) / 2);

    measureName();
    const int nameLine = m_nameLine;
    const QSize pill = StatusBadge::pillSize(kSidebarEnhancedLabel);
    const int nameRow = qMax(nameLine, showsEnhancedBadge() ? pill.height() : 0);
    const bool timed = !m_timeShown.text().isEmpty();
    const int timeLine = timed ? m_timeLine : 0;
    const int texts = nameRow + (timed ? 1 + timeLine : 0);
    const int left = kSidebarRowLeft + kSidebarRowAvatar + kSidebarRowGap;
    // The right edge moves left as pieces are placed: first the badge, then the ring, and the name
    // gets what remains. At width 240 it starts at 202 while the name starts at 48, so a plain row
    // has 154 for its name.
    int right = width() - kSidebarRowRight - kSidebarRowMore - kSidebarRowGap;
    const int top = kSidebarRowVertical + qMax(0, (inner - texts) / 2);

    // Cleared first, so a row without a badge keeps no old rectangle.
    m_badgeRect = QRect();
    if (showsEnhancedBadge()) {
        m_badgeRect = QRect(right - pill.width(), top + (nameRow - pill.height()) / 2, pill.width(), pill.height());
        right = m_badgeRect.left() - kSidebarRowNameGap;
    }
    // isHidden() is the ring's own flag and is right even before the row is on screen, so the
    // space is reserved in time. A visible ring takes 12 + 4, which cuts the 154 above to 138.
    if (!m_ring->isHidden()) {
        m_ring->move(right - kSidebarRowRing, top + (nameRow - kSidebarRowRing) / 2);
        right -= kSidebarRowRing + kSidebarRowNameGap;
    }
    // In a very narrow row the pieces can use up all the space; the floor of 1 keeps the width
    // given to wrapping and eliding positive.
    const int nameWidth = qMax(1, right - left);
    // A sidebar drag re-places every row: a name with room to spare is shown whole without wrapping it again.
    const QString &name = m_partner.display_name;
    // Fitting needs one pixel to spare: a name measured at 100 is shown whole from 101. A name
    // with a line break takes the wrapping path whatever its width, since it has to be cut to one
    // line.
    const bool whole = !name.contains(QLatin1Char('\n')) && nameWidth >= m_nameNatural + 1;
    // True when the prepared text is already the full name in the right weight; then neither the
    // font nor the text has to be made again.
    const bool shownWhole = whole && !name.isEmpty() && name == m_nameShown.text() && m_nameShownBold == m_selected;
    if (!shownWhole) {
        // The font does not depend on the palette: no lookup up the widget tree for it.
        const QFont nameFont = textStyle(14, m_selected ? QFont::DemiBold : QFont::Normal, QColor()).font;
        const QString shown = whole ? name
                                    : elideTextLines(wrapTextLines(name, nameFont, nameWidth, layoutDirection()),
                                                     nameFont, nameWidth, 1)
                                          .join(QLatin1Char('\n'));
        // Several widths can give the same elided text, so the static text is prepared anew only
        // when its words or weight differ. The empty test also covers a text that has not been
        // prepared yet.
        if (shown != m_nameShown.text() || m_nameShownBold != m_selected || m_nameShown.text().isEmpty()) {
            m_nameShown = sidebarRowText(shown, nameFont);
            m_nameShownBold = m_selected;
        }
    }
    // Uses the height of the prepared text rather than the line height, so the name stays centred
    // next to a taller badge.
    m_namePos = QPoint(left, top + (nameRow - qRound(m_nameShown.size().height())) / 2);
    if (timed)
        m_timePos = QPoint(left, top + nameRow + 1 + (timeLine - qRound(m_timeShown.size().height())) / 2);
}

// Decides whether syncExpanded may keep this row. It lists the fields whose change calls for a new
// row, so a field the row begins to show must be added here or its changes will not appear. The id
// is left out because rows are looked up by it.
bool PartnerSidebarRow::shows(const Partner &p) const
{
    const Partner &m = m_partner;
    return m.display_name == p.display_name && m.avatar == p.avatar && m.depth_tier == p.depth_tier
        && m.last_message_at == p.last_message_at && m.is_archived == p.is_archived && m.is_pinned == p.is_pinned
        && m.is_preset == p.is_preset;
}

// The ring's visibility and the weight must be set before place(), which reads both. The direct
// call is needed because a changed flag often leaves the size as it was, and then no resize event
// follows.
void PartnerSidebarRow::setFlags(bool selected, bool running)
{
    if (m_selected == selected && m_ring->isHidden() == !running)
        return;
    if (m_selected != selected) {
        m_selected = selected;
        // The bolder name may stand taller.
        updateGeometry();
    }
    m_ring->setVisible(running);
    place();
    update();
}

void PartnerSidebarRow::resizeEvent(QResizeEvent *event)
{
    Clickable::resizeEvent(event);
    place();
}

void PartnerSidebarRow::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // All fills stay 4 px from the sides and 1 px from the top and bottom, so neighbouring rows do
    // not touch.
    const QRectF r = QRectF(rect()).adjusted(4, 1, -4, -1);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(sidebarTint(palette, 0.10));
        p.drawRoundedRect(r, 8, 8);
        p.setBrush(palette.accent);
        // The accent bar stops 6 px short of each end: in a row 49 tall the fill is 47 and the bar
        // 35.
        p.drawRect(QRectF(r.left(), r.top() + 6, 3, r.height() - 12));
    } else if (isHovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.surfaceHover);
        p.drawRoundedRect(r, 8, 8);
    }
    paintPartnerAvatar(p, m_avatarRect, m_emoji, m_avatarImage);
    const TextStyle name = nameStyle();
    p.setFont(name.font);
    p.setPen(name.color);
    p.drawStaticText(m_namePos, m_nameShown);
    // The prepared texts carry no colour of their own. The pen comes from the current palette at
    // each paint, so a theme change needs a repaint but no new layout.
    if (!m_timeShown.text().isEmpty()) {
        const TextStyle time = AppTextStyles::caption(palette);
        p.setFont(time.font);
        p.setPen(time.color);
        p.drawStaticText(m_timePos, m_timeShown);
    }
    if (showsEnhancedBadge())
        StatusBadge::paintPill(p, QRectF(m_badgeRect), kSidebarEnhancedLabel, CorvanaBadgeType::info,
                               CorvanaBadgeVariant::subtle, palette);
}

// ---- rename ----

QCoro::Task<std::optional<QString>> RenamePartnerDialog::show(QWidget *context, QString currentName)
{
    // Both holders are shared with the finish callback, which is built before the dialog exists.
    // The route is filled in once the frame is presented, and the result stays empty unless a name
    // is saved.
    auto result = std::make_shared<std::optional<QString>>();
    auto route = std::make_shared<QPointer<DialogRoute>>();
    FormTextField::Options o;
    o.label = QStringLiteral("名称");
    o.text = currentName;
    o.maxLength = 100;
    o.autofocus = true;
    auto *field = new FormTextField(o);
    field->setObjectName(QStringLiteral("rename_partner_field"));
    QPointer<FormTextField> fieldGuard(field);
    // Cancel, close, dismissal and save all end here. A call before the route is set or after it
    // has finished does nothing, so two of them in a row cannot answer twice.
    auto finish = [result, route, fieldGuard](bool save) {
        if (!*route || (*route)->isFinished())
            return;
        if (save && fieldGuard) {
            // The name is trimmed before it is stored, so "  Sales " comes back as "Sales". A name
            // of blanks leaves the dialog open.
            const QString trimmed = fieldGuard->text().trimmed();
            if (trimmed.isEmpty())
                return;
            *result = trimmed;
        }
        (*route)->finish(save ? 1 : 0);
    };
    auto *cancel = new CorvanaButton(QStringLiteral("取消"), [finish] { finish(false); }, CorvanaButtonVariant::secondary);
    auto *save = new CorvanaButton(QStringLiteral("保存"), [finish] { finish(true); });
    save->setObjectName(QStringLiteral("rename_partner_save"));
    QPointer<CorvanaButton> saveGuard(save);
    auto enable = [saveGuard](const QString &text) {
        if (saveGuard)
            saveGuard->setEnabled(!text.trimmed().isEmpty());
    };
    // textChanged reports later edits only, so the save button's first state has to be set by
    // hand.
    enable(currentName);
    QObject::connect(field, &FormTextField::textChanged, save, enable);
    DialogFrame::Options frame;
    frame.title = QStringLiteral("重命名搭档");
    frame.content = field;
    frame.actions = {cancel, save};
    frame.onClose = [finish] { finish(false); };
    *route = presentDialogFrame(context, std::move(frame));
    (*route)->setOnDismiss([finish] { finish(false); });
    auto answering = (*route)->answer();
    co_await answering;
    // A dialog closed without saving yields an empty optional, which renameFlow treats as no
    // change.
    std::optional<QString> name = *result;
    co_return name;
}

// ---- sidebar ----

PartnerSidebar::PartnerSidebar(AgentWorkspaceModel *model, PartnerSidebarActions actions, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_actions(std::move(actions))
    , m_openEditor([](QWidget *context, QString id) { return PartnerEditDialog::open(context, std::move(id)); })
{
    setObjectName(QStringLiteral("partner_sidebar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Shared by the header's add button, the empty state's button and the rail's add button, so
    // all three do the same.
    auto newPartner = [this] {
        if (m_actions.onNewPartner)
            m_actions.onNewPartner();
    };
    // Only flips the model's flag. The sidebar does not change form here; it does so in
    // resizeEvent once its width has changed.
    auto fold = [this] {
        if (m_model)
            m_model->toggleSidebarCollapsed();
    };

    // Expanded.
    m_expanded = new QWidget(this);
    auto *column = new QVBoxLayout(m_expanded);
    column->setContentsMargins(0, 12, 0, 8);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 0, 8, 0);
    header->addWidget(new StyledLabel(QStringLiteral("搭档"),
                                      [](const AppPalette &p) { return textStyle(16, QFont::DemiBold, p.textPrimary); },
                                      m_expanded));
    header->addStretch(1);
    m_add = new RailIconButton(Glyph::add, QStringLiteral("新建搭档"), newPartner, m_expanded);
    m_collapse = new RailIconButton(Glyph::chevronLeft, QStringLiteral("折叠侧栏"), fold, m_expanded);
    header->addWidget(m_add);
    header->addWidget(m_collapse);
    column->addLayout(header);
    // Typing changes nothing in the model and so raises no changed signal; the column has to be
    // synced directly.
    m_search = new SearchInput(QStringLiteral("搜索搭档"), 34, [this](const QString &text) {
        m_query = text;
        syncExpanded();
    }, false, m_expanded);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 0);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
    column->addWidget(new DividerLine(Qt::Horizontal, m_expanded));

    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);
    // The three headings are made once and kept. syncExpanded puts them into the layout and shows
    // or hides them as the sections fill and empty.
    m_pinnedTitle = new RailSectionHeader(QStringLiteral("📌 固定"), m_list);
    m_allTitle = new RailSectionHeader(QStringLiteral("全部"), m_list);
    m_archivedTitle = new RailSectionHeader(QStringLiteral("已归档"), m_list);
    m_listLayout->addStretch(1);
    m_scroll = seeThroughScrollArea(m_list, m_expanded);
    column->addWidget(m_scroll, 1);

    // Has the same stretch as the scroll area and takes its place: syncExpanded shows exactly one
    // of the two.
    m_empty = new QWidget(m_expanded);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    m_emptyLabel = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, m_empty);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyLabel, 0, Qt::AlignHCenter);
    m_emptyCreate = new CorvanaButton(QStringLiteral("新建搭档"), newPartner, CorvanaButtonVariant::primary,
                                      CorvanaButtonSize::small, m_empty);
    emptyColumn->addWidget(m_emptyCreate, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    column->addWidget(m_empty, 1);

    // Tapping the card opens the brief each time, whereas the tabs and rail buttons toggle their
    // panel.
    auto *brief = new SidebarBriefCard([this] {
        if (m_model)
            m_model->openPanel(PanelContent::briefDetail);
    }, m_expanded);
    brief->setObjectName(QStringLiteral("partner_sidebar_brief"));
    brief->setCursor(Qt::PointingHandCursor);
    auto *briefColumn = new QVBoxLayout(brief);
    briefColumn->setContentsMargins(12, 8, 12, 8);
    briefColumn->setSpacing(2);
    auto *briefTitle = new QHBoxLayout;
    briefTitle->addWidget(new StyledLabel(QStringLiteral("📋 今日简报"),
                                          [](const AppPalette &p) { return textStyle(13, QFont::DemiBold, p.textPrimary); },
                                          brief));
    briefTitle->addStretch(1);
    briefTitle->addWidget(IconButton::mark(Glyph::chevronRight, 14, &AppPalette::textTertiary, brief));
    briefColumn->addLayout(briefTitle);
    m_briefCounts = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, brief);
    m_briefCounts->setWordWrap(true);
    m_briefCounts->setMaxLines(2);
    briefColumn->addWidget(m_briefCounts);
    m_brief = brief;
    auto *briefRow = new QHBoxLayout;
    briefRow->setContentsMargins(8, 0, 8, 0);
    briefRow->addWidget(brief);
    column->addLayout(briefRow);

    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(6, 0, 6, 0);
    tabs->setSpacing(2);
    // Appended in table order, which syncExpanded relies on when it walks m_tabs and the table
    // side by side.
    for (const SidebarPanelEntry &entry : kSidebarPanels) {
        const PanelContent content = entry.content;
        auto *tab = new RailPanelTab(entry.glyph, QString::fromUtf16(entry.label), [this, content] {
            if (m_model)
                toggleSidePanel(*m_model, content);
        }, m_expanded);
        m_tabs.append(tab);
        tabs->addWidget(tab);
    }
    column->addLayout(tabs);
    outer->addWidget(m_expanded);

    // Folded rail.
    m_rail = new QWidget(this);
    auto *railColumn = new QVBoxLayout(m_rail);
    railColumn->setContentsMargins(0, 12, 0, 8);
    railColumn->setSpacing(4);
    m_expand = new RailIconButton(Glyph::bulletedList, QStringLiteral("展开侧栏"), fold, m_rail);
    m_railAdd = new RailIconButton(Glyph::add, QStringLiteral("新建搭档"), newPartner, m_rail);
    railColumn->addWidget(m_expand, 0, Qt::AlignHCenter);
    railColumn->addWidget(m_railAdd, 0, Qt::AlignHCenter);
    m_railList = new QWidget;
    m_railLayout = new QVBoxLayout(m_railList);
    m_railLayout->setContentsMargins(0, 4, 0, 4);
    m_railLayout->setSpacing(4);
    m_railLayout->addStretch(1);
    railColumn->addWidget(seeThroughScrollArea(m_railList, m_rail), 1);
    // The buttons' order in m_railPanels must match the panels array in syncRail, with the brief
    // first and the table's entries after it.
    auto addRailPanel = [this, railColumn](PanelContent content, Glyph glyph, const QString &tip) {
        auto *button = new RailIconButton(glyph, tip, [this, content] {
            if (m_model)
                toggleSidePanel(*m_model, content);
        }, m_rail);
        m_railPanels.append(button);
        railColumn->addWidget(button, 0, Qt::AlignHCenter);
    };
    addRailPanel(PanelContent::briefDetail, Glyph::article, QStringLiteral("今日简报"));
    for (const SidebarPanelEntry &entry : kSidebarPanels)
        addRailPanel(entry.content, entry.glyph, QString::fromUtf16(entry.label));
    outer->addWidget(m_rail);
    // Has to agree with the starting value of m_expandedLayout, because resizeEvent returns early
    // while that flag matches the width.
    m_rail->hide();

    if (m_model)
        connect(m_model, &AgentWorkspaceModel::changed, this, &PartnerSidebar::sync);
    // The signal reports later changes only, so the partners already in the model are shown by
    // this first call.
    sync();
}

PartnerSidebar::~PartnerSidebar()
{
    // The menu is closed with the sidebar, so it does not stay open for rows that are gone.
    if (m_menu)
        m_menu->closeMenu();
}

void PartnerSidebar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool expanded = event->size().width() > kSidebarExpandedFrom;
    if (expanded == m_expandedLayout)
        return;
    m_expandedLayout = expanded;
    m_expanded->setVisible(expanded);
    m_rail->setVisible(!expanded);
    // The hidden form is not kept up to date, so the one that now appears has to catch up with the
    // model.
    sync();
}

// The pointer leads into the model's own list and is good only until that list changes. The
// coroutines therefore copy what they need from it before they wait.
const Partner *PartnerSidebar::partnerOf(const QString &id) const
{
    if (!m_model)
        return nullptr;
    for (const Partner &p : m_model->partners())
        if (p.id == id)
            return &p;
    return nullptr;
}

PartnerSidebarRow *PartnerSidebar::rowFor(const QString &partnerId) const
{
    return m_rows.value(partnerId);
}

// False for a row hidden by the search, for an unknown partner and whenever the rail is showing.
// The dialogs and their toasts depend on this test.
bool PartnerSidebar::rowShown(const QString &id) const
{
    PartnerSidebarRow *row = m_rows.value(id);
    return row && !row->isHidden() && m_expandedLayout;
}

void PartnerSidebar::sync()
{
    if (!m_model)
        return;
    if (m_expandedLayout)
        syncExpanded();
    else
        syncRail();
}

// Runs on model changes and on each search edit. It sorts the matching ids into sections, brings
// the rows into line with the model, lays them out if the order changed, then refreshes flags,
// empty state, brief and tabs.
void PartnerSidebar::syncExpanded()
{
    if (!m_model)
        return;
    const std::vector<Partner> &partners = m_model->partners();
    const QString needle = m_query.toLower();
    // Matching ignores case and accepts the text anywhere in the name; an empty query matches
    // every partner.
    auto matches = [&needle](const Partner &p) { return needle.isEmpty() || p.display_name.toLower().contains(needle); };
    QStringList pinned;
    QStringList others;
    QStringList archived;
    for (const Partner &p : partners) {
        if (!matches(p))
            continue;
        // Archived is tested first, so a partner that is both pinned and archived is listed under
        // the archive.
        if (p.is_archived)
            archived.append(p.id);
        else if (p.is_pinned)
            pinned.append(p.id);
        else
            others.append(p.id);
    }

    // Rows: kept while their partner reads the same, made anew otherwise.
    QSet<QString> present;
    // Goes over all partners, not just the matches: rows filtered out by the search stay alive but
    // hidden, and clearing the query needs no new ones.
    for (const Partner &p : partners) {
        present.insert(p.id);
        PartnerSidebarRow *row = m_rows.value(p.id);
        if (row && row->shows(p))
            continue;
        if (row) {
            m_listLayout->removeWidget(row);
            // Deletion waits for the event loop, since the change may have come from a handler of
            // this very row that is still running.
            row->deleteLater();
        }
        const QString id = p.id;
        QPointer<PartnerSidebar> self(this);
        // The callbacks hold the id rather than the partner, so a tap looks up the partner's state
        // at that moment.
        row = new PartnerSidebarRow(p, [this, id] { tapRow(id); }, [this, id] { openRowMenu(id); }, m_list);
        ++m_rowsCreated;
        m_rows.insert(p.id, row);
        // A replaced row leaves the order of ids as it was. Clearing the remembered order makes
        // the comparison below fail, so the new widget gets into the layout.
        m_order.clear();
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!present.contains(it.key())) {
            m_listLayout->removeWidget(it.value());
            it.value()->deleteLater();
            it = m_rows.erase(it);
            m_order.clear();
        } else {
            ++it;
        }
    }

    // The order mixes heading keys and partner ids, for example "#pinned", a, "#all", b,
    // "#archived", c. Without pinned partners the "#all" heading is left out and the list starts
    // with b.
    QStringList order;
    const bool pinnedTitle = !pinned.isEmpty();
    const bool allTitle = !pinned.isEmpty() && !others.isEmpty();
    const bool archivedTitle = !archived.isEmpty();
    if (pinnedTitle)
        order << QStringLiteral("#pinned") << pinned;
    if (allTitle)
        order << QStringLiteral("#all");
    order << others;
    if (archivedTitle)
        order << QStringLiteral("#archived") << archived;
    if (order != m_order) {
        m_order = order;
        // takeAt hands over the layout item, which has to be deleted here. The widgets themselves
        // stay alive, and the closing stretch goes too and is added again below.
        while (m_listLayout->count() > 0)
            delete m_listLayout->takeAt(0);
        // Collects what the layout now holds; headings and rows outside it are hidden, which is
        // how the search filter takes effect.
        QSet<QWidget *> shown;
        for (const QString &key : order) {
            QWidget *w = nullptr;
            if (key == u"#pinned")
                w = m_pinnedTitle;
            else if (key == u"#all")
                w = m_allTitle;
            else if (key == u"#archived")
                w = m_archivedTitle;
            else
                w = m_rows.value(key);
            m_listLayout->addWidget(w);
            shown.insert(w);
        }
        m_listLayout->addStretch(1);
        for (QWidget *title : {static_cast<QWidget *>(m_pinnedTitle), static_cast<QWidget *>(m_allTitle),
                               static_cast<QWidget *>(m_archivedTitle)})
            title->setVisible(shown.contains(title));
        for (PartnerSidebarRow *row : std::as_const(m_rows))
            row->setVisible(shown.contains(row));
    }

    const QString selected = m_model->selectedPartnerId().value_or(QString());
    const QString running = m_model->runningPartnerId().value_or(QString());
    // With nothing running the id is an empty string, and the isEmpty test keeps that from marking
    // a row as busy.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setFlags(it.key() == selected, !running.isEmpty() && it.key() == running);

    // Judged after filtering, so a search without hits also counts as empty; the label's wording
    // tells the two cases apart.
    const bool empty = pinned.isEmpty() && others.isEmpty() && archived.isEmpty();
    m_scroll->setVisible(!empty);
    m_empty->setVisible(empty);
    m_emptyLabel->setText(m_query.isEmpty() ? QStringLiteral("暂无搭档") : QStringLiteral("未找到匹配的搭档"));

    const std::optional<Json> &brief = m_model->agentBrief();
    // A brief that is absent or is not a JSON object hides the card, so briefCountsText is only
    // given an object.
    const bool briefShown = brief && brief->is_object();
    m_brief->setVisible(briefShown);
    if (briefShown)
        m_briefCounts->setPlainText(briefCountsText(*brief));
    m_collapse->setGlyph(m_model->sidebarCollapsed() ? Glyph::chevronRight : Glyph::chevronLeft);
    int i = 0;
    for (const SidebarPanelEntry &entry : kSidebarPanels)
        m_tabs[i++]->setSelected(m_model->sidePanelOpen() && m_model->sidePanelContent() == entry.content);
}

// The rail's counterpart of syncExpanded. It ignores the search text, leaves out archived partners
// and works on its own set of items and its own remembered order.
void PartnerSidebar::syncRail()
{
    if (!m_model)
        return;
    QStringList order;
    // Two passes put the pinned partners first while each group keeps the model's order.
    for (const Partner &p : m_model->partners())
        if (p.is_pinned && !p.is_archived)
            order.append(p.id);
    for (const Partner &p : m_model->partners())
        if (!p.is_pinned && !p.is_archived)
            order.append(p.id);
    QSet<QString> keep(order.begin(), order.end());
    for (auto it = m_railItems.begin(); it != m_railItems.end();) {
        const Partner *p = partnerOf(it.key());
        // An item cannot be updated in place, so a changed name or enhanced state removes it and
        // the next loop makes it again. The tooltip serves as the record of the name it was built
        // with.
        if (!keep.contains(it.key()) || !p || it.value()->toolTip() != p->display_name
            || it.value()->showsEnhancedDot() != p->isEnhanced()) {
            m_railLayout->removeWidget(it.value());
            it.value()->deleteLater();
            it = m_railItems.erase(it);
            m_railOrder.clear();
        } else {
            ++it;
        }
    }
    for (const QString &id : order) {
        if (m_railItems.contains(id))
            continue;
        // Cannot be null: the ids in order were taken from the same model list just above.
        const Partner *p = partnerOf(id);
        auto *item = new RailPartnerAvatar(*p, [this, id] {
            if (m_actions.onSelectPartner)
                m_actions.onSelectPartner(id);
        }, m_railList);
        // Made after the avatar, so it is stacked above it. At (30, 4) with size 10 it covers the
        // avatar's upper right corner, the avatar reaching from 8 to 36.
        if (p->isEnhanced())
            (new RailEnhancedDot(item))->move(30, 4);
        m_railItems.insert(id, item);
        m_railOrder.clear();
    }
    if (order != m_railOrder) {
        m_railOrder = order;
        while (m_railLayout->count() > 0)
            delete m_railLayout->takeAt(0);
        for (const QString &id : order)
            m_railLayout->addWidget(m_railItems.value(id), 0, Qt::AlignHCenter);
        m_railLayout->addStretch(1);
    }
    const QString selected = m_model->selectedPartnerId().value_or(QString());
    const QString running = m_model->runningPartnerId().value_or(QString());
    for (auto it = m_railItems.cbegin(); it != m_railItems.cend(); ++it)
        it.value()->setFlags(it.key() == selected, !running.isEmpty() && it.key() == running);
    // Repeats the order in which the constructor added the rail buttons. A panel added there
    // without an entry here would make the loop read past this array.
    const PanelContent panels[] = {PanelContent::briefDetail, PanelContent::automation, PanelContent::actionCenter,
                                   PanelContent::planBoard,   PanelContent::settings,   PanelContent::memory};
    for (int i = 0; i < m_railPanels.size(); ++i)
        m_railPanels[i]->setSelected(m_model->sidePanelOpen() && m_model->sidePanelContent() == panels[i]);
}

QList<RailPartnerAvatar *> PartnerSidebar::railAvatars() const
{
    QList<RailPartnerAvatar *> out;
    for (const QString &id : m_railOrder)
        out.append(m_railItems.value(id));
    return out;
}

// Heading keys have no entry in m_rows and give null, which drops them from the result; what
// remains is in display order.
QList<PartnerSidebarRow *> PartnerSidebar::visibleRows() const
{
    QList<PartnerSidebarRow *> out;
    for (const QString &key : m_order)
        if (PartnerSidebarRow *row = m_rows.value(key))
            out.append(row);
    return out;
}

QStringList PartnerSidebar::sectionTitles() const
{
    QStringList out;
    for (const QString &key : m_order) {
        if (key == u"#pinned")
            out << m_pinnedTitle->text();
        else if (key == u"#all")
            out << m_allTitle->text();
        else if (key == u"#archived")
            out << m_archivedTitle->text();
    }
    return out;
}

AnchoredMenu *PartnerSidebar::openMenu() const
{
    return m_menu;
}

QString PartnerSidebar::emptyText() const
{
    return m_emptyLabel->text();
}

bool PartnerSidebar::emptyStateShown() const
{
    // Reads the widget's own flag, so the answer does not depend on the sidebar being on screen.
    return !m_empty->isHidden();
}

// An archived partner cannot be selected; the tap explains how to restore it and the callback is
// not run.
void PartnerSidebar::tapRow(const QString &partnerId)
{
    const Partner *p = partnerOf(partnerId);
    if (!p)
        return;
    if (p->is_archived) {
        showInfoToast(this, QStringLiteral("该搭档已归档，点右侧菜单「取消归档」后可继续使用"));
        return;
    }
    if (m_actions.onSelectPartner)
        m_actions.onSelectPartner(partnerId);
}

void PartnerSidebar::openRowMenu(const QString &partnerId)
{
    const Partner *p = partnerOf(partnerId);
    PartnerSidebarRow *row = m_rows.value(partnerId);
    if (!p || !row)
        return;
    QList<MenuEntry> entries;
    // The value strings are what menuPicked compares against, so an entry added or renamed here
    // needs its branch there.
    auto add = [&entries](const char *value, const QString &label, Glyph glyph, QColor AppPalette::*role = nullptr) {
        MenuEntry e;
        e.value = QString::fromLatin1(value);
        e.label = label;
        e.icon = glyphIcon(glyph);
        e.iconRole = role;
        entries.append(e);
    };
    // Preset partners offer only pinning and archiving; renaming, editing and deleting are for the
    // others.
    if (!p->is_preset) {
        add("rename", QStringLiteral("重命名"), Glyph::edit);
        add("edit", QStringLiteral("编辑"), Glyph::notePen);
    }
    add("pin", p->is_pinned ? QStringLiteral("取消固定") : QStringLiteral("固定到顶部"), Glyph::star);
    if (p->is_archived)
        add("unarchive", QStringLiteral("取消归档"), Glyph::inbox);
    else
        add("archive", QStringLiteral("归档"), Glyph::inbox);
    if (!p->is_preset)
        add("delete", QStringLiteral("删除"), Glyph::trash, &AppPalette::danger);
    QPointer<PartnerSidebar> self(this);
    const QString id = partnerId;
    // The menu may answer after the sidebar is gone, so the callback goes through the guarded
    // pointer and its own copy of the id.
    m_menu = showAnchoredMenu(row->moreButton(), entries, [self, id](const QVariant &value) {
        if (self)
            self->menuPicked(id, value.toString());
    });
}

// The list may have changed while the menu was open. The actions that open a dialog therefore
// require the row to be still on show, while pinning and archiving need only the id.
void PartnerSidebar::menuPicked(const QString &partnerId, const QString &value)
{
    if (value == u"rename" && rowShown(partnerId)) {
        auto renaming = renameFlow(partnerId);
        Q_UNUSED(renaming);
    } else if (value == u"edit" && rowShown(partnerId)) {
        auto editing = editFlow(partnerId);
        Q_UNUSED(editing);
    } else if (value == u"pin") {
        if (m_model)
            m_model->partnerList()->togglePin(partnerId);
    } else if (value == u"archive" || value == u"unarchive") {
        if (m_actions.onToggleArchive)
            m_actions.onToggleArchive(partnerId);
    } else if (value == u"delete" && rowShown(partnerId)) {
        auto deleting = deleteFlow(partnerId);
        Q_UNUSED(deleting);
    }
}

// The id is taken by value so that it lives in the coroutine's frame; a reference could dangle
// once the caller has returned.
QCoro::Task<> PartnerSidebar::renameFlow(QString partnerId)
{
    QPointer<PartnerSidebar> self(this);
    const Partner *p = partnerOf(partnerId);
    if (!p)
        co_return;
    const QString current = p->display_name;
    auto asking = RenamePartnerDialog::show(this, current);
    const std::optional<QString> name = co_await asking;
    // Closing the dialog or keeping the same name ends the flow without a request.
    if (!self || !name || *name == current)
        co_return;
    auto sending = updatePartnerName(partnerId, *name);
    const std::optional<Partner> renamed = co_await sending;
    // Every wait gives the sidebar or the model time to disappear, so both are tested again before
    // use.
    if (!self || !m_model)
        co_return;
    if (!renamed) {
        // The message appears only where its row can still be seen; after a fold or a filter the
        // failure passes silently.
        if (rowShown(partnerId))
            showErrorToast(this, QStringLiteral("重命名失败，请重试"));
        co_return;
    }
    // The list is read after the request, so changes that came in meanwhile are kept. If the
    // partner has been removed by then, no entry matches and none is added.
    std::vector<Partner> next = m_model->partners();
    for (Partner &entry : next)
        if (entry.id == renamed->id)
            entry = *renamed;
    // The list model re-applies the device's pins.
    m_model->setPartners(std::move(next));
}

QCoro::Task<> PartnerSidebar::editFlow(QString partnerId)
{
    QPointer<PartnerSidebar> self(this);
    auto opening = m_openEditor(this, partnerId);
    const std::optional<Partner> updated = co_await opening;
    if (!self || !updated || !m_model)
        co_return;
    std::vector<Partner> next = m_model->partners();
    for (Partner &entry : next)
        if (entry.id == updated->id)
            entry = updated->copyWith(std::nullopt, entry.is_pinned);
    m_model->setPartners(std::move(next));
    if (rowShown(partnerId))
        showSuccessToast(this, QStringLiteral("已保存"));
}

QCoro::Task<> PartnerSidebar::deleteFlow(QString partnerId)
{
    QPointer<PartnerSidebar> self(this);
    const Partner *p = partnerOf(partnerId);
    if (!p)
        co_return;
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("删除");
    options.cancelText = QStringLiteral("取消");
    options.destructive = true;
    // The message is put together before the wait, while the pointer into the model's list is
    // still good.
    const QString message = QStringLiteral("确定删除「") + p->display_name
        + QStringLiteral("」吗？该搭档的全部对话记录与执行计划都将无法恢复。");
    auto asking = showConfirmDialog(this, message, QStringLiteral("删除搭档"), options);
    const bool yes = co_await asking;
    // The row is tested again after the answer: if it vanished or the sidebar folded while the
    // question was open, nothing is deleted, even on a yes.
    if (!self || !yes || !rowShown(partnerId))
        co_return;
    // Only reports the decision. The row goes away when the model's list no longer holds the
    // partner and the next sync removes it.
    if (m_actions.onDeletePartner)
        m_actions.onDeletePartner(partnerId);
}

} // namespace corvana

#include "moc_partner_sidebar.cpp"
