/*
 * Runs the merge of one client into another as a modal dialog: count the clients, pick both sides,
 * preview, type the absorbed name, merge. State lives in the dialog's members, and render() copies
 * it into the widgets, so a method that changes state must call render() afterwards. Choosing a
 * side drops the old preview and typed name and asks for a new preview, and canConfirm() decides
 * whether the merge button gets a handler. The coroutines can outlive the widget, so they check a
 * QPointer after each co_await before touching members. open() wires the dialog into a route and
 * turns its close callback into the awaited answer.
 */
#include "app/crm/clients/maintenance/client_merge_dialog.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/clients/forms/client_form_widgets.h"
#include "app/crm/clients/forms/client_picker_dialog.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/tinted_note.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kMergeLogTag = QStringLiteral("ClientMerge");

// Returns a reference to the static pointer so that the constructor and the destroyed handler can
// assign through it.
ClientMergeDialog *&currentDialog()
{
    static ClientMergeDialog *value = nullptr;
    return value;
}

TextStyle mergeSmallSecondary(const AppPalette &p)
{
    return textStyle(12, QFont::Normal, p.textSecondary);
}

TextStyle fieldLabel(const AppPalette &p)
{
    return textStyle(13, QFont::DemiBold, p.textPrimary);
}

// The layout reparents child to the new box; the box itself has no parent until the caller puts it
// somewhere, here into the stack.
QWidget *centredIn(QWidget *child)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 24, 0, 24);
    column->addWidget(child, 0, Qt::AlignCenter);
    return box;
}

// The preview's relation counts, in the order they are listed.
const std::pair<const char *, const char *> relationLabels[] = {
    {"contacts", "联系人"},  {"followups", "跟进"}, {"contracts", "合同"},
    {"projects", "项目"},    {"screenshots", "截图"}, {"actions", "行动"},
    {"events", "日程"},      {"custom_field_values", "自定义字段"}, {"quotations", "报价"},
};

// The parameters are taken by value because the coroutine frame must own them: references to the
// caller's arguments could dangle once the picker suspends. A context that is already gone counts
// as no choice.
QCoro::Task<std::optional<Client>> pickWithDialog(QPointer<QWidget> context, std::shared_ptr<ClientRepository> repository,
                                                  QString title, std::optional<QString> excludedId,
                                                  std::optional<Client> current)
{
    if (!context)
        co_return std::nullopt;
    auto picking = ClientPickerDialog::pick(context, std::move(title), std::move(excludedId), std::move(current),
                                            std::move(repository));
    co_return co_await picking;
}

// Built outside the coroutines: GCC 12 mishandles capturing lambdas inside one.
ClientMergeDialog::SidePicker dialogPickerFor(QPointer<QWidget> context, std::shared_ptr<ClientRepository> repository)
{
    // The captures are copied, not moved, into each call, since the same picker serves both sides
    // and may run many times.
    return [context, repository](QString title, std::optional<QString> excludedId, std::optional<Client> current) {
        return pickWithDialog(context, repository, std::move(title), std::move(excludedId), std::move(current));
    };
}

} // namespace

// ---------------------------------------------------------------- dialog

