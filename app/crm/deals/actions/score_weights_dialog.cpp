/*
 * Edits the score weights in a dialog: show() presents it, load() fills the text fields, and
 * save() or restoreDefaults() sends weights back through sendWeights(). The table in
 * scoreWeightSpecs() ties JSON keys, labels and limits together, and its order is that of the
 * fields and text lists. The coroutines change the loading, failure and saving flags and the
 * errors, then call render() to show them. closeWith() ends the route with the code that becomes
 * show()'s result.
 */
#include "app/crm/deals/actions/score_weights_dialog.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/deals/action_centre_api.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kWeightsTag = QStringLiteral("ScoreWeightsDialog");
// Turns null by itself when the dialog is destroyed, so current() then returns null; a later
// show() overwrites it.
QPointer<ScoreWeightsDialog> g_currentWeightsDialog;

QWidget *weightsBox(QWidget *inside)
{
    auto *box = new QWidget;
    box->setFixedHeight(120);
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(inside, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

void weightsToast(QWidget *context, const QString &message, CorvanaToastType type)
{
    ToastOptions options;
    options.type = type;
    showToast(context, message, std::move(options));
}

} // namespace

// Position matters: texts and fields are matched to entries by index, and the constructor lays out
// 0–3 one per row and 4–7 in pairs. Labels must be unique, as they are the keys of the error map.
// Entries with `isLevel` go under "customer_level" in the JSON, the others at the top.
const std::vector<ScoreWeightSpec> &scoreWeightSpecs()
{
    static const std::vector<ScoreWeightSpec> specs{
        {"overdue_weight", false, QStringLiteral("逾期每日权重"), QStringLiteral("默认 8，每逾期 1 天加的分"), 100},
        {"overdue_cap", false, QStringLiteral("逾期封顶"), QStringLiteral("默认 40，逾期加分上限"), 100},
        {"silent_days", false, QStringLiteral("沉默阈值（天）"), QStringLiteral("默认 7，超过即加沉默分"), 365},
        {"silent_bonus", false, QStringLiteral("沉默加分"), QStringLiteral("默认 15"), 100},
        {"A", true, QStringLiteral("A 级"), QStringLiteral("默认 30"), 100},
        {"B", true, QStringLiteral("B 级"), QStringLiteral("默认 20"), 100},
        {"C", true, QStringLiteral("C 级"), QStringLiteral("默认 10"), 100},
        {"D", true, QStringLiteral("D 级"), QStringLiteral("默认 5"), 100},
    };
    return specs;
}

// Checks every field instead of stopping at the first bad one, so the errors show together. `body`
// is set only when there are none.
ScoreWeightsCheck validateScoreWeights(const QStringList &texts)
{
    ScoreWeightsCheck check;
    Json body = Json::object();
    Json levels = Json::object();
    const auto &specs = scoreWeightSpecs();
    for (size_t i = 0; i < specs.size(); ++i) {
        const ScoreWeightSpec &spec = specs[i];
        bool ok = false;
        // A list that is too short yields an empty text here, which gets the integer error, as do
        // "7.5" and a number too large for qlonglong. Outer spaces are dropped: " 8 " is 8.
        const qlonglong value = texts.value(qsizetype(i)).trimmed().toLongLong(&ok);
        if (!ok) {
            check.errors.insert(spec.label, QStringLiteral("请输入整数"));
            continue;
        }
        // Both ends are allowed: for silent_days, 0 and 365 pass and 366 is refused.
        if (value < 0 || value > spec.bound) {
            check.errors.insert(spec.label, QStringLiteral("需在 0–%1 之间").arg(spec.bound));
            continue;
        }
        (spec.isLevel ? levels : body)[spec.key] = value;
    }
    if (check.errors.isEmpty()) {
        body["customer_level"] = levels;
        check.body = body;
    }
    return check;
}

// Returns one text per spec, whatever the JSON looks like. A missing weight becomes the text
// "null", which validateScoreWeights refuses as no integer, so a gap isn't sent back as 0. From
// {"silent_days": 7}, the third text comes from the JSON and the other seven are "null".
QStringList applyScoreWeights(const Json &weights)
{
    QStringList out;
    const Json levels = weights.is_object() && weights.contains("customer_level") && weights["customer_level"].is_object()
                            ? weights["customer_level"]
                            : Json::object();
    for (const ScoreWeightSpec &spec : scoreWeightSpecs()) {
        const Json &from = spec.isLevel ? levels : weights;
        const bool present = from.is_object() && from.contains(spec.key);
        out.append(present ? json::textOf(from[spec.key]) : QStringLiteral("null"));
    }
    return out;
}

FormTextField *scoreWeightField(const QString &label, const QString &hint, const QString &error,
                                std::function<void(const QString &)> onChanged, QWidget *parent)
{
    FormTextField::Options options;
    options.label = label;
    options.helpText = hint;
    options.error = error;
    options.onChanged = std::move(onChanged);
    auto *field = new FormTextField(std::move(options), parent);
    // Digits keyboard; no input filter, so the range and integer errors can show.
    if (field->lineEdit())
        field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

// The buttons are created here but placed by show(), in the frame's action row. render() comes
// last because it needs the stack, the fields and the buttons.
ScoreWeightsDialog::ScoreWeightsDialog(QWidget *parent) : QWidget(parent)
{
    m_stack = new QStackedLayout(this);
    m_loadingView = weightsBox(new BusyRing(24));
    auto *failed = new QWidget;
    auto *failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(0, 0, 0, 0);
    failedColumn->addWidget(new StyledLabel(QStringLiteral("权重加载失败，请检查网络后重试"),
                                            [](const AppPalette &p) { return AppTextStyles::caption(p); }),
                            0, Qt::AlignHCenter);
    failedColumn->addWidget(new CorvanaButton(QStringLiteral("重试"), [this] {
        auto running = load();
        Q_UNUSED(running);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small), 0, Qt::AlignHCenter);
    m_failedView = weightsBox(failed);

    m_formView = new QWidget;
    auto *form = new QVBoxLayout(m_formView);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    auto *note = new StyledLabel(QStringLiteral("评分权重决定作战清单排序。修改后立即生效，reason 会同步更新。"),
                                 [](const AppPalette &p) { return AppTextStyles::caption(p); });
    note->setWordWrap(true);
    form->addWidget(note);
    const auto &specs = scoreWeightSpecs();
    for (const ScoreWeightSpec &spec : specs) {
        const QString label = spec.label;
        // The label is copied into the handler as the key of this field's error. The first edit
        // after a failed check removes that one error and redraws; later edits find nothing to
        // remove and skip render().
        m_fields.append(scoreWeightField(label, spec.hint, QString(), [this, label](const QString &) {
            if (m_errors.remove(label) > 0)
                render();
        }));
    }
    for (int i = 0; i < 4; ++i)
        form->addWidget(m_fields[i]);
    form->addWidget(new DividerLine);
    form->addWidget(new StyledLabel(QStringLiteral("客户等级分值"), [](const AppPalette &p) { return AppTextStyles::captionStrong(p); }));
    for (int pair = 4; pair < 8; pair += 2) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(m_fields[pair], 1);
        row->addWidget(m_fields[pair + 1], 1);
        form->addLayout(row);
    }
    for (QWidget *view : {m_loadingView, m_failedView, m_formView})
        m_stack->addWidget(view);

    m_restore = new CorvanaButton(QStringLiteral("恢复默认"), [this] {
        auto running = restoreDefaults();
        Q_UNUSED(running);
    }, CorvanaButtonVariant::secondary);
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] { closeWith(false); }, CorvanaButtonVariant::ghost);
    m_save = new CorvanaButton(QStringLiteral("保存"), [this] {
        auto running = save();
        Q_UNUSED(running);
    }, CorvanaButtonVariant::primary);
    render();
}

