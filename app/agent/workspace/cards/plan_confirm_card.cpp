/*
 * Renders a proposed write as a confirmation card, with a step banner, a change preview, field
 * rows and buttons, and hands the user's decision to callbacks. Card JSON becomes a
 * PlanConfirmInputs, and build() draws the whole content from it and from the editing state. Typed
 * text lives in m_texts rather than in the widgets, so it survives a rebuild and is merged into
 * the arguments when a modification is sent. Presses are coroutines: m_busy and the session's
 * executing flag together lock the buttons until the work is over. New inputs rebuild the content
 * only if something drawn from them changed. A smaller button class applies the same busy handling
 * to a single asynchronous action.
 */
#include "app/agent/workspace/cards/plan_confirm_card.h"

#include "app/agent/workspace/cards/card_map.h"
#include "app/agent/workspace/cards/card_parts.h"
#include "app/agent/workspace/session/tool_texts.h"
#include "app/agent/workspace/view/conversation_frame.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/deals/sales_action.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kPlanCardTag = QStringLiteral("AgentWorkspace");

// Values under these three keys are shown through salesStageLabel, both in the field rows and on
// the two sides of the change preview.
bool isStageKey(const QString &key)
{
    return key == u"stage" || key == u"new_stage" || key == u"sales_stage";
}

// A text the table does not know comes back unchanged, so an unexpected value is still shown to
// the user.
QString labelFrom(const QHash<QString, QString> &table, const QString &text)
{
    return table.value(text, text);
}

// The labels are keys as well as the codes, so a value that arrives already translated counts as
// known. formatWriteFieldValue relies on that, because it asks contains() before it tries the risk
// table.
const QHash<QString, QString> &priorityLabels()
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("urgent"), QStringLiteral("紧急")}, {QStringLiteral("紧急"), QStringLiteral("紧急")},
        {QStringLiteral("normal"), QStringLiteral("普通")}, {QStringLiteral("普通"), QStringLiteral("普通")},
        {QStringLiteral("low"), QStringLiteral("低")},      {QStringLiteral("低"), QStringLiteral("低")},
    };
    return labels;
}

const QHash<QString, QString> &riskLevelLabels()
{
    // Built on the first call and shared afterwards; callers get a reference to this one table.
    static const QHash<QString, QString> labels{
        {QStringLiteral("high"), QStringLiteral("高")},   {QStringLiteral("高"), QStringLiteral("高")},
        {QStringLiteral("medium"), QStringLiteral("中")}, {QStringLiteral("中"), QStringLiteral("中")},
        {QStringLiteral("low"), QStringLiteral("低")},    {QStringLiteral("低"), QStringLiteral("低")},
    };
    return labels;
}

// Keeps an empty side of a change visible, so that setting or clearing a value does not read as a
// missing text.
QString emptyMark(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("（空）") : text;
}

// A small tinted chip with its text in the role's colour.
StyledLabel *planCardChip(const QString &text, QColor AppPalette::*role, QWidget *parent, QWidget **frameOut)
{
    // The label is a child of this frame, and it is the frame that must go into a layout. Callers
    // reach it through frameOut or through the returned label's parentWidget().
    auto *frame = new ConversationFrame(ConversationFrame::rounded(4, role, 0.12), parent);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 2, 6, 2);
    // The role is a pointer to a palette member, so the colour is looked up in whichever palette
    // the style function is given, not fixed when the chip is made.
    auto *label = new StyledLabel(text, [role](const AppPalette &p) { return textStyle(11, 500, p.*role); }, frame);
    row->addWidget(label);
    if (frameOut)
        *frameOut = frame;
    return label;
}

// A rounded box of a palette role, filled and bordered at the given
// strengths; drawn in bands so the tall change preview stays on this thread.
class PlanCardBox : public QWidget
{
public:
    // Keeps the palette role rather than a colour; paintEvent looks the colour up at each paint,
    // so a repaint uses the palette in force then.
    PlanCardBox(double radius, QColor AppPalette::*role, double fillAlpha, double borderAlpha, QWidget *parent)
        : QWidget(parent), m_radius(radius), m_role(role), m_fillAlpha(fillAlpha), m_borderAlpha(borderAlpha)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = AppPalette::of(this).*m_role;
        // The 1-wide pen is centred on the outline, so the box is inset by half a pixel to keep
        // the border inside the widget: a width of 100 is drawn from 0.5 to 99.5.
        paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, withAlpha(colour, m_fillAlpha), QPen(withAlpha(colour, m_borderAlpha), 1));
    }