ClientMergeDialog::ClientMergeDialog(std::shared_ptr<ClientRepository> repository, std::function<void(bool)> onClose,
                                     QWidget *parent)
    : QWidget(parent)
    , m_repository(std::move(repository))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("clientMergeDialog"));
    currentDialog() = this;
    // destroyed is emitted from the QObject destructor, when the members of this class are already
    // gone, so the handler only compares the address. The comparison keeps an older dialog's end
    // from clearing the pointer of a newer one.
    connect(this, &QObject::destroyed, [this] {
        if (currentDialog() == this)
            currentDialog() = nullptr;
    });
    // Handlers capture this guarded pointer instead of this, as a button or field callback may
    // fire when the dialog no longer exists.
    QPointer<ClientMergeDialog> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);

    m_loadingView = centredIn(new BusyRing(24));
    auto *errorBox = new QWidget;
    auto *errorColumn = new QVBoxLayout(errorBox);
    errorColumn->setSpacing(10);
    m_errorText = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::body(p); }, errorBox);
    m_errorText->setObjectName(QStringLiteral("mergeLoadError"));
    errorColumn->addWidget(m_errorText, 0, Qt::AlignHCenter);
    // loadClients() sets the loading state before it first suspends, so a press replaces the error
    // view at once. The task is not awaited; QCoro starts it immediately and lets it finish after
    // the Task object is dropped.
    auto *retry = new CorvanaButton(QStringLiteral("重试"), [self] {
        if (self) {
            auto loading = self->loadClients();
            Q_UNUSED(loading);
        }
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, errorBox);
    retry->setObjectName(QStringLiteral("mergeRetryButton"));
    retry->setIcon(glyphIcon(Glyph::refresh));
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    m_errorView = centredIn(errorBox);
    auto *tooFew = new StyledLabel(QStringLiteral("至少需要两个客户才能合并"), [](const AppPalette &p) {
        return AppTextStyles::body(p);
    });
    tooFew->setObjectName(QStringLiteral("mergeTooFew"));
    m_tooFewView = centredIn(tooFew);

    m_form = new QWidget;
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    // Builds the label and box for one side. The outer lambda may capture by reference because it
    // runs only inside the constructor; the press handler outlives it and therefore copies self
    // and keep.
    auto addPicker = [&](const QString &label, bool keep) {
        form->addWidget(new StyledLabel(label, fieldLabel, m_form));
        PickerBox::Options options;
        options.placeholder = QStringLiteral("搜索选择客户");
        options.leading = Glyph::search;
        options.chevron = false;
        auto *box = new PickerBox(std::move(options), [self, keep] {
            if (self) {
                auto picking = self->pickSide(keep);
                Q_UNUSED(picking);
            }
        }, m_form);
        box->setObjectName(keep ? QStringLiteral("mergeKeepBox") : QStringLiteral("mergeAbsorbedBox"));
        form->addWidget(box);
        form->addSpacing(6);
        return box;
    };
    m_keepBox = addPicker(QStringLiteral("保留客户（接收方）"), true);
    m_absorbedBox = addPicker(QStringLiteral("被吸收客户（合并后删除）"), false);
    m_previewSpinner = new BusyRing(20, m_form);
    form->addWidget(m_previewSpinner, 0, Qt::AlignHCenter);
    m_previewErrorText = new StyledLabel(QString(), [](const AppPalette &p) {
        return textStyle(13, QFont::Normal, p.danger);
    }, m_form);
    m_previewErrorText->setObjectName(QStringLiteral("mergePreviewError"));
    form->addWidget(m_previewErrorText);

    m_previewBlock = new QWidget(m_form);
    auto *block = new QVBoxLayout(m_previewBlock);
    block->setContentsMargins(0, 4, 0, 0);
    block->setSpacing(10);
    auto *lines = new QWidget;
    m_previewLines = new QVBoxLayout(lines);
    m_previewLines->setContentsMargins(0, 0, 0, 0);
    m_previewLines->setSpacing(4);
    auto *card = new CorvanaCard(lines, CorvanaCardVariant::defaultCard, {}, false, m_previewBlock);
    card->setObjectName(QStringLiteral("mergePreviewCard"));
    block->addWidget(card);
    m_warning = new TintedNote(Glyph::warning, QString(), &AppPalette::warning, m_previewBlock);
    m_warning->setObjectName(QStringLiteral("mergeWarning"));
    block->addWidget(m_warning);
    m_confirmLabel = new StyledLabel(QString(), fieldLabel, m_previewBlock);
    m_confirmLabel->setWordWrap(true);
    block->addWidget(m_confirmLabel);
    FormTextField::Options field;
    field.onChanged = [self](const QString &text) {
        if (self)
            self->setConfirmText(text);
    };
    m_confirmField = new FormTextField(std::move(field), m_previewBlock);
    m_confirmField->setObjectName(QStringLiteral("mergeConfirmField"));
    block->addWidget(m_confirmField);
    // Created without a handler. render() attaches merge() while canConfirm() holds and removes it
    // otherwise.
    m_mergeButton = new CorvanaButton(QStringLiteral("确认合并（不可恢复）"), {}, CorvanaButtonVariant::danger,
                                      CorvanaButtonSize::medium, m_previewBlock);
    m_mergeButton->setObjectName(QStringLiteral("mergeConfirmButton"));
    block->addWidget(m_mergeButton);
    form->addWidget(m_previewBlock);

    for (QWidget *view : {m_loadingView, m_errorView, m_tooFewView, m_form})
        m_stack->addWidget(view);

    // Has no parent here: actions() hands it to the surrounding frame, which shows it outside this
    // widget's own layout.
    m_cancel = new CorvanaButton(QStringLiteral("取消"), {}, CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // The default picker; setSidePicker() can replace it afterwards. It gets a guarded pointer, so
    // a call after the dialog is gone finds no context and gives no choice.
    m_picker = dialogPickerFor(QPointer<QWidget>(this), m_repository);
    // Must come last, since render() dereferences the widgets built above, m_cancel included.
    render();
}

QList<QWidget *> ClientMergeDialog::actions() const
{
    return {m_cancel};
}

ClientMergeDialog *ClientMergeDialog::current()
{
    return currentDialog();
}

// The order of the checks matters. Before the first answer m_totalClients is 0, and without the
// loading check first the dialog would claim there are too few clients; a failed load is likewise
// reported as an error, not as a small count.
QString ClientMergeDialog::shownState() const
{
    if (m_loadingClients)
        return QStringLiteral("loading");
    if (m_loadError)
        return QStringLiteral("error");
    if (m_totalClients < 2)
        return QStringLiteral("tooFew");
    return QStringLiteral("form");
}

QCoro::Task<> ClientMergeDialog::loadClients()
{
    QPointer<ClientMergeDialog> self(this);
    m_loadingClients = true;
    m_loadError.reset();
    render();
    try {
        // Only the count is needed here: the pickers search the whole space themselves.
        ClientQuery query;
        // Two rows are enough to tell whether a merge is possible at all.
        query.limit = 2;
        // The local shared_ptr keeps the repository alive across the await even if the dialog, and
        // m_repository with it, is destroyed meanwhile.
        std::shared_ptr<ClientRepository> repository = m_repository;
        auto listing = repository->list(query);
        const ClientPage page = co_await listing;
        if (!self)
            co_return;
        // Thrown to reach the catch below, so a failed page and an exception from the call end in
        // the same log entry and error state.
        if (page.failed)
            throw std::runtime_error("客户列表加载失败");
        // Takes the larger of the two in case total is lower than the rows received: total 0 with
        // two items gives 2 and shows the form, while total 1 with one item gives 1 and shows the
        // "too few" view.
        m_totalClients = std::max<qint64>(page.total, qint64(page.items.size()));
        m_loadingClients = false;
        render();
        co_return;
    } catch (...) {
        // Logging uses no members, so it may run before the check that the dialog still exists.
        Logger::warning(QStringLiteral("加载客户列表失败"), kMergeLogTag, json::toStd(describeException(std::current_exception())));
    }
    if (!self)
        co_return;
    m_loadError = QStringLiteral("加载客户列表失败，请稍后重试");
    m_loadingClients = false;
    render();
}

// Asks the picker for one side, passing the client on the other side as excluded so that a client
// is not offered for merging into itself. With B already absorbed, picking the kept client
// excludes B's id.
QCoro::Task<> ClientMergeDialog::pickSide(bool keep)
{
    if (m_merging || !m_picker)
        co_return;
    QPointer<ClientMergeDialog> self(this);
    const std::optional<Client> &other = keep ? m_absorbed : m_keep;
    std::optional<QString> excluded = other ? std::optional<QString>(other->id) : std::nullopt;
    auto picking = m_picker(keep ? QStringLiteral("保留客户（接收方）") : QStringLiteral("被吸收客户（合并后删除）"),
                            std::move(excluded), keep ? m_keep : m_absorbed);
    const std::optional<Client> chosen = co_await picking;
    // m_merging is checked again because a merge may have started while the picker was open, and
    // the sides must not change under it. No choice leaves the current one in place.
    if (!self || !chosen || m_merging)
        co_return;
    if (keep)
        chooseKeep(*chosen);
    else
        chooseAbsorbed(*chosen);
}

// Changing a side invalidates what was derived from the old pair: the preview and the typed name.
// loadPreview() runs up to its first suspension right here; when the other side is still empty it
// returns without rendering, so the render() below is what shows the new name.
void ClientMergeDialog::chooseKeep(const Client &client)
{
    m_keep = client;
    m_preview.reset();
    m_confirmText.clear();
    auto loading = loadPreview();
    Q_UNUSED(loading);
    render();
}

// Mirrors chooseKeep() for the other side. Clearing the typed text matters most here, as it
// confirmed the previously absorbed client by name.
void ClientMergeDialog::chooseAbsorbed(const Client &client)
{
    m_absorbed = client;
    m_preview.reset();
    m_confirmText.clear();
    auto loading = loadPreview();
    Q_UNUSED(loading);
    render();
}

QCoro::Task<> ClientMergeDialog::loadPreview()
{
    if (!m_keep || !m_absorbed)
        co_return;
    QPointer<ClientMergeDialog> self(this);
    // The ids are copied before the await so the answer can be compared with whatever is chosen
    // when it arrives.
    const QString source = m_absorbed->id;
    const QString target = m_keep->id;
    m_loadingPreview = true;
    m_previewError.reset();
    render();
    // True while the pair is still the one this request asked about. If A into B was requested and
    // C is then picked in place of B, it turns false for the first request. It reads members
    // through this, so self must be checked before it is called.
    auto unchanged = [&] { return m_absorbed && m_keep && m_absorbed->id == source && m_keep->id == target; };
    try {
        std::shared_ptr<ClientRepository> repository = m_repository;
        auto asking = repository->mergePreview(source, target);
        std::optional<ClientMergePreview> answer = co_await asking;
        if (!self)
            co_return;
        if (!unchanged()) {
            // The newer request owns the rest.
            m_preview.reset();
            render();
            co_return;
        }
        // An empty answer is no exception, but it is shown with the same message as one.
        m_preview = std::move(answer);
        if (!m_preview)
            m_previewError = QStringLiteral("获取预览失败，请稍后重试");
        m_loadingPreview = false;
        render();
        co_return;
    } catch (...) {
        Logger::warning(QStringLiteral("获取合并预览失败"), kMergeLogTag, json::toStd(describeException(std::current_exception())));
    }
    // A failure for a pair that is no longer chosen is logged but not shown, and the loading flag
    // is left to the request for the current pair. The order of the two tests matters, as
    // unchanged() needs a living dialog.
    if (!self || !unchanged())
        co_return;
    m_previewError = QStringLiteral("获取预览失败，请稍后重试");
    m_loadingPreview = false;
    render();
}

// Gate for the merge button, evaluated anew in each render(). It needs a finished preview, both
// sides and no merge in progress.
bool ClientMergeDialog::canConfirm() const
{
    if (!m_preview || !m_absorbed || !m_keep || m_loadingPreview || m_merging)
        return false;
    // Ties the preview to the current choice by id: source is the absorbed client and target the
    // kept one. Ids the server left out are empty strings and do not match a client with a real
    // id.
    if (m_preview->sourceId != m_absorbed->id || m_preview->targetId != m_keep->id)
        return false;
    // Spaces around the typed text are ignored, but the rest must match exactly, case included: "
    // Acme " confirms "Acme", "acme" does not.
    return m_confirmText.trimmed() == m_absorbed->name;
}

// Called for each edit through the field's onChanged. The early return ends the loop in which
// render() writes the text back into the field and the field reports it again.
void ClientMergeDialog::setConfirmText(const QString &text)
{
    if (text == m_confirmText)
        return;
    m_confirmText = text;
    render();
}

// Requires both sides and no merge in progress, but does not ask canConfirm() itself; that gate is
// applied by render(), which withholds the button's handler. Code calling this directly has to
// check canConfirm() first.
QCoro::Task<> ClientMergeDialog::merge()
{
    if (!m_keep || !m_absorbed || m_merging)
        co_return;
    QPointer<ClientMergeDialog> self(this);
    // While this is set, picking and cancelling do nothing, the name field is disabled and the
    // button has no handler, so the pair sent to the server stays the one on screen.
    m_merging = true;
    render();
    try {
        std::shared_ptr<ClientRepository> repository = m_repository;
        auto merging = repository->merge(m_absorbed->id, m_keep->id);
        const std::optional<ClientMergeResult> result = co_await merging;
        if (!self)
            co_return;
        // No result and a result without success are treated alike: the dialog stays open with its
        // choice, preview and typed name, and the user can try again.
        if (!result || !result->success) {
            showErrorToast(this, QStringLiteral("合并失败，请稍后重试"));
            m_merging = false;
            render();
            co_return;
        }
        // On success m_merging stays set, so a late cancel() is ignored. close() is called
        // directly because cancel() would refuse.
        showSuccessToast(this, result->message);
        close(true);
        co_return;
    } catch (...) {
        Logger::warning(QStringLiteral("执行客户合并失败"), kMergeLogTag, json::toStd(describeException(std::current_exception())));
    }
    if (!self)
        co_return;
    showErrorToast(this, QStringLiteral("合并失败，请稍后重试"));
    m_merging = false;
    render();
}

// Shared by the cancel button, the frame's close control and the route's dismissal, so none of
// them can close the dialog through here while the server is merging.
void ClientMergeDialog::cancel()
{
    if (m_merging)
        return;
    close(false);
}

// Reports the outcome at most once. The flag is set before the callback runs, so a close reached
// from inside the callback returns at once.
void ClientMergeDialog::close(bool merged)
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_onClose)
        m_onClose(merged);
}