ScoreWeightsDialog *ScoreWeightsDialog::current()
{
    return g_currentWeightsDialog.data();
}

QWidget *ScoreWeightsDialog::currentView() const
{
    return m_stack->currentWidget();
}

QStringList ScoreWeightsDialog::texts() const
{
    QStringList out;
    for (FormTextField *f : m_fields)
        out.append(f->text());
    return out;
}

// Must run after a change to the flags or m_errors, which don't show by themselves. A field is
// matched to its error by its label and gets an empty string when it has none.
void ScoreWeightsDialog::render()
{
    m_stack->setCurrentWidget(m_loading ? m_loadingView : m_loadFailed ? m_failedView : m_formView);
    for (FormTextField *f : std::as_const(m_fields))
        f->setError(m_errors.value(f->labelText()));
    const bool usable = !m_saving && !m_loadFailed;
    m_save->setEnabled(usable);
    m_restore->setEnabled(usable);
    m_save->setLabel(m_saving ? QStringLiteral("保存中…") : QStringLiteral("保存"));
}

// Close, cancel, dismissal and a finished save come through here, so a route that has already
// finished is left alone.
void ScoreWeightsDialog::closeWith(bool saved)
{
    m_saved = saved;
    if (m_route && !m_route->isFinished())
        m_route->finish(saved ? 1 : 0);
}

