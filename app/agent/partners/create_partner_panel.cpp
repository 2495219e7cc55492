/*
 * Runs a two-step panel for creating a partner: the user picks a template card, then edits a form
 * that the template has filled in. Clicking a card goes through chooseTemplate, which copies the
 * template into the form and lets showStep swap the pages. Both steps share m_template and
 * m_creating, and redraw turns these and the form's validity into button and label states.
 * Pressing the create button starts a coroutine that sends the form and hands either the new
 * partner or an error text to settle.
 */
#include "app/agent/partners/create_partner_panel.h"

#include "app/agent/partners/partner_editor_api.h"
#include "app/agent/partners/partner_tables.h"
#include "app/agent/partners/prompt_optimizer.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvana {

namespace {

constexpr int kCreateWidth = 680;
constexpr int kCreateHeight = 560;


} // namespace

// Fades and slides a page into place. The start offset is a tenth of the body's current width: at
// 600 wide the contents begin 60 px to the right, or 60 px to the left when fromLeft is set, and
// end at 0.
void slideInBody(QWidget *body, bool fromLeft)
{
    auto *fade = new QGraphicsOpacityEffect(body);
    body->setGraphicsEffect(fade);
    const int ms = motion::duration(300);
    // With no animation time the effect is removed at once, so the page is simply shown at full
    // opacity.
    if (ms <= 0) {
        body->setGraphicsEffect(nullptr);
        return;
    }
    auto *group = new QParallelAnimationGroup(body);
    auto *opacity = new QPropertyAnimation(fade, "opacity", group);
    opacity->setStartValue(0.0);
    opacity->setEndValue(1.0);
    opacity->setDuration(ms);
    auto *slide = new QVariantAnimation(group);
    const int shift = body->width() / 10;
    slide->setStartValue(fromLeft ? -shift : shift);
    slide->setEndValue(0);
    slide->setDuration(ms);
    slide->setEasingCurve(motion::easeOut());
    QPointer<QWidget> guard(body);
    QObject::connect(slide, &QVariantAnimation::valueChanged, body, [guard](const QVariant &v) {
        // Equal and opposite left and right margins move the contents sideways without changing
        // their width, so the layout doesn't reflow on each frame.
        if (guard)
            guard->setContentsMargins(v.toInt(), 0, -v.toInt(), 0);
    });
    group->addAnimation(opacity);
    group->addAnimation(slide);
    QObject::connect(group, &QAbstractAnimation::finished, body, [guard] {
        if (guard) {
            guard->setContentsMargins(0, 0, 0, 0);
            // Dropping the effect also deletes it, since the widget owns it, and the page paints
            // directly again.
            guard->setGraphicsEffect(nullptr);
        }
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- template card ----

TemplateCard::TemplateCard(const PartnerPreset &preset, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), m_preset(preset), m_lift(new QVariantAnimation(this))
{
    // The painted card is 168 by 140 inside this size. The 4 px border around it leaves room for
    // the 2 px lift and for the shadow.
    setFixedSize(176, 148);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(preset.name);
    setObjectName(QStringLiteral("partner_template_") + preset.id);
    m_lift->setDuration(200);
    connect(m_lift, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_rise = v.toReal();
        update();
    });
}

// Animates the lift towards 2 px when hovered and 0 otherwise. The run starts from the current
// m_rise, so a pointer leaving halfway reverses the movement without a jump.
void TemplateCard::stateChanged(bool animate)
{
    const qreal target = isHovered() ? 2.0 : 0.0;
    m_lift->stop();
    if (!animate || motion::duration(200) <= 0) {
        m_rise = target;
        update();
        return;
    }
    m_lift->setDuration(motion::duration(200));
    m_lift->setStartValue(m_rise);
    m_lift->setEndValue(target);
    m_lift->start();
}

void TemplateCard::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Top and bottom shift together, so the card keeps its height while rising: its top goes from
    // 4 to 2 at full lift.
    const QRectF card = QRectF(rect()).adjusted(4, 4 - m_rise, -4, -4 - m_rise);
    QColor shadow = palette.shadow;
    // The shadow's alpha grows with the lift, up to three times its base at a rise of 2, and is
    // capped at 1.0 to stay a valid alpha.
    shadow.setAlphaF(std::min(1.0, shadow.alphaF() * (1.0 + m_rise)));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    // The offset cancels the card's own movement, so the shadow stays at y = 6 while the card
    // rises away from it.
    p.drawRoundedRect(card.translated(0, 2 + m_rise), 12, 12);
    p.setBrush(palette.surfaceRaised);
    p.setPen(QPen(isHovered() ? palette.accent : palette.border, 1));
    p.drawRoundedRect(card, 12, 12);
    QFont emoji = textStyle(30, QFont::Normal, {}).font;
    // The colour emoji family goes first and the style's own families remain as fallbacks.
    emoji.setFamilies(QStringList{QStringLiteral("Noto Color Emoji")} + emoji.families());
    p.setFont(emoji);
    p.drawText(QRectF(card.left(), card.top() + 12, card.width(), 40), Qt::AlignCenter, m_preset.emoji);
    const TextStyle name = textStyle(14, QFont::Bold, palette.textPrimary);
    p.setFont(name.font);
    p.setPen(name.color);
    p.drawText(QRectF(card.left() + 8, card.top() + 58, card.width() - 16, 22), Qt::AlignCenter, m_preset.name);
    const TextStyle tag = textStyle(12, QFont::Normal, palette.textSecondary);
    p.setFont(tag.font);
    p.setPen(tag.color);
    const QFontMetrics metrics(tag.font);
    // Tag lines are 18 px high from 84 down, so three of them end at 138 within the card's 140; a
    // fourth would run past its edge.
    qreal y = card.top() + 84;
    for (const QString &line : m_preset.tags) {
        p.drawText(QRectF(card.left() + 8, y, card.width() - 16, 18), Qt::AlignCenter,
                   metrics.elidedText(line, Qt::ElideRight, int(card.width()) - 16));
        y += 18;
    }
}

// ---- panel ----

QCoro::Task<std::optional<Partner>> CreatePartnerPanel::open(QWidget *context)
{
    return present(context, new CreatePartnerPanel);
}

CreatePartnerPanel::CreatePartnerPanel(QWidget *parent)
    : PartnerFormHost(kCreateWidth, kCreateHeight, parent)
{
    setObjectName(QStringLiteral("create_partner_panel"));

    auto *body = new QWidget;
    auto *stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);

    m_templatePage = new QWidget(body);
    auto *templates = new QVBoxLayout(m_templatePage);
    templates->setContentsMargins(0, 0, 0, 0);
    templates->setSpacing(12);
    templates->addWidget(new StyledLabel(QStringLiteral("每种模板预置了专业的角色定位和能力范围"),
                                         [](const AppPalette &p) { return AppTextStyles::caption(p); }, m_templatePage));
    auto *grid = new QWidget;
    auto *flow = new ChipFlowLayout(grid, 8);
    for (const PartnerPreset &preset : partnerPresets()) {
        // The callback runs long after this loop, so it holds its own copy of the preset.
        const PartnerPreset chosen = preset;
        flow->addWidget(new TemplateCard(preset, [this, chosen] { chooseTemplate(chosen); }, grid));
    }
    auto *centred = new QWidget;
    auto *centreRow = new QHBoxLayout(centred);
    centreRow->setContentsMargins(0, 0, 0, 0);
    // Fits exactly three cards and two gaps, 544 px; the stretches on both sides keep this block
    // centred.
    grid->setFixedWidth(3 * 176 + 2 * 8);
    centreRow->addStretch(1);
    centreRow->addWidget(grid);
    centreRow->addStretch(1);
    templates->addWidget(seeThroughScrollArea(centred, m_templatePage), 1);
    stack->addWidget(m_templatePage);

    m_configPage = new QWidget(body);
    auto *config = new QVBoxLayout(m_configPage);
    config->setContentsMargins(0, 0, 0, 0);
    m_templateLabel = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(12, QFont::Medium, p.accent); });
    m_column = new PartnerFormColumn(this, false, m_templateLabel, [this] { return partnerKind(); }, [this] { redraw(); });
    // Avatar used until a template is chosen, which then replaces it.
    m_column->draft().avatar = QStringLiteral("preset_1");
    config->addWidget(seeThroughScrollArea(m_column, m_configPage), 1);
    stack->addWidget(m_configPage);
    setBody(body);

    m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] { requestClose(); }, CorvanaButtonVariant::secondary);
    m_back = new CorvanaButton(QStringLiteral("返回模板"), [this] { backToTemplates(); }, CorvanaButtonVariant::secondary);
    m_back->setIcon(glyphIcon(Glyph::arrowBack));
    m_createButton = new CorvanaButton(QStringLiteral("创建搭档"), [this] {
        // A QCoro task starts running when called, and dropping the task object doesn't cancel it,
        // so the request goes on after this handler returns.
        auto creating = create();
        Q_UNUSED(creating);
    });
    m_createButton->setIcon(glyphIcon(Glyph::add));
    setActions({m_cancel, m_back, m_createButton});
    // Has to come last: showStep and the redraw it calls use both pages, the column and all three
    // buttons.
    showStep(CreatePartnerStep::templateSelection);
}