QStringList ClientMergeDialog::previewLines() const
{
    QStringList lines;
    if (!m_preview)
        return lines;
    // Walks the label table, not the map, to get a fixed order: counts {contracts: 2, contacts: 3}
    // give "联系人 3" and then "合同 2". A key that was sent with 0 still gets a line; a key missing
    // from the table gets none.
    for (const auto &[key, label] : relationLabels) {
        const auto it = m_preview->relationCounts.constFind(QLatin1String(key));
        if (it != m_preview->relationCounts.constEnd())
            lines.append(QString::fromUtf8(label) + QLatin1Char(' ') + QString::number(*it));
    }
    if (!m_preview->fieldsToFill.empty()) {
        QStringList labels;
        for (const MergeFieldDiff &diff : m_preview->fieldsToFill)
            labels.append(diff.label);
        lines.append(QStringLiteral("补空字段（保留方为空时填充）：") + labels.join(QStringLiteral("、")));
    }
    if (!m_preview->tagsUnion.isEmpty())
        lines.append(QStringLiteral("合并标签：") + m_preview->tagsUnion.join(QStringLiteral("、")));
    if (m_preview->defaultProjectFill)
        lines.append(QStringLiteral("将继承被吸收客户的默认项目"));
    return lines;
}

void ClientMergeDialog::renderPreview()
{
    // Rebuilds all rows on each call. takeAt() passes ownership of the layout item to us but not
    // of its widget, so both have to be disposed of; the widget goes through deleteLater() and is
    // destroyed once control returns to the event loop.
    while (QLayoutItem *item = m_previewLines->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QStringList lines = previewLines();
    qsizetype relationCount = m_preview ? m_preview->relationCounts.size() : 0;
    qsizetype index = 0;
    for (const QString &line : lines) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        // Counts move into the kept client: an arrow before each of them.
        if (index < relationCount)
            h->addWidget(IconButton::mark(Glyph::arrowDown, 14, &AppPalette::textTertiary, row));
        auto *text = new StyledLabel(line, mergeSmallSecondary, row);
        text->setObjectName(QStringLiteral("mergePreviewLine"));
        text->setWordWrap(true);
        h->addWidget(text, 1);
        m_previewLines->addWidget(row);
        // open() styles the widget tree once, before the preview arrives, so rows created later
        // need styling of their own.
        ThemeProvider::restyleTree(row);
        ++index;
    }
}

