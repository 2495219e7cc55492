/*
 * Builds the partner form, applies the rules of tool selection, and carries the finished partner
 * back from the panel. PartnerFormColumn owns the draft: a user's action changes the draft or a
 * text field and then calls the host's changed callback, and refresh() passes the draft back down
 * to PartnerConfigForm::setState(). The form itself does not alter the selection; it only reports
 * clicks through its Actions. A selection of none means every tool, while an empty list means no
 * tool and makes the form invalid. PartnerFormHost holds the route and a shared slot through which
 * present() gets its answer.
 */
#include "app/agent/partners/partner_config_form.h"

#include "app/agent/partners/prompt_optimizer.h"

#include "app/core/api_client.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/network_image_with_fallback.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/tinted_note.h"
#include "app/ui_kit/toast.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSet>
#include <QVBoxLayout>

namespace corvana {

namespace {

constexpr int kFormNameLimit = 100;
constexpr int kFormPromptLimit = 4000;
// The counter stays hidden until 200 characters before the limit.
constexpr int kFormPromptCounterFrom = 3800;

// None becomes an empty list here, not the full catalogue, so toggling "help" while every tool is
// enabled gives just ["help"].
QStringList formStartSet(const ToolSelection &selection)
{
    return selection.value_or(QStringList());
}

// Any icon set may stand in for the catalogue's code points: one ui_kit glyph
// per tool, by what the tool touches.
Glyph formToolGlyph(const QString &id)
{
    static const QHash<QString, Glyph> byTool = {
        {QStringLiteral("search_clients"), Glyph::search},     {QStringLiteral("list_clients"), Glyph::people},
        {QStringLiteral("get_client_summary"), Glyph::company}, {QStringLiteral("count_clients"), Glyph::chart},
        {QStringLiteral("save_client"), Glyph::personAdd},     {QStringLiteral("update_client"), Glyph::edit},
        {QStringLiteral("update_sales_stage"), Glyph::trendingUp}, {QStringLiteral("search_contacts"), Glyph::addressBook},
        {QStringLiteral("list_followups"), Glyph::timeline},   {QStringLiteral("list_followup_reminders"), Glyph::bell},
        {QStringLiteral("list_cooling_risks"), Glyph::trendingDown}, {QStringLiteral("save_followup"), Glyph::notePen},
        {QStringLiteral("draft_followup"), Glyph::article},    {QStringLiteral("list_pending"), Glyph::inbox},
        {QStringLiteral("list_pending_items"), Glyph::bulletedList}, {QStringLiteral("get_pending_context"), Glyph::document},
        {QStringLiteral("archive_pending"), Glyph::save},      {QStringLiteral("draft_archive_pending"), Glyph::notePen},
        {QStringLiteral("get_client_projects"), Glyph::workspaces}, {QStringLiteral("list_contracts"), Glyph::receipt},
        {QStringLiteral("search_products"), Glyph::inventory}, {QStringLiteral("get_pricing_rule"), Glyph::payment},
        {QStringLiteral("create_quotation"), Glyph::receipt},  {QStringLiteral("get_daily_brief"), Glyph::article},
        {QStringLiteral("get_sales_funnel"), Glyph::chart},    {QStringLiteral("generate_war_report"), Glyph::trophy},
        {QStringLiteral("save_war_report"), Glyph::save},      {QStringLiteral("list_today_actions"), Glyph::taskAlt},
        {QStringLiteral("get_action_brief"), Glyph::flag},     {QStringLiteral("create_action"), Glyph::add},
        {QStringLiteral("complete_action"), Glyph::checkCircle}, {QStringLiteral("reschedule_action"), Glyph::editCalendar},
        {QStringLiteral("create_calendar_event"), Glyph::eventAvailable}, {QStringLiteral("save_memory"), Glyph::psychology},
        {QStringLiteral("find_artifacts"), Glyph::folder},     {QStringLiteral("cite_artifact"), Glyph::paperClip},
        {QStringLiteral("draft_sales_artifact"), Glyph::notePen}, {QStringLiteral("render_sales_artifact"), Glyph::slides},
        {QStringLiteral("export_clients_xlsx"), Glyph::table}, {QStringLiteral("export_sheet_xlsx"), Glyph::table},
        {QStringLiteral("export_report_docx"), Glyph::document}, {QStringLiteral("export_free_pdf"), Glyph::document},
        {QStringLiteral("web_search"), Glyph::globe},          {QStringLiteral("web_fetch"), Glyph::openInNew},
        {QStringLiteral("clarify"), Glyph::chat},              {QStringLiteral("help"), Glyph::infoOutline},
        {QStringLiteral("navigate_to"), Glyph::arrowForward},  {QStringLiteral("cannot_do"), Glyph::cancel},
    };
    // A tool id without an entry still gets an icon, so a new catalogue tool can be shown before
    // it is added above.
    return byTool.value(id, Glyph::wrench);
}

StyledLabel *formSectionTitle(const QString &text, QWidget *parent)
{
    return new StyledLabel(text, [](const AppPalette &p) { return textStyle(15, QFont::DemiBold, p.textPrimary); },
                           parent);
}

StyledLabel *formErrorLine(const QString &text, QWidget *parent)
{
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return textStyle(12, QFont::Normal, p.danger); },
                                  parent);
    label->setWordWrap(true);
    return label;
}

