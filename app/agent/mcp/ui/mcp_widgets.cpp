/*
 * Draws and lays out the connector and market widgets: badges, avatars, a status pill, connector
 * cards, preset cards and the grid that holds them. Free paint functions do the shared drawing, so
 * a badge looks the same as its own widget or painted straight onto a card. Colours are looked up
 * in the palette inside each paint, which is why a theme event needs no more than a repaint.
 * Connector cards compute their text geometry by hand from one set of constants, while preset
 * cards use child widgets and layouts. Card contents are fixed at construction; a changed model or
 * install state needs a new card.
 */
#include "app/agent/mcp/ui/mcp_widgets.h"

#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace corvana {

namespace {

// These metrics are read by the card's constructor, badgeRects(), warningRect() and paintEvent().
// The text column starts at 14 + 38 + 12 = 64, and its lines advance by a line height plus
// kLineGap, so a new or resized line has to be carried through all four.
constexpr int kCardPadX = 14;
constexpr int kCardPadY = 12;
constexpr int kAvatarSize = 38;
constexpr int kNameLine = 20;
constexpr int kSmallLine = 18;
constexpr int kLineGap = 3;

// The invalid QColor is harmless here because only the font is taken from the style; painters set
// their pen separately.
QFont badgeFont()
{
    return textStyle(11, 500, QColor()).font;
}

// Built on first call, not at static initialisation, since QFont needs the application object to
// exist. Measuring and painting share this one font, so a badge's width matches its text.
const QFont &cachedBadgeFont()
{
    static const QFont font = badgeFont();
    return font;
}

QFont nameFont()
{
    return textStyle(14, 600, QColor()).font;
}

QFont smallFont()
{
    return textStyle(12, 400, QColor()).font;
}

} // namespace

void mcpToast(QWidget *page, const QString &message, CorvanaToastType type)
{
    ToastOptions options;
    options.type = type;
    showToast(page, message, std::move(options));
}

qreal mcpBadgeWidth(const QString &text)
{
    static const QFontMetricsF metrics(cachedBadgeFont());
    // Rounds up so a fractional advance is not clipped, then adds 8 on each side: an advance of
    // 30.2 gives 31 + 16 = 47.
    return std::ceil(metrics.horizontalAdvance(text)) + 16;
}

void paintMcpBadge(QPainter &painter, const QRectF &rect, const QString &text, const QColor &color, bool tinted,
                   const AppPalette &palette)
{
    // Callers go on using the same painter, so pen, brush, font and render hints are put back at
    // the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = rect.height() / 2;
    if (tinted) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(color, 0.12));
        painter.drawRoundedRect(rect, radius, radius);
        painter.setPen(color);
    } else {
        painter.setPen(QPen(palette.border, 1));
        painter.setBrush(palette.surface);
        // The half-pixel inset centres the 1-wide border on the pixel grid, keeping it sharp and
        // inside the rectangle. The tinted branch has no pen and fills the full rectangle.
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.setPen(palette.textSecondary);
    }
    painter.setFont(cachedBadgeFont());
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

// The colour is kept as a pointer to a palette member rather than a QColor, so the same badge
// resolves to the right shade after a theme change. With no member given, paintEvent() falls back
// to textSecondary.
McpStatusBadge::McpStatusBadge(QString text, std::optional<QColor AppPalette::*> color, bool tinted, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_color(color)
    , m_tinted(tinted)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_text);
}

QSize McpStatusBadge::sizeHint() const
{
    return {int(mcpBadgeWidth(m_text)), kMcpBadgeHeight};
}

void McpStatusBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppPalette &palette = AppPalette::of(this);
    const QColor color = m_color ? palette.*(*m_color) : palette.textSecondary;
    paintMcpBadge(painter, QRectF(rect()), m_text, color, m_tinted, palette);
}

bool McpStatusBadge::event(QEvent *event)
{
    if (isThemeEvent(event))
        update();
    return QWidget::event(event);
}

void paintMcpAvatar(QPainter &painter, const QRectF &rect, const QString &icon, const QString &name,
                    const AppPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(palette.surfaceRaised);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.setPen(palette.textPrimary);
    if (!icon.isEmpty()) {
        QFont font = textStyle(19, 400, QColor()).font;
        // Replaces the style's own size so the glyph scales with the avatar: a height of 38 gives
        // 19 pixels here, and 0.42 of it gives 16 for the letter below.
        font.setPixelSize(int(std::lround(rect.height() * 0.5)));
        painter.setFont(font);
        painter.drawText(rect, Qt::AlignCenter, icon);
    } else {
        QFont font = textStyle(16, 700, QColor()).font;
        font.setPixelSize(int(std::lround(rect.height() * 0.42)));
        painter.setFont(font);
        // An empty name still needs something to draw, hence the question mark.
        const QString letter = name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
        painter.drawText(rect, Qt::AlignCenter, letter);
    }
    painter.restore();
}