// Brings the widgets in line with the members and can be repeated at any time. Handlers are set
// again on each pass, so a change that affects canConfirm() or m_merging takes effect only after a
// call to this.
void ClientMergeDialog::render()
{
    const QString state = shownState();
    if (state == u"loading")
        m_stack->setCurrentWidget(m_loadingView);
    else if (state == u"error")
        m_stack->setCurrentWidget(m_errorView);
    else if (state == u"tooFew")
        m_stack->setCurrentWidget(m_tooFewView);
    else
        m_stack->setCurrentWidget(m_form);
    m_errorText->setPlainText(m_loadError.value_or(QString()));
    m_keepBox->setText(m_keep ? m_keep->name : QString());
    m_absorbedBox->setText(m_absorbed ? m_absorbed->name : QString());
    m_previewSpinner->setVisible(m_loadingPreview);
    m_previewErrorText->setVisible(bool(m_previewError));
    m_previewErrorText->setPlainText(m_previewError.value_or(QString()));
    m_previewBlock->setVisible(bool(m_preview));
    if (m_preview) {
        renderPreview();
        const QString absorbed = m_absorbed ? m_absorbed->name : QString();
        const QString kept = m_keep ? m_keep->name : QString();
        m_warning->setText(QStringLiteral("「") + absorbed + QStringLiteral("」的全部数据将并入「") + kept
                           + QStringLiteral("」，该客户随即删除且不进入回收站，操作不可恢复。"));
        m_confirmLabel->setPlainText(QStringLiteral("请输入被吸收客户名称「") + absorbed + QStringLiteral("」以确认："));
    }
    // Written only when different, so ordinary typing does not reset the field under the user's
    // cursor. In practice this clears the field after a side has changed.
    if (m_confirmField->text() != m_confirmText)
        m_confirmField->setText(m_confirmText);
    m_confirmField->setEnabledField(!m_merging);
    m_mergeButton->setLoading(m_merging);
    QPointer<ClientMergeDialog> self(this);
    if (canConfirm())
        m_mergeButton->setOnPressed([self] {
            if (self) {
                auto merging = self->merge();
                Q_UNUSED(merging);
            }
        });
    else
        m_mergeButton->setOnPressed({});
    // Removes the handler during a merge; cancel() repeats the check for the other ways of
    // closing.
    if (m_merging)
        m_cancel->setOnPressed({});
    else
        m_cancel->setOnPressed([self] {
            if (self)
                self->cancel();
        });
    // Emitted last, so listeners see widgets that already match the state.
    Q_EMIT stateChanged();
}