// Assistive technology reads a group header as a tri-state checkbox.
class ToolGroupHeaderAccessible : public QAccessibleWidget
{
public:
    explicit ToolGroupHeaderAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::CheckBox) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The cast relies on toolGroupHeaderAccessible(), which creates this interface only for
        // that class name.
        const Qt::CheckState check = static_cast<const ToolGroupHeader *>(widget())->checkState();
        s.checkable = true;
        s.checked = check == Qt::Checked;
        // A partly chosen group is reported as mixed and not as checked, so the two flags are
        // never set together.
        s.checkStateMixed = check == Qt::PartiallyChecked;
        return s;
    }
};

QAccessibleInterface *toolGroupHeaderAccessible(const QString &className, QObject *object)
{
    // The meta-object's class name includes the namespace. Returning null for other objects lets
    // Qt go on to its other accessibility factories.
    if (className == QLatin1String("corvana::ToolGroupHeader") && object && object->isWidgetType())
        return new ToolGroupHeaderAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

namespace tool_selection {

// Removes every repetition of a chosen id, or appends an absent one. Removing the last id leaves
// an empty list, which does not fall back to none.
ToolSelection toggleTool(const ToolSelection &selection, const QString &id)
{
    QStringList next = formStartSet(selection);
    if (next.contains(id))
        next.removeAll(id);
    else
        next.append(id);
    return next;
}

// A partly chosen group is completed first and cleared only when full: for tools a, b, c the
// selection [b] becomes [b, a, c], and the next toggle gives []. Ids of other groups are
// untouched.
ToolSelection toggleGroup(const ToolSelection &selection, const QString &groupKey)
{
    QStringList next = formStartSet(selection);
    const std::vector<ToolCatalogEntry> tools = toolsOfGroup(groupKey);
    // Decided before the loop, because the loop changes the list it is tested on. The emptiness
    // test is needed since all_of is true for no elements.
    const bool all = !tools.empty() && std::all_of(tools.begin(), tools.end(), [&next](const ToolCatalogEntry &t) {
        return next.contains(QString::fromUtf16(t.id));
    });
    for (const ToolCatalogEntry &t : tools) {
        const QString id = QString::fromUtf16(t.id);
        if (all)
            next.removeAll(id);
        else if (!next.contains(id))
            next.append(id);
    }
    return next;
}

// The result is an explicit list, not none: the form stays in custom mode, and a tool later added
// to the catalogue is not included. Ids already chosen keep their order, even those the catalogue
// does not know.
ToolSelection selectAll(const ToolSelection &selection)
{
    QStringList next = formStartSet(selection);
    for (const ToolCatalogEntry &t : toolCatalog()) {
        const QString id = QString::fromUtf16(t.id);
        if (!next.contains(id))
            next.append(id);
    }
    return next;
}

ToolSelection selectNone()
{
    // An engaged, empty list; returning std::nullopt here would enable every tool instead.
    return QStringList();
}

// Switches between every tool and a custom choice. Going to custom starts with nothing chosen, and
// going back discards the list, so two presses do not restore the earlier choice.
ToolSelection toggleAllTools(const ToolSelection &selection)
{
    if (!selection)
        return QStringList();
    return std::nullopt;
}

// Counts catalogue tools, not list entries: one known id listed twice plus one unknown id gives 1.
// None gives 0 although it means every tool, so callers must test for none themselves.
int catalogueCount(const ToolSelection &selection)
{
    if (!selection)
        return 0;
    const QSet<QString> chosen(selection->begin(), selection->end());
    int n = 0;
    for (const ToolCatalogEntry &t : toolCatalog())
        if (chosen.contains(QString::fromUtf16(t.id)))
            ++n;
    return n;
}

} // namespace tool_selection

// None passes because it enables every tool, while an empty list fails. A name or prompt made only
// of spaces counts as empty.
bool isPartnerFormValid(const QString &name, const QString &prompt, const ToolSelection &selection)
{
    // QString::trimmed drops every Unicode space (QChar::isSpace), not only ASCII.
    return !name.trimmed().isEmpty() && !prompt.trimmed().isEmpty() && (!selection || !selection->isEmpty());
}

// ---- avatar ----

FormAvatarButton::FormAvatarButton(int size, QWidget *parent)
    : Clickable({}, parent), m_size(size)
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("头像"));
}