// True means the route ended with code 1, which closeWith(true) passes after a successful save or
// restore; cancelling gives 0 and so false.
QCoro::Task<bool> ScoreWeightsDialog::show(QWidget *context)
{
    auto *route = new DialogRoute(context);
    auto *dialog = new ScoreWeightsDialog;
    dialog->m_route = route;
    g_currentWeightsDialog = dialog;
    QPointer<ScoreWeightsDialog> self(dialog);
    DialogFrame::Options frame;
    frame.title = QStringLiteral("行动评分权重");
    frame.content = dialog;
    frame.onClose = [self] {
        if (self)
            self->closeWith(false);
    };
    frame.actions = {dialog->m_restore, dialog->m_cancel, dialog->m_save};
    route->setContent(new DialogFrame(std::move(frame)));
    route->setOnDismiss([self] {
        if (self)
            self->closeWith(false);
    });
    route->present();
    // Not awaited, so the wait for the user's answer starts while the weights are still loading.
    auto loading = dialog->load();
    Q_UNUSED(loading);
    const int code = co_await route->answer();
    co_return code == 1;
}

QCoro::Task<> ScoreWeightsDialog::load()
{
    QPointer<ScoreWeightsDialog> self(this);
    m_loading = true;
    m_loadFailed = false;
    render();
    auto call = apiGetScoreWeights();
    const std::optional<Json> weights = co_await call;
    // The dialog may be destroyed during the request, and its members mustn't be touched then.
    if (!self)
        co_return;
    m_loading = false;
    // No weights brings up the retry view and disables save and restore until load() runs again.
    m_loadFailed = !weights;
    if (weights) {
        const QStringList values = applyScoreWeights(*weights);
        for (qsizetype i = 0; i < m_fields.size(); ++i)
            m_fields[i]->setText(values.value(i));
        // Filling the fields is no edit of the user's: no error survives it.
        m_errors.clear();
    }
    render();
}

// A failed check sends nothing: with two bad fields, both show their message and the toast counts
// 2. When the check passes, the emptied m_errors is drawn by the first render() in sendWeights().
QCoro::Task<> ScoreWeightsDialog::save()
{
    if (m_saving)
        co_return;
    const ScoreWeightsCheck check = validateScoreWeights(texts());
    m_errors = check.errors;
    if (!check.body) {
        render();
        weightsToast(this, QStringLiteral("有 %1 项未填写正确，请先修正").arg(check.errors.size()),
                     CorvanaToastType::warning);
        co_return;
    }
    co_await sendWeights(*check.body, QStringLiteral("保存失败，请稍后重试"), QStringLiteral("保存评分权重失败"));
}

// A save and a restore differ only in the weights sent and their failure texts.
QCoro::Task<> ScoreWeightsDialog::sendWeights(Json body, QString failureText, QString failureLog)
{
    // The parameters are taken by value so that the coroutine owns them across its co_await.
    // m_saving goes up before the request, which disables both buttons and makes another save()
    // return at once.
    QPointer<ScoreWeightsDialog> self(this);
    m_saving = true;
    render();
    std::optional<Json> saved;
    // An exception leaves `saved` empty just like a call without a result, so both end in the same
    // toast; the exception is also logged, even if the dialog has gone meanwhile.
    try {
        auto call = apiSaveScoreWeights(body);
        saved = co_await call;
    } catch (...) {
        Logger::error(failureLog, kWeightsTag, describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    if (!saved)
        weightsToast(this, failureText, CorvanaToastType::error);
    // Lowered before render(), so after a failure the buttons work again and the typed texts are
    // still there for another try.
    m_saving = false;
    if (saved) {
        closeWith(true);
        co_return;
    }
    render();
}

// Sends an empty object, which validateScoreWeights() never produces, as its body always holds
// "customer_level". The typed texts are neither checked nor sent, and success closes the dialog
// instead of refilling the fields.
QCoro::Task<> ScoreWeightsDialog::restoreDefaults()
{
    if (m_saving)
        co_return;
    QPointer<ScoreWeightsDialog> self(this);
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("恢复默认");
    options.cancelText = QStringLiteral("取消");
    auto ask = showConfirmDialog(this, QStringLiteral("将恢复系统默认评分权重（逾期×8、A 级 30 分等）。"),
                                 QStringLiteral("恢复默认权重？"), options);
    // The dialog may go away while the question is open, so a yes alone isn't enough to go on.
    const bool confirmed = co_await ask;
    if (!confirmed || !self)
        co_return;
    co_await sendWeights(Json::object(), QStringLiteral("操作失败，请稍后重试"), QStringLiteral("恢复默认权重失败"));
}

} // namespace corvana

#include "moc_score_weights_dialog.cpp"