// Shows the dialog and suspends until the route is answered. The result is read from merged, not
// from the route's answer value.
QCoro::Task<bool> ClientMergeDialog::open(QWidget *context, std::shared_ptr<ClientRepository> repository)
{
    auto *route = new DialogRoute(context);
    route->setObjectName(QStringLiteral("clientMergeRoute"));
    QPointer<DialogRoute> guard(route);
    // Shared between this coroutine and the close callback, so the value stays valid even when the
    // dialog is destroyed before the coroutine resumes.
    auto merged = std::make_shared<bool>(false);
    // The outcome is stored before finish(), since finishing may resume the waiting coroutine,
    // which reads it. The guard and isFinished() avoid finishing a route that is gone or already
    // done.
    auto *body = new ClientMergeDialog(std::move(repository), [guard, merged](bool done) {
        *merged = done;
        if (guard && !guard->isFinished())
            guard->finish(done ? 1 : 0);
    });
    DialogFrame::Options frame;
    frame.title = QStringLiteral("合并客户");
    frame.content = body;
    frame.actions = body->actions();
    frame.width = 520;
    QPointer<ClientMergeDialog> bodyGuard(body);
    frame.onClose = [bodyGuard] {
        if (bodyGuard)
            bodyGuard->cancel();
    };
    route->setContent(new DialogFrame(std::move(frame)));
    // A click beside the dialog does not close it; Escape is the close control.
    route->setDismissOnBackdrop(false);
    // Dismissal is routed to cancel(), as is the frame's close control, so both report false
    // through the same callback and respect a running merge.
    route->setOnDismiss([bodyGuard] {
        if (bodyGuard)
            bodyGuard->cancel();
    });
    ThemeProvider::restyleTree(route);
    route->present();
    // Started without awaiting it, so the loading view is on screen while the clients are counted.
    auto loading = body->loadClients();
    Q_UNUSED(loading);
    auto answering = route->answer();
    co_await answering;
    co_return *merged;
}

} // namespace corvana

#include "moc_client_merge_dialog.cpp"