// Runs on each form refresh, so the image is fetched only when the URL has changed. Setting a new
// URL drops the old image at once, and the placeholder shows until the new one arrives.
void FormAvatarButton::show(const QString &emoji, const std::optional<QString> &imageUrl)
{
    m_emoji = emoji;
    if (imageUrl != m_url) {
        m_url = imageUrl;
        m_image = QImage();
        // Raised even when the URL is removed, so a load still under way is recognised as stale.
        // If A starts as 1 and B as 2, a late answer for A finds 2 and is dropped.
        const int generation = ++m_generation;
        if (m_url) {
            QPointer<FormAvatarButton> self(this);
            // The lambda captures nothing and takes its values as parameters, which are copied
            // into the coroutine frame. Captures would live in the closure, which is gone once
            // this block ends and before the image arrives.
            auto loading = [](QPointer<FormAvatarButton> button, QUrl url, int gen) -> QCoro::Task<> {
                const QImage image = co_await fetchNetworkImage(sharedImageNetwork(), std::move(url));
                // The pointer is tested first, since reading the generation of a destroyed button
                // would be invalid.
                if (!button || gen != button->m_generation)
                    co_return;
                button->m_image = image;
                button->update();
            };
            auto started = loading(self, QUrl(*m_url), generation);
            Q_UNUSED(started);
        }
    }
    update();
}

// Shows one of three contents: the person glyph while a URL has no image, including after a failed
// load, the round image once it is there, or the emoji when there is no URL.
void FormAvatarButton::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath round;
    round.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    p.fillPath(round, isHovered() ? palette.surfaceHover : palette.surfaceRaised);
    if (m_url) {
        if (m_image.isNull()) {
            // A quarter is taken off each side, so a 56 pixel button gets a 28 pixel glyph.
            paintGlyph(p, Glyph::person, QRectF(rect()).adjusted(m_size / 4.0, m_size / 4.0, -m_size / 4.0, -m_size / 4.0),
                       palette.textTertiary);
        } else {
            p.setClipPath(round);
            const QImage filled = m_image.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawImage(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
            // The clip has to end before the outline is drawn, or the outer half of its stroke
            // would be cut off.
            p.setClipping(false);
        }
    } else {
        QFont font = textStyle(m_size / 2, QFont::Normal, {}).font;
        font.setFamilies(QStringList{QStringLiteral("Noto Color Emoji")} + font.families());
        p.setFont(font);
        p.drawText(rect(), Qt::AlignCenter, m_emoji);
    }
    p.setPen(QPen(palette.border, 1));
    p.drawPath(round);
}

// ---- optimise button ----

PromptOptimizeButton::PromptOptimizeButton(std::function<void()> onPressed, QWidget *parent)
    : Clickable(std::move(onPressed), parent), m_ring(new BusyRing(14, this))
{
    m_ring->hide();
    // Places the 14 pixel ring where paintEvent() draws the sparkle: x is 8, and y is (30 - 14) /
    // 2 = 8.
    m_ring->move(8, (sizeHint().height() - 14) / 2);
    setFixedHeight(sizeHint().height());
    setAccessibleName(label());
}