private:
    double m_radius;
    QColor AppPalette::*m_role;
    double m_fillAlpha;
    double m_borderAlpha;
};

TextStyle planSecondarySmall(const AppPalette &p)
{
    return textStyle(12, 400, p.textSecondary);
}

} // namespace

// ---- labels ----

bool isEditableWriteField(const QString &key)
{
    // This list decides three things at once: which arguments are copied into m_texts, which rows
    // become inputs in edit mode, and whether the card offers a modification at all. Adding a key
    // here changes all three.
    return key == u"summary" || key == u"next_action" || key == u"notes" || key == u"name";
}

// Hidden keys are left out of the rows only. They stay in the arguments and are still passed to
// the callbacks, since collectModifications starts from the full set.
bool isHiddenWriteKey(const QString &key)
{
    return key == u"client_id" || key == u"action_id" || key == u"project_id" || key == u"screenshot_id"
        || key == u"mode";
}

// A key without an entry is its own label, so a new argument still gets a row, under its raw name.
QString writeFieldLabel(const QString &key)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("name"), QStringLiteral("名称")},
        {QStringLiteral("industry"), QStringLiteral("行业")},
        {QStringLiteral("city"), QStringLiteral("城市")},
        {QStringLiteral("address"), QStringLiteral("地址")},
        {QStringLiteral("phone"), QStringLiteral("电话")},
        {QStringLiteral("website"), QStringLiteral("官网")},
        {QStringLiteral("size"), QStringLiteral("规模")},
        {QStringLiteral("main_business"), QStringLiteral("主营业务")},
        {QStringLiteral("customer_level"), QStringLiteral("等级")},
        {QStringLiteral("notes"), QStringLiteral("备注")},
        {QStringLiteral("summary"), QStringLiteral("内容")},
        {QStringLiteral("next_action"), QStringLiteral("下一步")},
        {QStringLiteral("report"), QStringLiteral("战报")},
        {QStringLiteral("period"), QStringLiteral("周期")},
        {QStringLiteral("company_count"), QStringLiteral("客户数")},
        {QStringLiteral("client_id"), QStringLiteral("客户ID")},
        {QStringLiteral("client_name"), QStringLiteral("客户")},
        {QStringLiteral("title"), QStringLiteral("标题")},
        {QStringLiteral("amount"), QStringLiteral("金额")},
        {QStringLiteral("stage"), QStringLiteral("阶段")},
        {QStringLiteral("competitor"), QStringLiteral("竞争对手")},
        {QStringLiteral("risk_level"), QStringLiteral("风险等级")},
        {QStringLiteral("priority"), QStringLiteral("优先级")},
        {QStringLiteral("action"), QStringLiteral("行动建议")},
        {QStringLiteral("deadline"), QStringLiteral("截止日期")},
        {QStringLiteral("detail"), QStringLiteral("详情")},
        {QStringLiteral("due_at"), QStringLiteral("截止时间")},
        {QStringLiteral("est_minutes"), QStringLiteral("预计耗时（分钟）")},
        {QStringLiteral("action_type"), QStringLiteral("行动类型")},
        {QStringLiteral("reason"), QStringLiteral("原因")},
        {QStringLiteral("company_label"), QStringLiteral("公司")},
        {QStringLiteral("pending_ids"), QStringLiteral("待确认项")},
    };
    return labels.value(key, key);
}

// Turns an argument into display text only; the stored arguments keep their raw values. Null and
// an empty array both give an empty text, which fieldEntries drops outside edit mode.
QString formatWriteFieldValue(const QString &key, const Json &value)
{
    // An array is shown as its size, so three elements read "3 项", whatever the key is. This has
    // to come before the text conversion and the key-specific labels.
    if (value.is_array())
        return value.empty() ? QString() : QString::number(value.size()) + QStringLiteral(" 项");
    const QString text = value.is_null() ? QString() : json::textOf(value);
    if (key == u"action_type")
        return salesActionTypeLabel(text);
    // Priorities come in two vocabularies. "urgent" is found in the first table and gives "紧急";
    // "high" is not, so it falls through to the risk table and gives "高". A text in neither table
    // is shown as it is.
    if (key == u"priority") {
        if (priorityLabels().contains(text))
            return priorityLabels().value(text);
        return labelFrom(riskLevelLabels(), text);
    }
    if (key == u"risk_level")
        return labelFrom(riskLevelLabels(), text);
    if (isStageKey(key))
        return salesStageLabel(text);
    return text;
}

