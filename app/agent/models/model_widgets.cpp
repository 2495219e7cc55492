/*
 * Paints a vendor's round avatar and builds the list from which a recommended model is picked. The
 * chooser asks the catalog for the vendor's entries, makes one card per entry and adds a manual
 * card below them. A click on a card goes through its Clickable action to the chooser's onPick,
 * with a copy of the entry or with none for manual entry. Selection is settled at construction and
 * has no setter, so a changed vendor or model id needs a new chooser. Colours are looked up in the
 * palette at paint time.
 */
#include "app/agent/models/model_widgets.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>

namespace corvana {

namespace {

// Fits the fixed rows painted below: label from 6 to 28, description from 30 to 48, badges from 52
// to 70, which leaves 8 at the bottom. A moved row needs a new height.
constexpr int recommendedCardHeight = 78;

// Draws with whatever font the painter already carries, so the caller sets it first. The tint and
// the text share one colour, with the tint at 15% opacity.
void paintModelBadge(QPainter &p, const QRectF &box, const QString &text, bool highlighted, const AppPalette &pal)
{
    QColor fill = highlighted ? pal.info : pal.textTertiary;
    fill.setAlphaF(0.15);
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    p.fillPath(shape, fill);
    p.setPen(highlighted ? pal.info : pal.textTertiary);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

ProviderAvatarMark::ProviderAvatarMark(const QString &providerCode, const QString &displayName, int size,
                                       QWidget *parent)
    : QWidget(parent)
    , m_avatar(providerAvatar(providerCode, displayName))
{
    setFixedSize(size, size);
}

QColor ProviderAvatarMark::fillColor() const
{
    // Resolved against the current palette on each call instead of being stored, so a repaint
    // after a theme change picks up the new shade.
    return m_avatar.colorIn(AppPalette::of(this));
}

void ProviderAvatarMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawEllipse(QRectF(rect()));
    p.setPen(Qt::white);
    // The initial takes half the height but never less than 10: a mark of 36 gives 18, one of 16
    // gives 10 and not 8.
    p.setFont(textStyle(qMax(10, height() / 2), 600, Qt::white).font);
    p.drawText(rect(), Qt::AlignCenter, m_avatar.initial);
}

RecommendedModelCard::RecommendedModelCard(const RecommendedModel &model, bool selected, std::function<void()> onTap,
                                           QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_model(model)
    , m_selected(selected)
{
    setFixedHeight(recommendedCardHeight);
    setAccessibleName(QString::fromUtf16(model.label));
}

void RecommendedModelCard::paintEvent(QPaintEvent *)
{
    const AppPalette &pal = AppPalette::of(this);
    QPainter p(this);
    // Selection wins over hover, so a selected card keeps its tint under the mouse.
    QColor fill = m_selected ? pal.accentTint : (isHovered() ? pal.surfaceHover : pal.surface);
    paintFramedBox(p, this, fill, m_selected ? pal.accent : pal.border, 10);
    p.setRenderHint(QPainter::Antialiasing);
    const int pad = 10;
    const int right = width() - pad;
    paintGlyph(p, m_model.flagship ? Glyph::star : Glyph::sparkle, QRectF(pad, 9, 16, 16),
               m_model.flagship ? pal.warning : pal.accent);
    int labelRight = right;
    if (m_selected) {
        paintGlyph(p, Glyph::checkCircle, QRectF(right - 16, 9, 16, 16), pal.accent);
        // Gives up 16 for the tick and 6 for a gap, so that a long label is elided before it
        // reaches the tick. At width 300 the label box is 258 wide unselected and 236 wide
        // selected.
        labelRight -= 22;
    }
    const TextStyle labelStyle = textStyle(13, 600, pal.textPrimary);
    p.setFont(labelStyle.font);
    p.setPen(labelStyle.color);
    const QRect labelBox(pad + 22, 6, labelRight - pad - 22, 22);
    p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(labelStyle.font).elidedText(QString::fromUtf16(m_model.label), Qt::ElideRight, labelBox.width()));
    const TextStyle small = textStyle(12, 400, pal.textSecondary);
    p.setFont(small.font);
    p.setPen(small.color);
    const QRect descBox(pad, 30, right - pad, 18);
    p.drawText(descBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(small.font).elidedText(QString::fromUtf16(m_model.description), Qt::ElideRight, descBox.width()));
    p.setFont(textStyle(11, 500, pal.info).font);
    // Badges are drawn whether the ability is present or not; an absent one is merely grey. The
    // tools badge is lit for every entry, as it has no flag behind it here.
    const std::array<std::pair<QString, bool>, 4> badges{{{QStringLiteral("联网"), m_model.web_search},
                                                         {QStringLiteral("思考"), m_model.thinking},
                                                         {QStringLiteral("工具"), true},
                                                         {QStringLiteral("视觉"), m_model.vision}}};
    qreal x = pad;
    for (const auto &[text, on] : badges) {
        paintModelBadge(p, QRectF(x, 52, 34, 18), text, on, pal);
        // A badge of 34 plus a gap of 6, so the four start at 10, 50, 90 and 130.
        x += 40;
    }
    if (showsFocusRing()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        paintFocusRing(p, shape, this);
    }
}

RecommendedModelChooser::RecommendedModelChooser(const QString &providerCode, const QString &currentModelId,
                                                 std::function<void(std::optional<RecommendedModel>)> onPick,
                                                 QWidget *parent)
    : QWidget(parent)
{
    const std::vector<RecommendedModel> entries = recommendedModelsFor(providerCode);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Without entries the chooser stays an empty, explicitly hidden widget, which Qt does not show
    // along with its parent. cards() is then empty, manualCard() is null and isManualSelected()
    // stays false.
    if (entries.empty()) {
        hide();
        return;
    }
    column->addWidget(new StyledLabel(QStringLiteral("推荐模型（点选自动填充下方 2-6 步，也可跳过手动填写）"),
                                      [](const AppPalette &pal) { return textStyle(12, 600, pal.textSecondary); }));
    bool matched = false;
    for (const RecommendedModel &entry : entries) {
        const bool selected = entry.modelId() == currentModelId;
        matched = matched || selected;
        // The entry is captured by copy because the vector it comes from ends with this
        // constructor. onPick is called unchecked, so it must hold a callable.
        auto *card = new RecommendedModelCard(entry, selected, [onPick, entry] { onPick(entry); });
        m_cards << card;
        column->addWidget(card);
    }
    // An id that matches no entry counts as typed by hand, so the manual card is the highlighted
    // one.
    m_manualSelected = !matched;
    auto *manualBody = new QWidget;
    auto *row = new QHBoxLayout(manualBody);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    auto *icon = new StyledLabel(QString(), [](const AppPalette &pal) { return textStyle(12, 400, pal.textSecondary); });
    icon->setPixmap(glyphIcon(Glyph::notePen).pixmap(16, 16));
    row->addWidget(icon);
    row->addWidget(new StyledLabel(QStringLiteral("手动输入模型 ID（自定义/非预设模型）"),
                                   [](const AppPalette &pal) { return textStyle(13, 500, pal.textPrimary); }),
                   1);
    auto *manual = new CorvanaCard(manualBody, CorvanaCardVariant::interactive, [onPick] { onPick(std::nullopt); },
                                   m_manualSelected);
    manual->setObjectName(QStringLiteral("recommended_manual_card"));
    m_manual = manual;
    column->addWidget(manual);
}

} // namespace corvana

#include "moc_model_widgets.cpp"