QList<TemplateCard *> CreatePartnerPanel::templateCards() const
{
    // The search is recursive, which matters because the cards sit inside the scroll area and not
    // directly on the page.
    return m_templatePage->findChildren<TemplateCard *>();
}

void CreatePartnerPanel::chooseTemplate(const PartnerPreset &preset)
{
    const std::optional<QString> previous = m_templateId;
    m_template = preset;
    m_templateId = preset.id;
    // Picking the same template again after going back keeps the user's edits. On the first pick
    // the previous id is empty and so differs from any preset's, and the form is filled. A
    // different template overwrites prompt, avatar and tools, but the name only if the preset
    // brings a default one.
    if (previous != preset.id) {
        if (preset.defaultName)
            nameField()->setText(*preset.defaultName);
        promptField()->setText(preset.systemPrompt);
        PartnerFormColumn::Draft &draft = m_column->draft();
        draft.avatar = preset.avatarPreset;
        draft.customAvatar = false;
        draft.selection = preset.toolIds;
    }
    showStep(CreatePartnerStep::configuration);
}

// Ignored while a request is running. The chosen template and the form are left as they are, so
// returning to the same card resumes the draft.
void CreatePartnerPanel::backToTemplates()
{
    if (m_creating)
        return;
    showStep(CreatePartnerStep::templateSelection);
}