// ---- async confirm button ----

AsyncConfirmButton::AsyncConfirmButton(QString label, bool enabled, std::function<QCoro::Task<>()> onPressed,
                                       QWidget *parent)
    : QWidget(parent), m_enabled(enabled), m_onPressed(std::move(onPressed))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The returned task is only held until the lambda ends. A QCoro task starts running at once
    // and carries on after its Task object is gone, so the click does not wait for the action.
    m_button = new CorvanaButton(std::move(label), [this] { auto pressing = press(); }, CorvanaButtonVariant::primary,
                                 CorvanaButtonSize::small, this);
    m_button->setObjectName(QStringLiteral("async_confirm_button"));
    row->addWidget(m_button);
    refresh();
}

// Changes the outer permission only. During a running press m_busy still keeps the button
// disabled, and the new value takes effect when the press ends.
void AsyncConfirmButton::setEnabledAction(bool enabled)
{
    m_enabled = enabled;
    refresh();
}

void AsyncConfirmButton::refresh()
{
    // An empty callback also disables the button, the same three conditions that press() checks
    // again for itself.
    m_button->setEnabled(m_enabled && m_onPressed && !m_busy);
    m_button->setLoading(m_busy);
}

// Runs the action once, with the button locked and loading until it returns or throws.
QCoro::Task<> AsyncConfirmButton::press()
{
    if (m_busy || !m_enabled || !m_onPressed)
        co_return;
    // The widget may be deleted while the action is suspended; the guarded pointer then turns
    // null, and the code after the await must check it before touching a member.
    QPointer<AsyncConfirmButton> self(this);
    m_busy = true;
    refresh();
    // The copy lives in the coroutine frame, so the callable and its captures outlast the button
    // if it is destroyed during the await.
    const std::function<QCoro::Task<>()> action = m_onPressed;
    try {
        // Nobody awaits the task made by the click, so an exception has to be caught and logged
        // here; the button is then released as after a success.
        co_await action();
    } catch (...) {
        Logger::error(QStringLiteral("确认卡执行异常"), kPlanCardTag, describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    m_busy = false;
    refresh();
}

// ---- plan confirm card ----

PlanConfirmInputs PlanConfirmCard::inputsFromCardMap(const Json &json, CardCancel cancel, CardDecision confirm,
                                                     CardDecision modify, bool executing,
                                                     std::optional<QString> footnote)
{
    // The inputs carry the JSON fields under their own keys, while the executing flag, the
    // footnote and the callbacks come from the caller. The step values stay optional, so
    // bannerText can tell a missing one from a given one.
    const CardMap card(json);
    PlanConfirmInputs in;
    in.planId = card.text("plan_id");
    in.tool = card.text("tool");
    in.arguments = card.map("args");
    in.preview = card.text("preview");
    in.before = card.map("before");
    in.stepIndex = card.optNumberWhole("step_index");
    in.stepTotal = card.optNumberWhole("step_total");
    in.stepTitle = card.optText("step_title");
    in.executing = executing;
    in.footnote = std::move(footnote);
    in.onConfirm = std::move(confirm);
    in.onCancel = std::move(cancel);
    in.onModify = std::move(modify);
    return in;
}

PlanConfirmCard *PlanConfirmCard::fromCardMap(const Json &card, CardCancel cancel, CardDecision confirm,
                                              CardDecision modify, bool executing, std::optional<QString> footnote,
                                              QWidget *parent)
{
    // The caller gets a plain pointer; with a parent, Qt's parent-child ownership deletes the
    // card.
    return new PlanConfirmCard(inputsFromCardMap(card, std::move(cancel), std::move(confirm), std::move(modify),
                                                 executing, std::move(footnote)),
                               parent);
}

PlanConfirmCard::PlanConfirmCard(PlanConfirmInputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("plan_confirm_card"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Must run before the first edit: startEditing does not fill m_texts itself, and the input
    // fields take their starting text from there.
    resetControllers();
    build();
}

// Takes a newer state of the same card without losing what the user is typing. The comparisons
// need the old inputs, so they come before the move.
void PlanConfirmCard::setInputs(PlanConfirmInputs next)
{
    // Only the change from executing to not executing releases m_busy. If the flag was false
    // before and still is, a press that is waiting for its callback keeps the buttons locked.
    const bool fell = m_inputs.executing && !next.executing;
    const bool argumentsChanged = next.arguments != m_inputs.arguments;
    // Compares what build() draws from. The callbacks and the executing flag are left out on
    // purpose: presses read the callbacks from m_inputs at that moment, and refreshButtons applies
    // the flag. An input that build() newly draws must be added here, or its change will not show.
    const bool sameContent = !argumentsChanged && next.planId == m_inputs.planId && next.tool == m_inputs.tool
        && next.preview == m_inputs.preview && next.before == m_inputs.before && next.stepIndex == m_inputs.stepIndex
        && next.stepTotal == m_inputs.stepTotal && next.stepTitle == m_inputs.stepTitle
        && next.footnote == m_inputs.footnote;
    m_inputs = std::move(next);
    if (fell)
        m_busy = false;
    if (argumentsChanged) {
        // Without an edit in progress there is no typed text to protect, so the texts simply
        // follow the new arguments.
        if (!m_editing) {
            resetControllers();
        } else {
            // The user's texts survive; a field the new arguments add starts from them.
            for (auto it = m_inputs.arguments.begin(); it != m_inputs.arguments.end(); ++it) {
                const QString key = json::toQString(it.key());
                // An argument that disappeared may leave its text behind in m_texts;
                // collectModifications ignores it.
                if (isEditableWriteField(key) && !m_texts.contains(key))
                    m_texts.insert(key, it.value().is_null() ? QString() : json::textOf(it.value()));
            }
        }
    }
    // A rebuild replaces the input widgets and with them the focus and cursor, so a pure state
    // change touches only the buttons.
    if (sameContent)
        refreshButtons();
    else
        build();
}

// Throws away typed text and starts again from the current arguments. Null becomes an empty text,
// so the field opens blank.
void PlanConfirmCard::resetControllers()
{
    m_texts.clear();
    for (auto it = m_inputs.arguments.begin(); it != m_inputs.arguments.end(); ++it) {
        const QString key = json::toQString(it.key());
        if (isEditableWriteField(key))
            m_texts.insert(key, it.value().is_null() ? QString() : json::textOf(it.value()));
    }
}

// Plans whose id starts with this prefix can be confirmed or cancelled but not edited. Others need
// at least one editable argument, otherwise edit mode would have no input to offer.
bool PlanConfirmCard::modificationAllowed() const
{
    if (m_inputs.planId.startsWith(QStringLiteral("draft_archive_")))
        return false;
    for (auto it = m_inputs.arguments.begin(); it != m_inputs.arguments.end(); ++it)
        if (isEditableWriteField(json::toQString(it.key())))
            return true;
    return false;
}

bool PlanConfirmCard::actionsEnabled() const
{
    // An empty plan id locks the card too, because the callbacks are given the id to act on.
    return !m_inputs.executing && !m_busy && !m_inputs.planId.isEmpty();
}

// Works out the rows for the current mode without creating widgets; build() turns each entry into
// a label and a value or input.
QList<PlanConfirmCard::FieldEntry> PlanConfirmCard::fieldEntries() const
{
    QList<FieldEntry> entries;
    for (auto it = m_inputs.arguments.begin(); it != m_inputs.arguments.end(); ++it) {
        const QString key = json::toQString(it.key());
        if (isHiddenWriteKey(key))
            continue;
        FieldEntry entry{key, writeFieldLabel(key), formatWriteFieldValue(key, it.value()),
                         m_editing && isEditableWriteField(key)};
        // Empty values are dropped from the read-only view but kept while editing, so that a blank
        // field can be filled in. With "notes" null there is no row at first, and an empty input
        // after the switch to edit mode.
        if (!m_editing && entry.value.isEmpty())
            continue;
        entries.append(entry);
    }
    return entries;
}

// Overlays the typed texts on a copy of all arguments, so keys that are not editable keep their
// value and JSON type. From client_id 7 and notes "a", with "b" typed, the result is client_id 7
// and notes "b".
Json PlanConfirmCard::collectModifications() const
{
    Json values = m_inputs.arguments;
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it)
        if (values.contains(json::toStd(it.key())))
            values[json::toStd(it.key())] = json::toStd(it.value());
    return values;
}

QString PlanConfirmCard::bannerText() const
{
    // A missing total counts as 1, and a single step gets no banner. With index 2, total 3 and
    // title "X" the text is "步骤 2/3：X"; a missing index shows as 1.
    const qint64 total = m_inputs.stepTotal.value_or(1);
    if (total <= 1)
        return QString();
    // The tool's name stands in only when the title is absent; a title that is present but empty
    // is used as it is.
    const QString title = m_inputs.stepTitle.value_or(toolDisplayName(m_inputs.tool));
    return QStringLiteral("步骤 ") + QString::number(m_inputs.stepIndex.value_or(1)) + QLatin1Char('/')
        + QString::number(total) + QStringLiteral("：") + title;
}

void PlanConfirmCard::startEditing()
{
    // The conditions are checked here as well as by the button's presence, so any caller is held
    // to them.
    if (m_editing || !modificationAllowed() || !actionsEnabled())
        return;
    m_editing = true;
    build();
    // The inputs exist only after build(), so the focus has to be set last.
    if (!m_fields.isEmpty())
        m_fields.first()->editor()->setFocus();
}

void PlanConfirmCard::stopEditing()
{
    if (!m_editing)
        return;
    m_editing = false;
    // The typed texts are dropped in favour of the current arguments, which may have changed
    // through setInputs since editing began.
    resetControllers();
    build();
}

// Serves both confirming and submitting an edit. Everything the action needs is copied before the
// await, since the inputs, the mode or the card itself may change while it is suspended.
QCoro::Task<> PlanConfirmCard::pressPrimary()
{
    if (!actionsEnabled())
        co_return;
    const bool editing = m_editing;
    const CardDecision action = editing ? m_inputs.onModify : m_inputs.onConfirm;
    if (!action)
        co_return;
    QPointer<PlanConfirmCard> self(this);
    const QString planId = m_inputs.planId;
    // An edit sends the merged arguments, a plain confirmation the original ones untouched.
    const Json values = editing ? collectModifications() : m_inputs.arguments;
    // Set before the await, so a second click on the now locked card stops at actionsEnabled().
    m_busy = true;
    refreshButtons();
    bool failed = false;
    try {
        co_await action(planId, values);
    } catch (...) {
        failed = true;
        Logger::error(QStringLiteral("确认/修改执行异常"), kPlanCardTag, describeException(std::current_exception()));
    }
    // From here on members are used, which is only allowed if the card survived the await.
    if (!self)
        co_return;
    // The session may clear its flag before the confirmation returns (a fast
    // draft or local write): a card still shown must not stay disabled.
    if (failed || !m_inputs.executing) {
        // After a success with the session still executing, m_busy stays set and setInputs
        // releases it when the flag falls. A failure releases it at once, although the executing
        // flag may still keep the buttons disabled.
        m_busy = false;
        refreshButtons();
    }
}

QCoro::Task<> PlanConfirmCard::pressCancel()
{
    if (!actionsEnabled() || !m_inputs.onCancel)
        co_return;
    // The callback and the id live in the coroutine frame, and nothing after the await touches the
    // card, so it may be deleted meanwhile and no guarded pointer is needed.
    const CardCancel cancel = m_inputs.onCancel;
    const QString planId = m_inputs.planId;
    try {
        co_await cancel(planId);
    } catch (...) {
        Logger::error(QStringLiteral("取消计划确认失败"), kPlanCardTag, describeException(std::current_exception()));
    }
}

// Applies the state to the existing widgets without a rebuild. The modify button is null while
// editing and for plans that cannot be modified, hence the checks. The button that leaves edit
// mode is not covered, so it stays usable while the others are locked.
void PlanConfirmCard::refreshButtons()
{
    const bool enabled = actionsEnabled();
    if (m_cancel)
        m_cancel->setEnabled(enabled);
    if (m_modify)
        m_modify->setEnabled(enabled);
    if (m_primary) {
        m_primary->setEnabled(enabled);
        m_primary->setLoading(m_inputs.executing || m_busy);
    }
}

QStringList PlanConfirmCard::rowTexts() const
{
    QStringList texts;
    // A value widget is either an input, which gives its live text, or a read-only view. Each line
    // is the label, a tab and that text.
    for (const auto &[label, value] : m_rows) {
        QString shown;
        if (auto *field = qobject_cast<FormTextField *>(value))
            shown = field->text();
        else if (auto *text = qobject_cast<CardTextView *>(value))
            shown = text->plainText();
        texts.append(label->plainText() + QLatin1Char('\t') + shown);
    }
    return texts;
}

QStringList PlanConfirmCard::changeLines() const
{
    return m_changeLines;
}

QString PlanConfirmCard::targetClientLine() const
{
    return m_targetClient;
}

// Has three outcomes: null when there is nothing to show, a single line when only the client is
// known, or a box with one line per changed field. It also fills m_targetClient or m_changeLines,
// which build() clears beforehand.
QWidget *PlanConfirmCard::buildChangePreview(QWidget *parent)
{
    const CardMap before(m_inputs.before);
    const QString client = before.text("client_name");
    struct ChangeRow
    {
        QString key;
        Json entry;
    };
    QList<ChangeRow> rows;
    for (auto it = m_inputs.before.begin(); it != m_inputs.before.end(); ++it) {
        const QString key = json::toQString(it.key());
        // The client name and project id are context, not changes. Any other entry counts only if
        // it is an object with an "old" member; the lookup of "old" on the const row further down
        // depends on this check.
        if (key == u"client_name" || key == u"project_id" || !it.value().is_object() || !it.value().contains("old"))
            continue;
        rows.append({key, it.value()});
    }
    if (rows.isEmpty()) {
        if (client.isEmpty())
            return nullptr;
        m_targetClient = QStringLiteral("目标客户：") + client;
        auto *line = new StyledLabel(m_targetClient, planSecondarySmall, parent);
        line->setObjectName(QStringLiteral("plan_confirm_target_client"));
        line->setWordWrap(true);
        return line;
    }
    auto *box = new PlanCardBox(4, &AppPalette::warning, 0.06, 0.4, parent);
    box->setObjectName(QStringLiteral("plan_confirm_change_preview"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(3);
    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    header->addWidget(IconButton::mark(Glyph::compareArrows, 14, &AppPalette::warning, box));
    header->addWidget(new StyledLabel(QStringLiteral("变更预览"),
                                      [](const AppPalette &p) { return textStyle(12, 600, p.warning); }, box));
    if (!client.isEmpty()) {
        header->addSpacing(2);
        header->addWidget(new StyledLabel(QStringLiteral("· ") + client, planSecondarySmall, box));
    }
    header->addStretch(1);
    column->addLayout(header);
    column->addSpacing(3);
    for (const ChangeRow &row : rows) {
        const CardMap entry(row.entry);
        const QString label = entry.text("label", row.key);
        const Json &oldValue = row.entry["old"];
        QString oldText = oldValue.is_null() ? QString() : json::textOf(oldValue);
        const auto arg = m_inputs.arguments.find(json::toStd(row.key));
        // The new value is taken from the arguments, not from the before data. A null or missing
        // argument becomes an empty text and is shown as "（空）".
        QString newText = arg == m_inputs.arguments.end() || arg->is_null() ? QString() : json::textOf(*arg);
        if (isStageKey(row.key)) {
            // Stage labels must be applied before the empty mark, or the mark itself would be
            // looked up as a stage.
            oldText = salesStageLabel(oldText);
            newText = salesStageLabel(newText);
        }
        oldText = emptyMark(oldText);
        newText = emptyMark(newText);
        // Same content as the widgets below, as label, old and new separated by tabs. An old null
        // and a new "x" give the label, "（空）" and "x".
        m_changeLines.append(label + QLatin1Char('\t') + oldText + QLatin1Char('\t') + newText);
        auto *line = new QHBoxLayout;
        line->setSpacing(0);
        auto *name = new CardTextView(label, planSecondarySmall, box);
        name->setFixedWidth(72);
        line->addWidget(name, 0, Qt::AlignTop);
        auto *old = new CardTextView(oldText,
                                     [](const AppPalette &p) {
                                         TextStyle style = textStyle(12, 400, p.textSecondary);
                                         style.font.setStrikeOut(true);
                                         return style;
                                     },
                                     box);
        old->setObjectName(QStringLiteral("plan_confirm_change_old"));
        line->addWidget(old, 0, Qt::AlignTop);
        line->addWidget(new CardTextView(QStringLiteral(" → "), planSecondarySmall, box), 0, Qt::AlignTop);
        auto *now = new CardTextView(newText, [](const AppPalette &p) { return textStyle(12, 600, p.warning); }, box);
        now->setObjectName(QStringLiteral("plan_confirm_change_new"));
        line->addWidget(now, 1);
        column->addLayout(line);
    }
    return box;
}

// Replaces the whole content for the current inputs and mode. The outer layout stays, and only the
// child widget inside it is exchanged.
void PlanConfirmCard::build()
{
    if (m_content) {
        m_content->hide();
        // A rebuild can start from a click on a button inside the old content, as when editing
        // starts or stops. Deleting it directly would destroy that button during its own handler,
        // so deletion waits for the event loop and the old content is hidden until then.
        m_content->deleteLater();
    }
    // These pointed into the old content. Those that the current mode does not recreate must read
    // as null, which refreshButtons relies on.
    m_cancel = m_modify = m_stopEditing = m_primary = nullptr;
    m_banner = m_toolChip = m_footnote = nullptr;
    m_editChip = m_changePreview = nullptr;
    m_fields.clear();
    m_rows.clear();
    m_changeLines.clear();
    m_targetClient.clear();
    ++m_builds;

    m_content = new QWidget(this);
    m_layout->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const QString banner = bannerText();
    if (!banner.isEmpty()) {
        auto *frame = new ConversationFrame(
            ConversationFrame::rounded(6, &AppPalette::accent, 0.08, &AppPalette::accent, 0.5), m_content);
        auto *row = new QHBoxLayout(frame);
        row->setContentsMargins(10, 6, 10, 6);
        m_banner = new StyledLabel(banner, [](const AppPalette &p) { return textStyle(13, 600, p.accent); }, frame);
        m_banner->setObjectName(QStringLiteral("plan_confirm_banner"));
        m_banner->setWordWrap(true);
        row->addWidget(m_banner);
        column->addWidget(frame);
        column->addSpacing(8);
    }

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(IconButton::mark(Glyph::editNote, 16, &AppPalette::accent, m_content));
    header->addSpacing(6);
    header->addWidget(new StyledLabel(QStringLiteral("写入确认"),
                                      [](const AppPalette &p) { return textStyle(15, 600, p.textPrimary); },
                                      m_content));
    // The chip gives way to the banner, which already names the step, or the tool if the step has
    // no title.
    if (!m_inputs.tool.isEmpty() && banner.isEmpty()) {
        header->addSpacing(8);
        m_toolChip = planCardChip(toolDisplayName(m_inputs.tool), &AppPalette::accent, m_content, nullptr);
        m_toolChip->setObjectName(QStringLiteral("plan_confirm_tool_chip"));
        // The returned label sits inside the chip's frame, so its parent is what the header has to
        // show.
        header->addWidget(m_toolChip->parentWidget());
    }
    if (m_editing) {
        header->addSpacing(8);
        planCardChip(QStringLiteral("编辑模式"), &AppPalette::warning, m_content, &m_editChip);
        m_editChip->setObjectName(QStringLiteral("plan_confirm_edit_chip"));
        header->addWidget(m_editChip);
    }
    header->addStretch(1);
    column->addLayout(header);
    column->addSpacing(8);

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    // The preview text and the changes below describe the arguments as proposed, which typed text
    // may no longer match, so both are left out in edit mode.
    if (!m_editing && !m_inputs.preview.isEmpty()) {
        auto *preview = new CardParagraphView(m_inputs.preview,
                                              [](const AppPalette &p) { return AppTextStyles::body(p); }, 1.5, body);
        preview->setObjectName(QStringLiteral("plan_confirm_preview"));
        bodyColumn->addWidget(preview);
        if (!m_inputs.arguments.empty())
            bodyColumn->addSpacing(10);
    }
    if (!m_editing && !m_inputs.before.empty()) {
        // The result is null when the before data holds neither a change nor a client name; no
        // spacing is added then.
        if (QWidget *changes = buildChangePreview(body)) {
            m_changePreview = changes;
            bodyColumn->addWidget(changes);
            bodyColumn->addSpacing(10);
        }
    }
    const QList<FieldEntry> entries = fieldEntries();
    if (!entries.isEmpty()) {
        bodyColumn->addWidget(new StyledLabel(m_editing ? QStringLiteral("编辑字段") : QStringLiteral("写入字段"),
                                              [](const AppPalette &p) { return textStyle(13, 600, p.textPrimary); },
                                              body));
        bodyColumn->addSpacing(6);
        for (const FieldEntry &entry : entries) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            auto *label = new CardTextView(entry.label, planSecondarySmall, body);
            label->setFixedWidth(80);
            // On the value's first line, not above it.
            label->setContentsMargins(0, entry.editable ? 8 : 2, 0, 0);
            row->addWidget(label, 0, Qt::AlignTop);
            QWidget *value = nullptr;
            if (entry.editable) {
                FormTextField::Options options;
                // Comes from m_texts and not from entry.value, so a rebuild during editing, for
                // example after setInputs brought a new preview, shows what the user typed.
                options.text = m_texts.value(entry.key);
                options.compact = true;
                options.minLines = 1;
                options.maxLines = 6;
                const QString key = entry.key;
                // Writes each edit straight into m_texts, which is where collectModifications
                // reads it. The key is captured by value because the loop's entry is gone by the
                // time the user types.
                options.onChanged = [this, key](const QString &text) { m_texts[key] = text; };
                auto *field = new FormTextField(std::move(options), body);
                field->setObjectName(QStringLiteral("plan_confirm_field_") + entry.key);
                m_fields.insert(entry.key, field);
                value = field;
            } else {
                value = new CardTextView(entry.value, [](const AppPalette &p) { return AppTextStyles::body(p); }, body);
            }
            row->addWidget(value, 1);
            bodyColumn->addLayout(row);
            bodyColumn->addSpacing(entry.editable ? 6 : 4);
            m_rows.append({label, value});
        }
    }
    // The preview, changes and fields share one scroll with a limit of 320, while the footnote and
    // the buttons are outside it and stay in view on a long card.
    column->addWidget(new CappedScroll(body, 320, m_content));

    if (m_inputs.footnote && !m_inputs.footnote->isEmpty()) {
        column->addSpacing(8);
        m_footnote = new StyledLabel(*m_inputs.footnote, planSecondarySmall, m_content);
        m_footnote->setObjectName(QStringLiteral("plan_confirm_footnote"));
        column->addWidget(m_footnote);
    }

    column->addSpacing(10);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(0);
    actions->addStretch(1);
    m_cancel = new CorvanaButton(
        QStringLiteral("取消"), [this] { auto cancelling = pressCancel(); }, CorvanaButtonVariant::secondary,
        CorvanaButtonSize::small, m_content);
    actions->addWidget(m_cancel);
    actions->addSpacing(8);
    // At most one of the modify and stop-editing buttons exists at a time; a card that cannot be
    // modified gets only the extra gap.
    if (!m_editing && modificationAllowed()) {
        m_modify = new CorvanaButton(QStringLiteral("修改"), [this] { startEditing(); },
                                     CorvanaButtonVariant::secondary, CorvanaButtonSize::small, m_content);
        actions->addWidget(m_modify);
        actions->addSpacing(8);
    } else if (m_editing) {
        m_stopEditing = new CorvanaButton(QStringLiteral("取消编辑"), [this] { stopEditing(); },
                                          CorvanaButtonVariant::secondary, CorvanaButtonSize::small, m_content);
        actions->addWidget(m_stopEditing);
        actions->addSpacing(8);
    } else {
        actions->addSpacing(8);
    }
    // One button serves both modes: the label is chosen here, and pressPrimary picks the matching
    // callback from m_editing.
    m_primary = new CorvanaButton(
        m_editing ? QStringLiteral("确认修改") : QStringLiteral("确认执行"), [this] { auto pressing = pressPrimary(); },
        CorvanaButtonVariant::primary, CorvanaButtonSize::small, m_content);
    actions->addWidget(m_primary);
    column->addLayout(actions);
    // The new buttons know nothing of the current state, so a rebuild while the plan is executing
    // would otherwise leave them clickable.
    refreshButtons();
}

} // namespace corvana

#include "moc_plan_confirm_card.cpp"