McpServiceAvatar::McpServiceAvatar(QString icon, QString name, int size, QWidget *parent)
    : QWidget(parent)
    , m_icon(std::move(icon))
    , m_name(std::move(name))
    , m_size(size)
{
    setFixedSize(size, size);
}

void McpServiceAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintMcpAvatar(painter, QRectF(rect()), m_icon, m_name, AppPalette::of(this));
}

bool McpServiceAvatar::event(QEvent *event)
{
    if (isThemeEvent(event))
        update();
    return QWidget::event(event);
}

McpStatusPillView::McpStatusPillView(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The hint depends on the text, and the Fixed policy makes layouts follow the hint, so
// updateGeometry() is needed along with the repaint; without it a longer text would be drawn in
// the old width.
void McpStatusPillView::setState(const McpStatusPillState &state)
{
    m_state = state;
    setAccessibleName(state.text);
    updateGeometry();
    update();
}

QColor McpStatusPillView::dotColor() const
{
    const AppPalette &palette = AppPalette::of(this);
    switch (m_state.dot) {
    case McpPillDot::success: return palette.success;
    case McpPillDot::warning: return palette.warning;
    // Neutral leaves the switch and shares the fallback return, which also gives every path a
    // colour.
    case McpPillDot::neutral: break;
    }
    return palette.textSecondary;
}

QSize McpStatusPillView::sizeHint() const
{
    const QFontMetrics metrics(smallFont());
    // The sum follows paintEvent() from left to right: margin 12, glyph 14, gap 6, dot 8, gap 6,
    // text, margin 12. That places the glyph at 12, the dot at 32 and the text at 46; change the
    // offsets there together with these terms.
    return {12 + 14 + 6 + 8 + 6 + metrics.horizontalAdvance(m_state.text) + 12, 26};
}

void McpStatusPillView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(palette.surface);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    paintGlyph(painter, Glyph::chip, QRectF(12, (height() - 14) / 2.0, 14, 14), palette.textSecondary);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    painter.drawEllipse(QRectF(32, (height() - 8) / 2.0, 8, 8));
    painter.setPen(palette.textPrimary);
    painter.setFont(smallFont());
    // At the hinted width the text gets 6 more than its measured advance, as the width is advance
    // + 58 and 52 is taken off. The slack comes out of the right margin and absorbs rounding in
    // the integer metrics.
    painter.drawText(QRectF(46, 0, width() - 52, height()), Qt::AlignVCenter | Qt::AlignLeft, m_state.text);
}

bool McpStatusPillView::event(QEvent *event)
{
    if (isThemeEvent(event))
        update();
    return QWidget::event(event);
}