void CreatePartnerPanel::showStep(CreatePartnerStep step)
{
    // Compared before m_step is overwritten; without a real change of step the page appears with
    // no slide.
    const bool changed = step != m_step;
    m_step = step;
    const bool config = step == CreatePartnerStep::configuration;
    setTitle(config ? QStringLiteral("配置角色") : QStringLiteral("选择角色模板"));
    m_templatePage->setVisible(!config);
    m_configPage->setVisible(config);
    m_cancel->setVisible(!config);
    m_back->setVisible(config);
    m_createButton->setVisible(config);
    // Configuration comes in from the right and the templates from the left, matching forward and
    // back.
    if (changed)
        slideInBody(config ? m_configPage : m_templatePage, !config);
    redraw();
}

QString CreatePartnerPanel::partnerKind() const
{
    return m_template ? m_template->category : QStringLiteral("custom");
}

// Derives the controls from the current state and can be called repeatedly. While a request runs,
// back, cancel and closing are disabled, so the panel's own controls can't abandon it.
void CreatePartnerPanel::redraw()
{
    if (m_template)
        m_templateLabel->setText(m_template->name);
    m_templateLabel->setVisible(m_template.has_value());
    m_column->refresh(m_template);
    m_createButton->setEnabled(form()->isValid());
    m_createButton->setLoading(m_creating);
    m_back->setEnabled(!m_creating);
    m_cancel->setEnabled(!m_creating);
    setCloseEnabled(!m_creating);
}

// Sends the form once. An invalid form or a request already under way ends the call with nothing
// changed.
QCoro::Task<> CreatePartnerPanel::create()
{
    if (!form()->isValid() || m_creating)
        co_return;
    // The panel may be destroyed while the request is awaited. The inputs are therefore copied
    // into locals beforehand, and the code after the wait touches only locals until this pointer
    // has been checked.
    QPointer<CreatePartnerPanel> self(this);
    const QString avatar = m_column->chosenAvatar();
    const QString name = nameField()->text().trimmed();
    const QString prompt = promptField()->text().trimmed();
    const ToolSelection tools = m_column->draft().selection;
    const QString kind = partnerKind();
    const QString tier = depthTierFor(kind);
    // Set before the first suspension, so a second click meets the guard above.
    m_creating = true;
    redraw();
    std::optional<Partner> created;
    std::optional<QString> failure;
    try {
        auto sending = createPartner(name, prompt, avatar, tools, kind, tier);
        created = co_await sending;
        // An empty result without an exception counts as a failure too, so exactly one of created
        // and failure holds a value at the end.
        if (!created)
            failure = QStringLiteral("创建搭档失败，请稍后重试");
    } catch (const HttpError &error) {
        Logger::error(QStringLiteral("Create partner failed"), QStringLiteral("CreatePartnerPanel"), error.toString());
        const std::optional<QString> detail = serverErrorDetail(error);
        // The server's own explanation is appended when there is a non-empty one; otherwise the
        // general retry message is shown.
        failure = detail && !detail->isEmpty() ? QStringLiteral("创建搭档失败：") + *detail
                                               : QStringLiteral("创建搭档失败，请稍后重试");
    } catch (...) {
        Logger::error(QStringLiteral("Create partner failed"), QStringLiteral("CreatePartnerPanel"),
                      describeException(std::current_exception()));
        failure = QStringLiteral("创建搭档失败，请稍后重试");
    }
    if (!self)
        co_return;
    m_creating = false;
    settle(created, failure);
}

} // namespace corvana

#include "moc_create_partner_panel.cpp"