void PromptOptimizeButton::setState(bool enabled, bool optimising)
{
    // Both flags are stored before the label and cursor are updated, because label() reads the
    // optimising flag.
    m_enabled = enabled;
    m_optimising = optimising;
    m_ring->setVisible(optimising);
    setAccessibleName(label());
    setCursor(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    refreshInteraction();
    update();
}

QString PromptOptimizeButton::label() const
{
    return m_optimising ? QStringLiteral("优化中…") : QStringLiteral("优化");
}

QSize PromptOptimizeButton::sizeHint() const
{
    // Measured with the longer "优化中…" in both states, so the row does not shift when optimising
    // starts. The leading 8 + 16 + 6 is the x of 30 at which the text is drawn.
    const QFontMetrics metrics(textStyle(13, QFont::Medium, {}).font);
    return {8 + 16 + 6 + metrics.horizontalAdvance(QStringLiteral("优化中…")) + 10, 30};
}

void PromptOptimizeButton::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = isActive();
    if (active && isHovered()) {
        QColor tint = palette.accent;
        tint.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // The accent colour is kept while optimising, although textsChanged() passes enabled as false
    // then; grey is left for a button with nothing to work on.
    const QColor colour = active || m_optimising ? palette.accent : palette.textTertiary;
    // While optimising, the child ring occupies this place, so the glyph is left out.
    if (!m_optimising)
        paintGlyph(p, Glyph::sparkle, QRectF(8, (height() - 16) / 2.0, 16, 16), colour);
    const TextStyle style = textStyle(13, QFont::Medium, colour);
    p.setFont(style.font);
    p.setPen(colour);
    p.drawText(QRect(30, 0, width() - 30, height()), Qt::AlignVCenter | Qt::AlignLeft, label());
}

// ---- group header ----

ToolGroupHeader::ToolGroupHeader(const ToolCapabilityGroup &group, const QStringList &selected,
                                 std::function<void()> onPressed, QWidget *parent)
    : Clickable(std::move(onPressed), parent), m_label(group.label)
{
    // The counts and the check state are computed once, here. A header does not follow later
    // changes; rebuildGroups() replaces it when the selection moves.
    const QSet<QString> chosen(selected.begin(), selected.end());
    m_total = int(group.toolIds.size());
    for (const QString &id : group.toolIds)
        if (chosen.contains(id))
            ++m_selected;
    // With 5 tools, 5 chosen gives checked and 1 to 4 partially checked. The test for zero keeps
    // an empty group, where 0 equals 0, from appearing checked.
    if (m_total > 0 && m_selected == m_total)
        m_state = Qt::Checked;
    else if (m_selected >= 1)
        m_state = Qt::PartiallyChecked;
    // The static initialiser runs once per process, so building many headers does not install the
    // factory again each time.
    static const bool installed = [] {
        QAccessible::installFactory(&toolGroupHeaderAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_label + QStringLiteral("，已选 ") + countText());
    setFixedHeight(30);
}

QString ToolGroupHeader::countText() const
{
    return QString::number(m_selected) + QLatin1Char('/') + QString::number(m_total);
}

QSize ToolGroupHeader::sizeHint() const
{
    return {200, 30};
}

void ToolGroupHeader::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.surfaceHover);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QRectF box(6, (height() - 16) / 2.0, 16, 16);
    if (m_state == Qt::Unchecked) {
        p.setPen(QPen(palette.borderStrong, 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset is half the 1.5 pen width, which keeps the stroke inside the same 16 pixel box
        // that the filled states cover.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.accent);
        p.drawRoundedRect(box, 3, 3);
        if (m_state == Qt::Checked)
            paintGlyph(p, Glyph::check, box.adjusted(2, 2, -2, -2), palette.onAccent);
        else
            paintGlyph(p, Glyph::remove, box.adjusted(2, 2, -2, -2), palette.onAccent);
    }
    const TextStyle name = textStyle(13, QFont::DemiBold, palette.textPrimary);
    p.setFont(name.font);
    p.setPen(name.color);
    // The count is placed after the measured name, 8 pixels further on, so it follows names of
    // different lengths.
    const int nameWidth = QFontMetrics(name.font).horizontalAdvance(m_label);
    p.drawText(QRect(30, 0, nameWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    const TextStyle count = textStyle(12, QFont::Normal, palette.textTertiary);
    p.setFont(count.font);
    p.setPen(count.color);
    p.drawText(QRect(30 + nameWidth + 8, 0, 80, height()), Qt::AlignVCenter | Qt::AlignLeft, countText());
}

// ---- tool chip ----

ToolChip::ToolChip(const ToolCatalogEntry &entry, bool selected, std::function<void()> onPressed, QWidget *parent)
    : Clickable(std::move(onPressed), parent)
    , m_id(QString::fromUtf16(entry.id))
    , m_label(QString::fromUtf16(entry.label))
    , m_icon(entry.icon)
    , m_selected(selected)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_label);
    // sizeHint() depends on the label and the selected flag, both set in the initialiser list by
    // now. The size is then fixed for the life of the chip.
    setFixedSize(sizeHint());
}

QSize ToolChip::sizeHint() const
{
    const QFontMetrics metrics(textStyle(12, QFont::Medium, {}).font);
    // A selected chip is 18 pixels wider for the check mark and its gap: a 48 pixel label gives 88
    // unselected and 106 selected.
    return {10 + 14 + 6 + metrics.horizontalAdvance(m_label) + (m_selected ? 6 + 12 : 0) + 10, 28};
}

void ToolChip::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the 1 pixel border on whole pixels. With a height of 28, the
    // radius of 14 makes the ends round.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = palette.surface;
    QColor border = palette.border;
    QColor text = palette.textSecondary;
    if (m_selected) {
        fill = palette.accent;
        fill.setAlphaF(0.14);
        border = palette.accent;
        text = palette.accent;
    }
    // Tested after the selected colours are set, so hovering brightens the accent tint instead of
    // replacing it.
    if (isHovered())
        fill = m_selected ? fill.lighter(110) : palette.surfaceHover;
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 14, 14);
    paintGlyph(p, formToolGlyph(m_id), QRectF(10, 7, 14, 14), text);
    const TextStyle style = textStyle(12, m_selected ? QFont::Medium : QFont::Normal, text);
    p.setFont(style.font);
    p.setPen(text);
    const int labelWidth = QFontMetrics(style.font).horizontalAdvance(m_label);
    p.drawText(QRect(30, 0, labelWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    if (m_selected)
        paintGlyph(p, Glyph::check, QRectF(30 + labelWidth + 6, 8, 12, 12), text);
}

// ---- form ----

FormTextField *PartnerConfigForm::makeNameField(bool showCounter, QWidget *parent)
{
    // The host decides whether the name shows a counter; the length limit applies either way.
    FormTextField::Options o;
    o.label = QStringLiteral("名称");
    o.hint = QStringLiteral("给角色起个名字");
    o.maxLength = kFormNameLimit;
    o.showCounter = showCounter;
    return new FormTextField(o, parent);
}

FormTextField *PartnerConfigForm::makePromptField(QWidget *parent)
{
    FormTextField::Options o;
    o.hint = QStringLiteral("描述这个角色的专长、回复风格和行为准则...");
    o.maxLines = 6;
    o.minLines = 3;
    // The form shows its own counter for this limit, from textsChanged().
    o.maxLength = kFormPromptLimit;
    return new FormTextField(o, parent);
}

// The two fields are made by the caller and must not be null: they are placed in this form's
// layout, which reparents them to the form, and the final setState() already reads their texts.
PartnerConfigForm::PartnerConfigForm(FormTextField *nameField, FormTextField *promptField, Actions actions,
                                     QWidget *parent)
    : QWidget(parent), m_name(nameField), m_prompt(promptField), m_actions(std::move(actions))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *identity = new QHBoxLayout;
    identity->setSpacing(14);
    m_avatar = new FormAvatarButton(56, this);
    m_avatar->setObjectName(QStringLiteral("partner_form_avatar"));
    m_avatar->setAction([this] {
        // An action may be left empty, and calling an empty std::function throws, so each handler
        // tests its action at the moment of the click.
        if (m_actions.avatarTap)
            m_actions.avatarTap();
    });
    identity->addWidget(m_avatar, 0, Qt::AlignTop);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(4);
    nameColumn->addWidget(m_name);
    m_nameError = formErrorLine(QStringLiteral("请给搭档起个名字"), this);
    nameColumn->addWidget(m_nameError);
    identity->addLayout(nameColumn, 1);
    column->addLayout(identity);

    column->addSpacing(6);
    column->addWidget(formSectionTitle(QStringLiteral("角色定位"), this));
    m_templateHint = new TintedNote(Glyph::lightbulb, QString(), &AppPalette::accent, this);
    column->addWidget(m_templateHint);
    column->addWidget(m_prompt);
    auto *promptFoot = new QHBoxLayout;
    m_promptCounter = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    promptFoot->addWidget(m_promptCounter);
    promptFoot->addStretch(1);
    m_optimize = new PromptOptimizeButton(
        [this] {
            if (m_actions.optimise)
                m_actions.optimise();
        },
        this);
    m_optimize->setObjectName(QStringLiteral("partner_prompt_optimize"));
    promptFoot->addWidget(m_optimize);
    column->addLayout(promptFoot);

    column->addSpacing(6);
    auto *scopeHeader = new QHBoxLayout;
    scopeHeader->setSpacing(6);
    scopeHeader->addWidget(formSectionTitle(QStringLiteral("能力范围"), this));
    // Turns a member of Actions into a click handler. The returned lambda copies the member
    // pointer, so it stays usable after this helper goes out of scope.
    auto call = [this](std::function<void()> Actions::*member) {
        return [this, member] {
            if (m_actions.*member)
                (m_actions.*member)();
        };
    };
    m_all = new CorvanaButton(QStringLiteral("全选"), call(&Actions::selectAll), CorvanaButtonVariant::ghost,
                              CorvanaButtonSize::small, this);
    m_none = new CorvanaButton(QStringLiteral("全不选"), call(&Actions::selectNone), CorvanaButtonVariant::ghost,
                               CorvanaButtonSize::small, this);
    scopeHeader->addWidget(m_all);
    scopeHeader->addWidget(m_none);
    scopeHeader->addStretch(1);
    m_count = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    scopeHeader->addWidget(m_count);
    m_mode = new CorvanaButton(QString(), call(&Actions::toggleAllTools), CorvanaButtonVariant::secondary,
                               CorvanaButtonSize::small, this);
    scopeHeader->addWidget(m_mode);
    column->addLayout(scopeHeader);
    m_allNote = new TintedNote(Glyph::checkCircle, QStringLiteral("全部工具已启用"), &AppPalette::success, this);
    column->addWidget(m_allNote);
    m_groups = new QWidget(this);
    m_groupRows = new QVBoxLayout(m_groups);
    m_groupRows->setContentsMargins(0, 0, 0, 0);
    m_groupRows->setSpacing(6);
    column->addWidget(m_groups);
    m_warning = formErrorLine(
        QStringLiteral("请至少选择一项能力，或点「启用全部」——没有任何工具的搭档无法查询和记录数据"), this);
    column->addWidget(m_warning);

    // Has to come last, since it sets the visibility and text of the widgets made above. It also
    // gives the form a consistent look before the host's first refresh.
    setState(State{});
}

void PartnerConfigForm::setState(State state)
{
    // Compared before m_state is overwritten. Rebuilding replaces every header and chip, so a
    // refresh after typing or an avatar change leaves them alone; the first call builds them in
    // any case.
    const bool selectionMoved = !m_groupsBuilt || state.selection != m_state.selection;
    m_state = std::move(state);
    // The star remains when the avatar key matches no preset.
    QString emoji = QStringLiteral("⭐");
    for (const auto &[key, symbol] : avatarPresets())
        if (key == m_state.avatar)
            emoji = symbol;
    std::optional<QString> image;
    // Both the custom flag and an uploaded avatar are needed; with only one of them the emoji is
    // shown.
    if (m_state.customAvatar && m_state.uploadedAvatar)
        image = avatarImageUrl(m_state.uploadedAvatar, ApiClient::instance().baseUrl());
    m_avatar->show(emoji, image);

    const bool hint = m_state.templ && !m_state.templ->systemPrompt.isEmpty();
    if (hint)
        m_templateHint->setText(QStringLiteral("基于「") + m_state.templ->name + QStringLiteral("」模板预填，可自由编辑"));
    m_templateHint->setVisible(hint);

    // An engaged list means custom mode even when it is empty; testing for emptiness instead would
    // hide the chips as soon as the last tool was removed.
    const bool custom = m_state.selection.has_value();
    m_all->setVisible(custom);
    m_none->setVisible(custom);
    m_count->setVisible(custom);
    m_count->setText(QStringLiteral("已选 ") + QString::number(tool_selection::catalogueCount(m_state.selection))
                     + QLatin1Char('/') + QString::number(toolCatalog().size()));
    // The label names what a press will do, not the present mode.
    m_mode->setLabel(custom ? QStringLiteral("启用全部") : QStringLiteral("自定义选择"));
    m_allNote->setVisible(!custom);
    m_groups->setVisible(custom);
    // The same rule by which isPartnerFormValid() refuses a selection, so the warning explains
    // that refusal. Testing custom first also keeps none from being dereferenced.
    m_warning->setVisible(custom && m_state.selection->isEmpty());
    if (selectionMoved)
        rebuildGroups();
    // Runs after m_state is stored, because the optimise button's state depends on its optimising
    // flag.
    textsChanged();
}

void PartnerConfigForm::textsChanged()
{
    const QString name = m_name->text().trimmed();
    const QString prompt = m_prompt->text();
    m_nameError->setVisible(name.isEmpty());
    // Uses the untrimmed length, as size() gives it in UTF-16 units, so many emoji count as two.
    // At 3799 nothing shows; at 3800 the text is "3800/4000".
    const bool counter = prompt.size() >= kFormPromptCounterFrom;
    m_promptCounter->setText(counter ? QString::number(prompt.size()) + QLatin1Char('/') + QString::number(kFormPromptLimit)
                                     : QString());
    m_promptCounter->setVisible(counter);
    // Either a name or a prompt is enough to start from; a run in progress disables the button
    // whatever the texts are.
    m_optimize->setState((!name.isEmpty() || !prompt.trimmed().isEmpty()) && !m_state.optimising, m_state.optimising);
}

bool PartnerConfigForm::isValid() const
{
    // Reads the fields' current texts, so the answer does not depend on a refresh having happened,
    // while the selection is the one last given to setState().
    return isPartnerFormValid(m_name->text(), m_prompt->text(), m_state.selection);
}

void PartnerConfigForm::rebuildGroups()
{
    m_groupsBuilt = true;
    while (QLayoutItem *item = m_groupRows->takeAt(0)) {
        // Deletion is deferred because this can run inside the click handler of one of these very
        // widgets: a chip's press changes the draft, and the refresh leads back here. Destroying
        // the chip at once would destroy the handler being executed.
        if (QWidget *w = item->widget())
            w->deleteLater();
        // takeAt() hands over the layout item, and deleting it does not delete the widget it held.
        delete item;
    }
    // With every tool enabled there is nothing to choose, so the old rows are removed and none are
    // added.
    if (!m_state.selection)
        return;
    const QStringList selected = *m_state.selection;
    for (const ToolCapabilityGroup &group : groupedToolCatalog()) {
        // The key is copied because the handler runs long after the loop's reference to the group
        // has ended.
        const QString key = group.key;
        auto *header = new ToolGroupHeader(
            group, selected,
            [this, key] {
                if (m_actions.toggleGroup)
                    m_actions.toggleGroup(key);
            },
            m_groups);
        m_groupRows->addWidget(header);
        auto *chips = new QWidget(m_groups);
        auto *flow = new ChipFlowLayout(chips, 6);
        // The left margin of 30 lines the chips up with the header's text, which starts at x = 30.
        flow->setContentsMargins(30, 0, 0, 6);
        for (const ToolCatalogEntry &entry : toolsOfGroup(key)) {
            const QString id = QString::fromUtf16(entry.id);
            flow->addWidget(new ToolChip(
                entry, selected.contains(id),
                [this, id] {
                    if (m_actions.toggleTool)
                        m_actions.toggleTool(id);
                },
                chips));
        }
        m_groupRows->addWidget(chips);
    }
}

QList<ToolGroupHeader *> PartnerConfigForm::groupHeaders() const
{
    // Walks the layout instead of the children of m_groups, where replaced headers remain until
    // their deferred deletion; those would be listed twice otherwise.
    QList<ToolGroupHeader *> out;
    for (int i = 0; i < m_groupRows->count(); ++i)
        if (auto *h = qobject_cast<ToolGroupHeader *>(m_groupRows->itemAt(i)->widget()))
            out.append(h);
    return out;
}

QList<ToolChip *> PartnerConfigForm::toolChips() const
{
    QList<ToolChip *> out;
    // Rows that are not headers are chip containers, and the chips are their direct children. The
    // result is therefore in group order, without chips awaiting deletion.
    for (int i = 0; i < m_groupRows->count(); ++i)
        if (QWidget *w = m_groupRows->itemAt(i)->widget(); w && !qobject_cast<ToolGroupHeader *>(w))
            out.append(w->findChildren<ToolChip *>(Qt::FindDirectChildrenOnly));
    return out;
}

namespace {

// Opens or closes a widget with its height animated over 200 ms.
void toggleAnimatedHeight(QWidget *widget, bool open)
{
    const int ms = motion::duration(200);
    // With no duration the end state is set directly, and the height cap is lifted as it is after
    // an animation.
    if (ms <= 0) {
        widget->setVisible(open);
        widget->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    const int full = widget->sizeHint().height();
    // Shown before the animation in both directions: an opening widget has to be visible to grow,
    // and a closing one is hidden only when the animation has finished.
    widget->setVisible(true);
    auto *grow = new QPropertyAnimation(widget, "maximumHeight", widget);
    grow->setDuration(ms);
    grow->setStartValue(open ? 0 : full);
    grow->setEndValue(open ? full : 0);
    QPointer<QWidget> guard(widget);
    QObject::connect(grow, &QAbstractAnimation::finished, widget, [guard, open] {
        if (!guard)
            return;
        guard->setVisible(open);
        // The cap is removed at the end; left at the height measured now, it would cut off content
        // that grows later.
        guard->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

// The changed callback must be set, as it is called without a test. It is where the host learns of
// an edit and can call refresh(). The heading may be null.
PartnerFormColumn::PartnerFormColumn(QWidget *host, bool nameCounter, QWidget *heading,
                                     std::function<QString()> partnerKind, std::function<void()> changed)
    : m_changed(std::move(changed))
    , m_name(PartnerConfigForm::makeNameField(nameCounter, this))
    , m_prompt(PartnerConfigForm::makePromptField(this))
{
    connect(m_name, &FormTextField::textChanged, this, [this] { m_changed(); });
    connect(m_prompt, &FormTextField::textChanged, this, [this] { m_changed(); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    if (heading)
        column->addWidget(heading, 0, Qt::AlignLeft);
    PartnerConfigForm::Actions actions;
    QPointer<PartnerFormColumn> self(this);
    actions.optimise = [this, self, host, partnerKind] {
        auto optimising = runPromptOptimise(host, m_name, m_prompt, partnerKind(), [this] { return m_optimising; },
                                            [self](bool on) {
                                                // The run can end after the column is gone, so the
                                                // guard is tested before the flag is written.
                                                if (!self)
                                                    return;
                                                self->m_optimising = on;
                                                self->m_changed();
                                            });
        Q_UNUSED(optimising);
    };
    bindSelectionActions(actions, [this] { return m_draft.selection; }, [this](ToolSelection next) {
        // The draft is updated before the host is told, because refresh() reads the selection from
        // it.
        m_draft.selection = std::move(next);
        m_changed();
    });
    // The picker is created only after the form, so this handler reaches it through the column at
    // the time of the tap instead of capturing its pointer now.
    actions.avatarTap = [this] {
        m_pickerOpen = !m_pickerOpen;
        toggleAnimatedHeight(m_picker, m_pickerOpen);
    };
    m_form = new PartnerConfigForm(m_name, m_prompt, actions, this);
    column->addWidget(m_form);
    // The picker is given pointers into the draft, so the draft has to stay at its address for as
    // long as the picker is in use.
    m_picker = addHostAvatarPicker(column, this, &m_draft.avatar, &m_draft.customAvatar, &m_draft.uploadedAvatar,
                                   [this] { m_changed(); });
    column->addStretch(1);
}

// Child widgets are deleted by the base class, after this class's members. A textChanged sent at
// that point would call m_changed when it no longer exists.
PartnerFormColumn::~PartnerFormColumn()
{
    // The fields stop reporting before they go: the host is gone by now.
    m_name->disconnect(this);
    m_prompt->disconnect(this);
}

QString PartnerFormColumn::chosenAvatar() const
{
    // The uploaded avatar wins only when the custom flag is set too. An upload that is not
    // selected, or the flag without an upload, gives the preset key.
    return m_draft.customAvatar && m_draft.uploadedAvatar ? *m_draft.uploadedAvatar : m_draft.avatar;
}

// Pushes the draft into the form and the picker. The template comes from the host, since the draft
// is not its source. The form's setState() only reads the text fields, so a refresh does not set
// off textChanged and another round.
void PartnerFormColumn::refresh(const std::optional<PartnerPreset> &templ)
{
    PartnerConfigForm::State state;
    state.templ = templ;
    state.optimising = m_optimising;
    state.avatar = m_draft.avatar;
    state.customAvatar = m_draft.customAvatar;
    state.uploadedAvatar = m_draft.uploadedAvatar;
    state.selection = m_draft.selection;
    m_form->setState(state);
    m_picker->setState(chosenAvatar(), m_draft.customAvatar, m_draft.uploadedAvatar);
}

PartnerFormHost::PartnerFormHost(int width, int height, QWidget *parent)
    : PartnerPanel(width, height, {}, parent)
    , m_slot(std::make_shared<std::optional<Partner>>())
{
    // The close button goes through requestClose(), so it is refused while the host is busy.
    closeButton()->setOnTap([this] { requestClose(); });
}

// Shows the host and waits until its route finishes. The slot is copied beforehand because the
// host may be destroyed by the time the await returns, and must not be touched after it.
QCoro::Task<std::optional<Partner>> PartnerFormHost::present(QWidget *context, PartnerFormHost *host)
{
    QPointer<PartnerFormHost> guard(host);
    // The answer outlives the panel, which goes with its route.
    auto slot = host->m_slot;
    // Other attempts to dismiss the panel take the same path as the close button; the guard covers
    // one that comes after the host is gone.
    DialogRoute *route = presentPartnerPanel(context, host, [guard] {
        if (guard)
            guard->requestClose();
    });
    // Set before waiting, since requestClose() does nothing without a route and settle() could not
    // end the wait.
    host->setRoute(route);
    auto answering = route->answer();
    co_await answering;
    // Still none unless settle() stored a partner, which is how leaving the panel differs from
    // success.
    std::optional<Partner> answer = *slot;
    co_return answer;
}

void PartnerFormHost::requestClose()
{
    // Refusing while busy keeps the panel open until the running request settles, and the finished
    // test keeps a second close from ending the route again.
    if (isBusy() || !m_route || m_route->isFinished())
        return;
    m_route->finish(0);
}

void PartnerFormHost::settle(const std::optional<Partner> &partner, const std::optional<QString> &failure)
{
    // The partner is stored before the route is finished, because finishing lets present() go on
    // and read the slot. If the route has already finished, the value is stored but the route is
    // left alone.
    if (partner) {
        *m_slot = partner;
        if (m_route && !m_route->isFinished())
            m_route->finish(1);
        return;
    }
    // Without a partner the panel stays open. The message is optional, but the redraw happens
    // either way, so the controls can reflect the host's present state.
    if (failure)
        showErrorToast(this, *failure);
    redraw();
}

// Connects the five selection actions to a selection kept elsewhere and leaves the avatar and
// optimise actions as they are. Each handler asks for the current value when clicked, so
// successive clicks build on each other, and holds its own copies of both functions, so it
// outlives this call.
void bindSelectionActions(PartnerConfigForm::Actions &actions, std::function<ToolSelection()> current,
                          std::function<void(ToolSelection)> replace)
{
    actions.toggleTool = [current, replace](QString id) { replace(tool_selection::toggleTool(current(), id)); };
    actions.toggleAllTools = [current, replace] { replace(tool_selection::toggleAllTools(current())); };
    actions.selectAll = [current, replace] { replace(tool_selection::selectAll(current())); };
    actions.selectNone = [replace] { replace(tool_selection::selectNone()); };
    actions.toggleGroup = [current, replace](QString key) { replace(tool_selection::toggleGroup(current(), key)); };
}

} // namespace corvana

#include "moc_partner_config_form.cpp"