// Only onTap is moved out in the base initialiser, so the other actions are still usable in the
// body. The badges come from m_model, not from the moved-from parameter, which relies on m_model
// being declared before m_badges.
McpConnectorCard::McpConnectorCard(McpCardModel model, McpCardActions actions, QWidget *parent)
    : Clickable(std::move(actions.onTap), parent)
    , m_model(std::move(model))
    , m_badges(m_model.badges())
{
    setObjectName(QStringLiteral("mcpCard_") + m_model.id);
    setAccessibleName(m_model.name);
    m_trailing = new QWidget(this);
    auto *trailing = new QHBoxLayout(m_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(6);
    // Each optional control is created only when its action is set, so its accessor returns null
    // otherwise. The buttons start without a parent; addWidget() hands them to m_trailing, which
    // then owns them.
    if (actions.onEdit) {
        m_edit = new IconButton(Glyph::edit, 16, &AppPalette::textSecondary);
        m_edit->setToolTip(QStringLiteral("编辑连接器"));
        m_edit->setAccessibleName(QStringLiteral("编辑连接器"));
        m_edit->setOnTap(std::move(actions.onEdit));
        trailing->addWidget(m_edit);
    }
    if (actions.onConfigureKey) {
        m_key = new IconButton(Glyph::lock, 16, &AppPalette::textSecondary);
        m_key->setToolTip(QStringLiteral("配置 API Key"));
        m_key->setAccessibleName(QStringLiteral("配置 API Key"));
        m_key->setOnTap(std::move(actions.onConfigureKey));
        trailing->addWidget(m_key);
    }
    // Both conditions matter: a connector that needs no authorisation shows no button even if the
    // action was supplied.
    if (m_model.needsAuthorisation && actions.onAuthorise) {
        m_authorise = new CorvanaButton(QStringLiteral("授权"), std::move(actions.onAuthorise),
                                        CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
        trailing->addWidget(m_authorise);
    }
    if (actions.showSwitch) {
        // Without a toggle action the switch only shows the state, inert.
        m_toggle = new ToggleSwitch(m_model.enabled, std::move(actions.onToggle));
        m_toggle->setAccessibleName(m_model.name + QStringLiteral(" 开关"));
        trailing->addWidget(m_toggle);
    }
    // The layout manages the trailing block alone and the stretch pins it to the right edge. The
    // painted text is unknown to the layout and keeps clear of the block through textRight().
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, kCardPadX, 0);
    row->addStretch(1);
    row->addWidget(m_trailing, 0, Qt::AlignVCenter);

    // Adds up the lines that paintEvent() will draw. Name and subtitle alone give 12 + 20 + 3 + 18
    // + 12 = 65; the tools line and the warning add 21 each, so a card with both is 107 high.
    int height = kCardPadY + kNameLine + kLineGap + kSmallLine;
    if (!m_model.toolsLine().isEmpty())
        height += kLineGap + kSmallLine;
    if (m_model.warning)
        height += kLineGap + kSmallLine;
    height += kCardPadY;
    // Keeps room for the avatar with its padding, 38 + 24 = 62, should the text lines ever add up
    // to less.
    m_height = std::max(height, kAvatarSize + 2 * kCardPadY);
    setFixedHeight(m_height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_model.warning)
        setToolTip(*m_model.warning);
}

QSize McpConnectorCard::sizeHint() const
{
    return {480, m_height};
}

qreal McpConnectorCard::textRight() const
{
    // The trailing block counts only while it is really shown and has a width. Before the card is
    // shown isVisible() is false, so the text runs to the right padding: a 480-wide card gives 480
    // - 14 - 12 = 454. Rectangles asked for that early can differ from the painted ones.
    const int trailingLeft = m_trailing->isVisible() && m_trailing->width() > 0 ? m_trailing->x() : width() - kCardPadX;
    return trailingLeft - 12;
}

QList<QRectF> McpConnectorCard::badgeRects() const
{
    const qreal left = kCardPadX + kAvatarSize + 12;
    const qreal right = textRight();
    const QFontMetricsF metrics(nameFont());
    qreal badgesWidth = 0;
    for (const McpBadge &badge : m_badges)
        badgesWidth += mcpBadgeWidth(badge.text) + 6;
    // The name gives way so that the badges fit. With left 64, right 300 and one badge 40 wide,
    // 300 - 64 - 46 - 2 = 188 remains; a 250-wide name is cut to 188 and the badge spans 260 to
    // 300, ending exactly at the limit. The 2 is the gap of 8 before the first badge less the 6
    // counted after the last. The clamp at zero keeps the width from going negative on a narrow
    // card.
    const qreal nameWidth = std::min(metrics.horizontalAdvance(m_model.name), std::max<qreal>(0, right - left - badgesWidth - 2));
    qreal x = left + nameWidth + 8;
    QList<QRectF> rects;
    const qreal y = kCardPadY + (kNameLine - kMcpBadgeHeight) / 2.0;
    for (const McpBadge &badge : m_badges) {
        const qreal w = mcpBadgeWidth(badge.text);
        rects.append(QRectF(x, y, w, kMcpBadgeHeight));
        x += w + 6;
    }
    return rects;
}

QRectF McpConnectorCard::warningRect() const
{
    // No warning gives a null rectangle. Otherwise the top is 56, or 77 when a tools line sits
    // above it, in step with the vertical advance in paintEvent().
    if (!m_model.warning)
        return {};
    qreal y = kCardPadY + kNameLine + kLineGap + kSmallLine + kLineGap;
    if (!m_model.toolsLine().isEmpty())
        y += kSmallLine + kLineGap;
    const qreal left = kCardPadX + kAvatarSize + 12;
    return QRectF(left, y, textRight() - left, kSmallLine);
}

void McpConnectorCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(palette.border, 1));
    // The hover colour appears only when a tap does something, so a card without an action does
    // not look clickable.
    painter.setBrush(isHovered() && hasAction() ? palette.surfaceHover : palette.surface);
    painter.drawRoundedRect(box, 10, 10);

    const qreal avatarTop = (height() - kAvatarSize) / 2.0;
    paintMcpAvatar(painter, QRectF(kCardPadX, avatarTop, kAvatarSize, kAvatarSize), m_model.icon, m_model.name,
                   palette);

    const qreal left = kCardPadX + kAvatarSize + 12;
    const qreal right = textRight();
    const QList<QRectF> badges = badgeRects();
    // Derived from the first badge rather than measured again, so the elided name stops 8 before
    // it. Without badges the name may use the whole text column.
    const qreal nameRight = badges.isEmpty() ? right : badges.first().left() - 8;
    const QFont name = nameFont();
    painter.setFont(name);
    painter.setPen(palette.textPrimary);
    const QFontMetricsF nameMetrics(name);
    painter.drawText(QRectF(left, kCardPadY, nameRight - left, kNameLine), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_model.name, Qt::ElideRight, nameRight - left));
    for (qsizetype i = 0; i < m_badges.size(); ++i) {
        // On a card too narrow for the badges even with the name at zero width, those past the
        // limit are left out instead of running under the controls. Later badges lie further
        // right, so the loop can stop.
        if (badges[i].right() > right)
            break;
        const bool tinted = m_badges[i].tone == McpBadgeTone::success;
        paintMcpBadge(painter, badges[i], m_badges[i].text, tinted ? palette.success : palette.textSecondary, tinted,
                      palette);
    }

    const QFont small = smallFont();
    const QFontMetricsF smallMetrics(small);
    painter.setFont(small);
    qreal y = kCardPadY + kNameLine + kLineGap;
    painter.setPen(palette.textSecondary);
    painter.drawText(QRectF(left, y, right - left, kSmallLine), Qt::AlignLeft | Qt::AlignVCenter,
                     smallMetrics.elidedText(m_model.shownSubtitle(), Qt::ElideRight, right - left));
    const QString tools = m_model.toolsLine();
    if (!tools.isEmpty()) {
        y += kSmallLine + kLineGap;
        painter.setPen(palette.textTertiary);
        painter.drawText(QRectF(left, y, right - left, kSmallLine), Qt::AlignLeft | Qt::AlignVCenter, tools);
    }
    if (m_model.warning) {
        const QRectF line = warningRect();
        paintGlyph(painter, Glyph::warning, QRectF(line.left(), line.top() + 2, 14, 14), palette.warning);
        painter.setPen(palette.warning);
        // The 14-wide glyph plus a gap of 4 is skipped, and the elision below uses this reduced
        // width.
        const QRectF text = line.adjusted(18, 0, 0, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         smallMetrics.elidedText(*m_model.warning, Qt::ElideRight, text.width()));
    }
    // Painted last so that the fill and text do not cover the ring.
    if (showsFocusRing()) {
        QPainterPath shape;
        shape.addRoundedRect(box, 10, 10);
        paintFocusRing(painter, shape, this);
    }
}

bool McpConnectorCard::event(QEvent *event)
{
    if (isThemeEvent(event))
        update();
    return Clickable::event(event);
}

// The three flags are ranked: installed wins over installing, which wins over localOnly. Only the
// last two outcomes create m_install, so installButton() is null while the card shows an installed
// or installing badge.
McpPresetCard::McpPresetCard(McpMarketPreset preset, bool installed, std::function<void()> onInstall,
                             bool installing, std::function<void()> onTap, bool localOnly, QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_preset(std::move(preset))
{
    setObjectName(QStringLiteral("mcpPreset_") + m_preset.id);
    setAccessibleName(m_preset.name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new McpServiceAvatar(m_preset.icon, m_preset.name));
    auto *name = new StyledLabel(m_preset.name, [](const AppPalette &p) { return textStyle(14, 600, p.textPrimary); });
    name->setMaxLines(1);
    // Ignored drops the label's width hint, so a long name cannot widen the card beyond the grid's
    // cell; the stretch factor then gives it whatever the avatar and the key badge leave.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(name, 1);
    if (m_preset.needsKey)
        top->addWidget(new McpStatusBadge(QStringLiteral("需 Key")));
    column->addLayout(top);

    auto *description = new StyledLabel(m_preset.description,
                                        [](const AppPalette &p) { return textStyle(12, 400, p.textSecondary); });
    description->setWordWrap(true);
    description->setMaxLines(3);
    description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(description);
    // Takes up the spare height, keeping the bottom row at the lower edge whatever the length of
    // the description.
    column->addStretch(1);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    if (const auto runtime = mcpRuntimeBadgeText(m_preset))
        bottom->addWidget(new McpStatusBadge(*runtime));
    bottom->addStretch(1);
    if (installed) {
        m_stateText = QStringLiteral("已安装");
        bottom->addWidget(new McpStatusBadge(m_stateText, &AppPalette::success, true));
    } else if (installing) {
        m_stateText = QStringLiteral("安装中…");
        bottom->addWidget(new McpStatusBadge(m_stateText));
    } else if (localOnly) {
        m_stateText = QStringLiteral("仅本地模式可用");
        // The empty action means this button only states why the preset cannot be installed;
        // onInstall is dropped.
        m_install = new CorvanaButton(m_stateText, {}, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
        bottom->addWidget(m_install);
    } else {
        m_stateText = QStringLiteral("安装");
        m_install = new CorvanaButton(m_stateText, std::move(onInstall), CorvanaButtonVariant::secondary,
                                      CorvanaButtonSize::small);
        m_install->setIcon(glyphIcon(Glyph::arrowDown));
        bottom->addWidget(m_install);
    }
    if (m_install)
        m_install->setObjectName(QStringLiteral("mcpPresetInstall_") + m_preset.id);
    column->addLayout(bottom);
}

void McpPresetCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(isHovered() && hasAction() ? palette.surfaceHover : palette.surface);
    painter.drawRoundedRect(box, 12, 12);
    if (showsFocusRing()) {
        QPainterPath shape;
        shape.addRoundedRect(box, 12, 12);
        paintFocusRing(painter, shape, this);
    }
}

bool McpPresetCard::event(QEvent *event)
{
    if (isThemeEvent(event))
        update();
    return Clickable::event(event);
}

// Takes ownership by reparenting, so the pointers must not be null. They are held as QPointer
// because a card may be deleted on its own later.
McpPresetGrid::McpPresetGrid(QList<QWidget *> cards, QWidget *parent)
    : QWidget(parent)
{
    for (QWidget *card : cards) {
        card->setParent(this);
        m_cards.append(card);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int McpPresetGrid::heightForWidth(int width) const
{
    if (m_cards.isEmpty())
        return 0;
    const int columns = mcpMarketColumns(width);
    const qreal cellWidth = (width - 12.0 * (columns - 1)) / columns;
    const int cellHeight = int(std::lround(cellWidth / mcpMarketCellRatio(columns)));
    // Rounds up to whole rows: 5 cards in 2 columns give (5 + 2 - 1) / 2 = 3 rows, with two gaps
    // of 12 between them. A deleted card still counts, because its entry stays in the list.
    const int rows = int((m_cards.size() + columns - 1) / columns);
    return rows * cellHeight + (rows - 1) * 12;
}

QSize McpPresetGrid::sizeHint() const
{
    // Before the first layout there is no width to work from, so 760 stands in for it.
    const int w = width() > 0 ? width() : 760;
    return {w, heightForWidth(w)};
}

void McpPresetGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Column count, cell width and cell height must be computed just as in heightForWidth(), or the
// last row would not end at the reserved height.
void McpPresetGrid::place()
{
    const int columns = mcpMarketColumns(width());
    const qreal cellWidth = (width() - 12.0 * (columns - 1)) / columns;
    const int cellHeight = int(std::lround(cellWidth / mcpMarketCellRatio(columns)));
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        // A deleted card leaves its cell empty; the others keep their places.
        if (!m_cards[i])
            continue;
        const int column = int(i % columns);
        const int row = int(i / columns);
        const int x = int(std::lround(column * (cellWidth + 12)));
        // Rounds both edges instead of the width, so errors do not build up. At width 1141 with 3
        // columns a cell is 372.33 wide: the cards get 372, 373 and 372, the gaps stay 12 and the
        // last card ends at 1141.
        const int nextX = int(std::lround((column + 1) * (cellWidth + 12) - 12));
        m_cards[i]->setGeometry(x, row * (cellHeight + 12), nextX - x, cellHeight);
    }
    const int needed = heightForWidth(width());
    // Changing the minimum can resize the widget and lead back here. The needed height depends on
    // the width alone, so a repeat at the same width finds it already set and stops.
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
}

} // namespace corvana

#include "moc_mcp_widgets.cpp"
