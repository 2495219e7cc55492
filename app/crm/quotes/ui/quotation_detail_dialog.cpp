/*
 * Shows one quotation in a dialog and runs the actions its status allows: Word export, editing,
 * marking as sent, accepting and deleting. QuotationDetailDialog::show presents the dialog on a
 * route and waits for its answer, true when something was changed. A load reads the quotation,
 * looks up the customer and product names, then builds a new content page; a successful edit, send
 * or accept runs the same load again. The actions share m_busy, which blocks them during a status
 * change, a delete or an export, and m_changed, which is what closing reports. The work runs in
 * coroutines that can outlive the dialog, so after a wait a QPointer is checked before members are
 * touched.
 */
#include "app/crm/quotes/ui/quotation_detail_dialog.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/private_files.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/crm/contracts/screens/contract_form_fields.h"
#include "app/crm/quotes/local_quotation_repo.h"
#include "app/crm/quotes/quotation_docx.h"
#include "app/crm/quotes/quote_data_source.h"
#include "app/crm/quotes/report_files.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/file_reveal.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace corvana {

namespace {

// Log tags: kDetailTag marks loading, writing and exporting, kNamesTag the name lookups, whose
// failures are warnings because the page can still be shown without a name.
const QString kDetailTag = QStringLiteral("QuotationDetailDialog");
const QString kNamesTag = QStringLiteral("QuotationDetail");
// One key for both the remembered folder and the picker request in exportQuotationDocx; the two
// uses must stay the same for the folder to be found again.
const QString kExportPurpose = QStringLiteral("quotation_export");

// Holds the replaceable opener in a function-local static, created empty on first use. The
// reference lets setQuotationDocumentOpener assign to the same object that openDocument reads.
QuotationDocumentOpener &documentOpener()
{
    static QuotationDocumentOpener opener;
    return opener;
}

bool openDocument(const QString &path)
{
    // A set opener takes the place of the desktop one, and its result is returned unchanged.
    if (documentOpener())
        return documentOpener()(path);
    // fromLocalFile gives the path its file scheme and keeps characters such as # or % part of the
    // name, which parsing the bare path as a URL would not.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// The colour is passed as a function of the palette, not as a fixed value, so it is picked from
// whichever palette the label is given.
StyledLabel *muted(const QString &text, int size, QWidget *parent)
{
    return toneLabel(text, size, QFont::Normal, [](const AppPalette &p) { return p.textTertiary; }, parent);
}

StyledLabel *plain(const QString &text, int size, int weight, QWidget *parent)
{
    return toneLabel(text, size, weight, [](const AppPalette &p) { return p.textPrimary; }, parent);
}

// The folder of an exported file; a failure is told over the window.
QCoro::Task<> revealAndReport(QPointer<QWidget> context, QString path)
{
    // The returned error is tested for presence and its text is not shown. The window may have
    // closed during the wait; then there is nowhere to put the toast and the failure stays silent.
    const std::optional<QString> error = co_await revealInFileManager(path);
    if (error && context)
        showErrorToast(context, QStringLiteral("打开文档失败"));
}

// The edit form's write, run while the form is open: a failure is said over
// the detail dialog and keeps the form as typed.
QCoro::Task<bool> writeQuotationEdit(QPointer<QWidget> owner, std::shared_ptr<QuoteDataSource> source, QString id,
                                     QuotationEditResult result)
{
    // There are two ways to fail: the source answers false, or it raises. ok stays false in both,
    // so the toast after the try block covers them together; the kept exception lets a full disk
    // get its own message.
    bool ok = false;
    std::exception_ptr failure;
    try {
        auto updating = source->updateQuotation(id, quotationEditPatch(result));
        ok = co_await updating;
    } catch (...) {
        failure = std::current_exception();
        Logger::error(QStringLiteral("更新报价信息失败"), kDetailTag, describeException(failure));
    }
    if (!ok && owner)
        showErrorToast(owner, isDiskFullError(failure) ? kDiskFullMessage : QStringLiteral("保存失败，请稍后重试"));
    co_return ok;
}

// Binds the data source and id into a function the form can call with what was typed. The lambda
// is no coroutine itself: its captures are copied into writeQuotationEdit's parameters, so a
// running write does not depend on the lambda staying alive.
FormSave<QuotationEditResult> quotationEditSaver(QPointer<QWidget> owner, std::shared_ptr<QuoteDataSource> source,
                                                 QString id)
{
    return [owner, source, id](QuotationEditResult result) {
        return writeQuotationEdit(owner, source, id, std::move(result));
    };
}

} // namespace

void setQuotationDocumentOpener(QuotationDocumentOpener opener)
{
    // Passing an empty opener brings back the desktop default, since openDocument tests for one
    // before the call.
    documentOpener() = std::move(opener);
}

// The labels in button order, chosen by status. "draft" gives export, edit, mark as sent and
// delete; "sent" gives export and accept; another status gives export alone. renderContent
// compares these exact texts to bind the actions, so a changed wording must be changed there too.
QStringList quotationActionLabels(const QString &status)
{
    QStringList labels{QStringLiteral("导出 Word")};
    if (status == u"draft")
        labels << QStringLiteral("编辑信息") << QStringLiteral("标记为已发送") << QStringLiteral("删除");
    else if (status == u"sent")
        labels << QStringLiteral("客户已接受");
    return labels;
}

// ---------------------------------------------------------------- edit dialog

QuotationEditDialog::QuotationEditDialog(const Quotation &q,
                                         std::function<void(const QuotationEditResult *)> close, QWidget *parent)
    : QWidget(parent)
    , m_close(std::move(close))
{
    setObjectName(QStringLiteral("quotationEditDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The callbacks given to the field and the buttons hold this guarded pointer, so a late call
    // after the form is destroyed does nothing.
    QPointer<QuotationEditDialog> self(this);
    FormTextField::Options valid;
    valid.label = QStringLiteral("有效期至（yyyy-MM-dd，留空表示不过期）");
    valid.hint = QStringLiteral("如 2026-12-31");
    // An absent date becomes empty text, which the label explains as no expiry. The time of day is
    // dropped; the format must match the one the label asks for.
    valid.text = q.validUntil ? q.validUntil->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    valid.compact = true;
    valid.onChanged = [self](const QString &) {
        if (self)
            self->revalidate();
    };
    m_validUntil = new FormTextField(std::move(valid), this);
    m_validUntil->setObjectName(QStringLiteral("validUntil"));
    column->addWidget(m_validUntil);
    m_message = toneLabel(QString(), 11, QFont::Normal, [](const AppPalette &p) { return p.danger; }, this);
    m_message->setObjectName(QStringLiteral("validUntilMessage"));
    column->addWidget(m_message);
    auto multi = [this](const QString &label, const QString &text) {
        FormTextField::Options o;
        o.label = label;
        o.hint = QStringLiteral("可选");
        o.text = text;
        o.maxLines = 2;
        o.minLines = 2;
        o.compact = true;
        return new FormTextField(std::move(o), this);
    };
    m_terms = multi(QStringLiteral("条款"), q.terms.value_or(QString()));
    m_terms->setObjectName(QStringLiteral("terms"));
    column->addWidget(m_terms);
    m_notes = multi(QStringLiteral("备注"), q.notes.value_or(QString()));
    m_notes->setObjectName(QStringLiteral("notes"));
    column->addWidget(m_notes);
    // Both buttons are made without a parent and leave the form through actions(), because the
    // frame shows them outside the form's own column.
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [self] {
        if (self && self->m_close)
            self->m_close(nullptr);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save = new CorvanaButton(QStringLiteral("保存"), [self] {
        if (self)
            self->save();
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    m_save->setObjectName(QStringLiteral("saveButton"));
    // Has to come last: it uses m_message and m_save, and it hides the empty message line and sets
    // the save button for the starting text.
    revalidate();
}

QList<QWidget *> QuotationEditDialog::actions() const
{
    return {m_cancel, m_save};
}

// Keeps the whole check result in m_check, because save() later takes the date from it. A message
// shows the line below the field and disables saving; without one the line is hidden, so it takes
// no room.
void QuotationEditDialog::revalidate()
{
    m_check = validateValidUntil(m_validUntil->text());
    m_message->setPlainText(m_check.message.value_or(QString()));
    m_message->setVisible(m_check.message.has_value());
    m_save->setEnabled(!m_check.message);
}

void QuotationEditDialog::save()
{
    // Checks the present text again, so that the date taken below belongs to what is in the field
    // now, also when save() is called other than by the button.
    revalidate();
    if (m_check.message || !m_close)
        return;
    QuotationEditResult result;
    result.validUntil = m_check.date;
    result.terms = m_terms->text().trimmed();
    result.notes = m_notes->text().trimmed();
    // The pointer is to a local, valid during this call alone; the receiver has to copy the value
    // before it returns, as the closer in show() does.
    m_close(&result);
}

// Returns the edited values, or none when the form is cancelled. The quotation is taken by value,
// so a reload of the detail dialog cannot change it while the form is open.
QCoro::Task<std::optional<QuotationEditResult>> QuotationEditDialog::show(QWidget *context, Quotation quotation,
                                                                          FormSave<QuotationEditResult> save)
{
    // The closer has to exist before the form, and the route is known only after the frame is
    // presented. This shared state joins them: the closer is built on it first, then the buttons
    // and the route are filled in.
    auto state = std::make_shared<FormDialogState<QuotationEditResult>>();
    auto closeWith = formDialogCloser(state, std::move(save));
    auto close = [closeWith](const QuotationEditResult *value) {
        // Null stands for cancel and becomes an empty optional; otherwise the value is copied
        // here, before save()'s local goes away.
        closeWith(value ? std::optional<QuotationEditResult>(*value) : std::nullopt);
    };
    auto *form = new QuotationEditDialog(quotation, close);
    for (QWidget *action : form->actions())
        state->actions.append(action);
    DialogFrame::Options frame;
    frame.title = QStringLiteral("编辑报价信息（") + quotation.quoteNumber + QStringLiteral("）");
    frame.content = form;
    frame.actions = form->actions();
    frame.width = 440;
    frame.onClose = [close] { close(nullptr); };
    state->route = presentDialogFrame(context, std::move(frame));
    state->route->setObjectName(QStringLiteral("quotationEditRoute"));
    // A dismissed route and the frame's close icon take the same path as the cancel button.
    state->route->setOnDismiss([close] { close(nullptr); });
    auto answering = state->route->answer();
    co_await answering;
    // The route's answer just marks the end of the wait; the values come from the shared state.
    co_return state->result;
}

// ---------------------------------------------------------------- detail dialog

QuotationDetailDialog::QuotationDetailDialog(QString quotationId, std::function<void(bool)> close, QWidget *parent)
    : QWidget(parent)
    , m_id(std::move(quotationId))
    , m_close(std::move(close))
    , m_source(quoteDataSource())
{
    // Builds three pages in one stack: busy, error and content. The content page starts as an
    // empty widget, so renderContent has something to remove from the first load on. The data
    // source is fetched once and kept, so reads and writes of this dialog go to the same one.
    setObjectName(QStringLiteral("quotationDetailDialog"));
    QPointer<QuotationDetailDialog> self(this);
    m_stack = new QStackedLayout(this);
    m_loadingView = centredBusyView(this);
    m_stack->addWidget(m_loadingView);
    m_errorView = new QWidget(this);
    m_errorView->setObjectName(QStringLiteral("detailError"));
    auto *errorColumn = new QVBoxLayout(m_errorView);
    errorColumn->addStretch();
    errorColumn->addWidget(IconButton::mark(Glyph::errorOutline, 40, &AppPalette::danger, m_errorView), 0,
                           Qt::AlignHCenter);
    errorColumn->addWidget(plain(QStringLiteral("加载失败，或报价单已被删除"), 14, QFont::Medium, m_errorView), 0,
                           Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *retry = new CorvanaButton(QStringLiteral("重试"), [self] {
        if (self)
            self->startLoad();
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, m_errorView);
    retry->setObjectName(QStringLiteral("retryDetail"));
    auto *close2 = new CorvanaButton(QStringLiteral("关闭"), [self] {
        if (self)
            self->closeWithChanged();
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, m_errorView);
    close2->setObjectName(QStringLiteral("closeDetail"));
    buttons->addWidget(retry);
    buttons->addWidget(close2);
    buttons->addStretch();
    errorColumn->addLayout(buttons);
    errorColumn->addStretch();
    m_stack->addWidget(m_errorView);
    m_contentView = new QWidget(this);
    m_stack->addWidget(m_contentView);
    m_stack->setCurrentWidget(m_loadingView);
    // Last on purpose: QCoro tasks begin at once and run to their first real wait, so a quick
    // answer may render straight away, and that needs the stack and its pages.
    startLoad();
}

void QuotationDetailDialog::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    paintFramedBox(p, this, palette.surfaceRaised, palette.border, 12);
}

void QuotationDetailDialog::closeWithChanged()
{
    // Reports m_changed rather than a fixed value: closing after an accept answers true, closing
    // after just reading answers false.
    if (m_close)
        m_close(m_changed);
}

void QuotationDetailDialog::startLoad()
{
    // The task object is dropped here, yet the coroutine runs on to its end; load() handles its
    // own errors, so there is no result to wait for.
    auto loading = load();
    Q_UNUSED(loading);
}

QCoro::Task<> QuotationDetailDialog::load()
{
    QPointer<QuotationDetailDialog> self(this);
    // Numbers the loads so that the latest one decides what is shown. If a retry starts while load
    // 1 is waiting, m_generation becomes 2, and load 1 returns below without touching the page.
    const quint64 generation = ++m_generation;
    // A copy of the shared pointer, so the source lives through the waits even if the dialog and
    // its m_source are gone.
    const auto source = m_source;
    std::optional<Quotation> quotation;
    bool raised = false;
    try {
        auto reading = source->getQuotation(m_id);
        quotation = co_await reading;
        // Names are resolved before anything is drawn, so the page appears once with its names in
        // place. The dialog must still exist, since the lookup is one of its methods.
        if (self && quotation) {
            auto resolving = resolveQuotationNames(*quotation);
            co_await resolving;
        }
    } catch (...) {
        Logger::error(QStringLiteral("加载报价单详情失败"), kDetailTag, describeException(std::current_exception()));
        raised = true;
    }
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    if (raised && m_quotation) {
        // A later load that failed keeps what is on screen.
        showErrorToast(this, QStringLiteral("加载失败，请稍后重试"));
        co_return;
    }
    // A quotation that was not found and a first load that raised both end as none, which
    // renderContent shows as the error page. A reload that finds the quotation deleted therefore
    // replaces the old content as well.
    m_quotation = raised ? std::nullopt : std::move(quotation);
    renderContent();
}

// Fills m_customerName and the product maps that rendering and the local Word export read. Lookup
// errors are logged and turned into placeholder texts instead of failing the load. The quotation
// is a copy in the coroutine, so the loops over its lines stay valid across the waits.
QCoro::Task<> QuotationDetailDialog::resolveQuotationNames(Quotation q)
{
    QPointer<QuotationDetailDialog> self(this);
    QString name = q.customerName.value_or(QString()).trimmed();
    // The name stored with the quotation wins; the client is read just when that is blank after
    // trimming and there is an id to ask with.
    if (name.isEmpty() && !q.customerId.isEmpty()) {
        try {
            auto reading = clientRepository()->getById(q.customerId);
            const std::optional<Client> client = co_await reading;
            if (client)
                name = client->name.trimmed();
        } catch (...) {
            Logger::warning(QStringLiteral("报价客户名联查失败"), kNamesTag, describeException(std::current_exception()).toStdString());
        }
        if (!self)
            co_return;
    }
    // Reached with a blank name when there was no id, no such client, a client with a blank name
    // or a failed lookup.
    if (name.isEmpty())
        name = QStringLiteral("未找到客户（可能已删除，ID ") + shortIdForDisplay(q.customerId) + QStringLiteral("）");
    m_customerName = name;

    const auto source = m_source;
    // The local repository can fetch many products in one call, so that case is split off; other
    // sources are asked product by product below.
    if (auto *local = dynamic_cast<LocalQuotationRepo *>(source.get())) {
        QStringList ids;
        for (const QuotationItem &item : q.lineItems) {
            // Blank and repeated ids are left out: lines with a, b, a and a blank id ask for a and
            // b.
            if (!item.productId.isEmpty() && !ids.contains(item.productId))
                ids.append(item.productId);
        }
        if (ids.isEmpty())
            co_return;
        try {
            auto reading = local->getProductsByIds(ids);
            const QHash<QString, Product> found = co_await reading;
            if (!self)
                co_return;
            // Each requested id gets an entry, an empty one when the product was not found. That
            // is how a missing product is kept apart from one whose lookup failed.
            for (const QString &id : ids)
                m_productNames.insert(id, found.contains(id) ? found.value(id).name.trimmed() : QString());
        } catch (...) {
            Logger::warning(QStringLiteral("报价产品名联查失败"), kNamesTag, describeException(std::current_exception()).toStdString());
            if (!self)
                co_return;
            // The call fails as a whole, so all its ids are marked. A name known from an earlier
            // load still shows, because quotationItemName looks at the names first.
            for (const QString &id : ids)
                m_failedProductIds.insert(id);
        }
        co_return;
    }
    QSet<QString> asked; // a product listed twice is asked for once
    for (const QuotationItem &item : q.lineItems) {
        const QString id = item.productId;
        // Names found by an earlier load are kept and not asked for again. An empty entry does not
        // count as found, so a missing product is tried once more on reload; asked is what stops a
        // second try within the same load.
        if (id.isEmpty() || !m_productNames.value(id).isEmpty() || asked.contains(id))
            continue;
        asked.insert(id);
        try {
            auto reading = source->getProduct(id);
            const std::optional<Product> product = co_await reading;
            if (!self)
                co_return;
            m_productNames.insert(id, product ? product->name.trimmed() : QString());
        } catch (...) {
            Logger::warning(QStringLiteral("报价产品名联查失败"), kNamesTag, describeException(std::current_exception()).toStdString());
            if (!self)
                co_return;
            // One failed product marks just its own id, and the loop goes on with the next line.
            m_failedProductIds.insert(id);
        }
    }
}

QString QuotationDetailDialog::quotationItemName(const QString &id) const
{
    // The order decides the text: a known name first, then a failed lookup, then a product not
    // found, then a line without an id. The failure test must come before the not-found text, or a
    // network error would read as a deleted product.
    const QString name = m_productNames.value(id);
    if (!name.isEmpty())
        return name;
    if (m_failedProductIds.contains(id))
        return QStringLiteral("产品信息加载失败（ID ") + shortIdForDisplay(id) + QStringLiteral("）");
    if (!id.isEmpty())
        return QStringLiteral("未找到产品（可能已删除，ID ") + shortIdForDisplay(id) + QStringLiteral("）");
    return QStringLiteral("未找到产品");
}

QWidget *QuotationDetailDialog::shownView() const
{
    return m_stack->currentWidget();
}

CorvanaButton *QuotationDetailDialog::actionButton(const QString &label) const
{
    // Searches the buttons of the page now shown; null when the quotation's status does not offer
    // that action.
    for (CorvanaButton *b : m_actions) {
        if (b->label() == label)
            return b;
    }
    return nullptr;
}

QStringList QuotationDetailDialog::contentTexts() const
{
    QStringList out;
    // Collects labels at any depth below the current content page, so the line cards inside the
    // scroll area are included.
    for (const QLabel *label : m_contentView->findChildren<QLabel *>())
        out.append(label->text());
    return out;
}

// Rebuilds the page from m_quotation instead of updating it, since a new status changes the pill
// and the set of buttons. The new page is finished before it replaces the old one.
void QuotationDetailDialog::renderContent()
{
    if (!m_quotation) {
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    const Quotation &q = *m_quotation;
    QPointer<QuotationDetailDialog> self(this);
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("detailContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *number = plain(q.quoteNumber, 18, QFont::Bold, content);
    number->setObjectName(QStringLiteral("quoteNumber"));
    header->addWidget(number);
    header->addWidget(new QuotationStatusPill(q.status, content));
    header->addStretch();
    auto *closeIcon = new IconButton(Glyph::close, 20, &AppPalette::textSecondary, content);
    closeIcon->setObjectName(QStringLiteral("detailClose"));
    closeIcon->setToolTip(QStringLiteral("关闭"));
    closeIcon->setAccessibleName(QStringLiteral("关闭"));
    closeIcon->setOnTap([self] {
        if (self)
            self->closeWithChanged();
    });
    header->addWidget(closeIcon);
    column->addLayout(header);

    // Adds one caption and value row. The fixed caption width lines the values up in a column, and
    // long values wrap beside it.
    auto meta = [content, column](const QString &label, const QString &value) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *l = muted(label, 12, content);
        l->setFixedWidth(72);
        row->addWidget(l, 0, Qt::AlignTop);
        auto *v = plain(value, 13, QFont::Normal, content);
        v->setWordWrap(true);
        row->addWidget(v, 1);
        column->addLayout(row);
    };
    meta(QStringLiteral("客户"), m_customerName);
    if (q.createdAt)
        meta(QStringLiteral("报价日期"), formatQuotationDateLocal(q.createdAt));
    meta(QStringLiteral("有效期至"), formatQuotationDate(q.validUntil));
    // Terms always have a row, with a dash when blank, while empty notes get no row at all.
    meta(QStringLiteral("条款"), q.terms && !q.terms->trimmed().isEmpty() ? *q.terms : QStringLiteral("—"));
    if (q.notes && !q.notes->isEmpty())
        meta(QStringLiteral("备注"), *q.notes);
    column->addWidget(plain(QStringLiteral("产品明细"), 13, QFont::DemiBold, content));
    // Without lines, a stretch fills the space the scroll area would take; in both cases the total
    // and the buttons stay at the bottom.
    if (q.lineItems.empty()) {
        column->addWidget(muted(QStringLiteral("无明细"), 13, content));
        column->addStretch();
    } else {
        auto *scroll = verticalScrollArea(content);
        scroll->setObjectName(QStringLiteral("detailLines"));
        // The dialog's surface shows between the cards, not the window colour.
        scroll->viewport()->setAutoFillBackground(false);
        auto *items = new QWidget;
        auto *list = new QVBoxLayout(items);
        list->setContentsMargins(0, 0, 4, 0);
        list->setSpacing(8);
        for (const QuotationItem &item : q.lineItems) {
            auto *cardBody = new QWidget;
            auto *line = new QHBoxLayout(cardBody);
            line->setContentsMargins(0, 0, 0, 0);
            auto *left = new QVBoxLayout;
            left->setSpacing(2);
            // A long name or note wraps: unwrapped it pushed the line's
            // amount out of the card.
            auto *name = plain(quotationItemName(item.productId), 13, QFont::Medium, cardBody);
            name->setObjectName(QStringLiteral("detailLineName"));
            name->setWordWrap(true);
            left->addWidget(name);
            left->addWidget(toneLabel(quotationQuantityText(item.quantity) + QStringLiteral(" × ¥") + moneyFormat(item.unitPrice),
                                      12, QFont::Normal, [](const AppPalette &p) { return p.textSecondary; }, cardBody));
            if (item.notes && !item.notes->isEmpty()) {
                auto *notes = muted(*item.notes, 11, cardBody);
                notes->setWordWrap(true);
                left->addWidget(notes);
            }
            line->addLayout(left, 1);
            // Shows the total stored with the line; nothing here multiplies quantity by price. The
            // same holds for the quotation's total below.
            auto *amount = plain(QStringLiteral("¥") + moneyFormat(item.total), 13, QFont::Bold, cardBody);
            amount->setObjectName(QStringLiteral("detailLineAmount"));
            amount->setWordWrap(false);
            line->addWidget(amount, 0, Qt::AlignVCenter);
            list->addWidget(new CorvanaCard(cardBody, CorvanaCardVariant::defaultCard, {}, false, items));
        }
        list->addStretch();
        scroll->setWidget(items);
        items->setAutoFillBackground(false);  // setWidget turns it on
        column->addWidget(scroll, 1);
    }
    auto *totalRow = new QHBoxLayout;
    totalRow->addStretch();
    totalRow->addWidget(plain(QStringLiteral("合计　"), 13, QFont::Normal, content));
    auto *total = plain(QStringLiteral("¥") + moneyFormat(q.total), 20, QFont::ExtraBold, content);
    total->setObjectName(QStringLiteral("detailTotal"));
    total->setWordWrap(false);
    totalRow->addWidget(total);
    column->addLayout(totalRow);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    // The old buttons are deleted together with the old page, so their pointers must leave the
    // list before renderBusy or actionButton walks it again.
    m_actions.clear();
    auto add = [&](const QString &label, CorvanaButtonVariant variant, std::optional<Glyph> glyph,
                   std::function<QCoro::Task<>(QuotationDetailDialog *)> run) {
        // The button outlives this function, so its callback copies self and run instead of using
        // the references that add itself captures. The started task is dropped and runs on by
        // itself.
        auto *b = new CorvanaButton(label, [self, run] {
            if (self) {
                auto running = run(self.data());
                Q_UNUSED(running);
            }
        }, variant, CorvanaButtonSize::small, content);
        if (glyph)
            b->setIcon(glyphIcon(*glyph));
        m_actions.append(b);
        actions->addWidget(b);
    };
    // Binds each label to its action. The last branch takes whatever did not match, at present the
    // accept label, so a new label in quotationActionLabels needs its own branch before it.
    for (const QString &label : quotationActionLabels(q.status)) {
        if (label == u"导出 Word")
            add(label, CorvanaButtonVariant::ghost, Glyph::document, [](auto *d) { return d->exportQuotationDocx(); });
        else if (label == u"编辑信息")
            add(label, CorvanaButtonVariant::ghost, Glyph::edit, [](auto *d) { return d->editInfo(); });
        else if (label == u"标记为已发送")
            add(label, CorvanaButtonVariant::ghost, std::nullopt, [](auto *d) { return d->markSent(); });
        else if (label == u"删除")
            add(label, CorvanaButtonVariant::danger, Glyph::trash, [](auto *d) { return d->deleteDraft(); });
        else
            add(label, CorvanaButtonVariant::primary, std::nullopt, [](auto *d) { return d->acceptQuotation(); });
    }
    column->addLayout(actions);

    m_stack->removeWidget(m_contentView);
    // Deleted later rather than at once, because the reload may have been started by a button on
    // this very page whose click is still being handled.
    m_contentView->deleteLater();
    m_contentView = content;
    m_stack->addWidget(m_contentView);
    m_stack->setCurrentWidget(m_contentView);
    // New buttons start enabled, so the current busy state has to be applied to them.
    renderBusy();
}

void QuotationDetailDialog::renderBusy()
{
    for (CorvanaButton *b : std::as_const(m_actions))
        b->setEnabled(!m_busy);
}

QCoro::Task<> QuotationDetailDialog::acceptQuotation()
{
    if (!m_quotation || m_busy)
        co_return;
    QPointer<QuotationDetailDialog> self(this);
    // Works on a copy: the question may stay open for a while, and what is confirmed must be the
    // same quotation that is then changed.
    const Quotation q = *m_quotation;
    auto asking = showConfirmDialog(this, QStringLiteral("确认客户已接受 ") + q.quoteNumber + QStringLiteral("（¥")
                                              + moneyFormat(q.total) + QStringLiteral("）？"),
                                    QStringLiteral("接受报价单"));
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return;
    QuoteChange change;
    // Captures the source and the id by value and not the dialog, so the write does not depend on
    // the dialog staying open.
    change.run = [source = m_source, id = q.id] { return source->approveQuotation(id); };
    change.logTag = kDetailTag;
    change.failureLog = QStringLiteral("接受报价单失败");
    change.failureText = QStringLiteral("操作失败（仅已发送状态可接受）");
    change.successText = QStringLiteral("已标记为客户接受");
    co_await runChange(std::move(change));
}

QCoro::Task<> QuotationDetailDialog::markSent()
{
    if (!m_quotation || m_busy)
        co_return;
    QPointer<QuotationDetailDialog> self(this);
    const Quotation q = *m_quotation;
    auto asking = confirmQuotationSend(this, q.quoteNumber);
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return;
    // The reload in runChange brings the new status, and with it the buttons for a sent quotation.
    auto sending = runChange(quotationSendChange(m_source, q.id, kDetailTag));
    co_await sending;
}

QCoro::Task<> QuotationDetailDialog::editInfo()
{
    if (!m_quotation || m_busy)
        co_return;
    QPointer<QuotationDetailDialog> self(this);
    // The form writes through the saver while it is still open, so no runChange is needed here. A
    // result means the edit went through; none means it was cancelled.
    auto editing = QuotationEditDialog::show(this, *m_quotation,
                                             quotationEditSaver(QPointer<QWidget>(this), m_source, m_quotation->id));
    const std::optional<QuotationEditResult> result = co_await editing;
    if (!self || !result)
        co_return;
    m_changed = true;
    showSuccessToast(this, QStringLiteral("报价信息已更新"));
    co_await load();
}

// Common path of accept and send: block the actions, run the change, release them, then reload on
// success. A failed change leaves the page and m_changed as they were.
QCoro::Task<> QuotationDetailDialog::runChange(QuoteChange change)
{
    QPointer<QuotationDetailDialog> self(this);
    m_busy = true;
    renderBusy();
    auto running = runQuoteChange(this, std::move(change));
    const bool ok = co_await running;
    if (!self)
        co_return;
    m_busy = false;
    renderBusy();
    if (!ok)
        co_return;
    // Set before the reload, so that closing while it is still running already reports the change.
    m_changed = true;
    co_await load();
}

// Does not use runChange, whose reload would look for a quotation that no longer exists and end on
// the error page. Instead a successful delete closes the dialog.
QCoro::Task<> QuotationDetailDialog::deleteDraft()
{
    if (!m_quotation || m_busy)
        co_return;
    QPointer<QuotationDetailDialog> self(this);
    const Quotation q = *m_quotation;
    // Busy from before the question on, so no other action can start while the user is deciding.
    m_busy = true;
    renderBusy();
    auto asking = confirmQuotationDelete(this, q.quoteNumber);
    const bool confirmed = co_await asking;
    if (!self)
        co_return;
    QuotationDeleteOutcome outcome = QuotationDeleteOutcome::cancelled;
    if (confirmed) {
        auto deleting = runQuoteChange(this, quotationDeleteChange(m_source, q.id, kDetailTag));
        const bool ok = co_await deleting;
        if (!self)
            co_return;
        outcome = ok ? QuotationDeleteOutcome::deleted : QuotationDeleteOutcome::failed;
    }
    m_busy = false;
    renderBusy();
    // Answers true directly, because m_changed is not set on this path. After a cancelled or
    // failed delete the dialog stays open with its buttons back.
    if (outcome == QuotationDeleteOutcome::deleted && m_close)
        m_close(true);
}

// Returns the written path, or none when the local file could not be written. In local data mode
// the document is built here from the quotation and the names already looked up; otherwise it is
// downloaded by id to the path.
QCoro::Task<std::optional<QString>> QuotationDetailDialog::writeDocx(Quotation q, QString path)
{
    if (isLocalDataMode()) {
        const QHash<QString, QString> names = m_productNames;
        const QSet<QString> failed = m_failedProductIds;
        auto productName = [names, failed](const QString &id) {
            // A product whose lookup failed or did not happen is printed as a dash, so the
            // placeholder texts of the dialog stay out of the document.
            if (failed.contains(id) || !names.contains(id))
                return QStringLiteral("-");
            return names.value(id);
        };
        const std::optional<QString> customer =
            m_customerName.isEmpty() ? std::nullopt : std::optional<QString>(m_customerName);
        const QByteArray bytes = buildQuotationDocx(q, customer, productName);
        if (!writeQuotationDocxFile(path, bytes))
            co_return std::nullopt;
        co_return path;
    }
    auto downloading = downloadQuotationDocx(ApiClient::instance(), q.id, path);
    co_return co_await downloading;
}

QCoro::Task<> QuotationDetailDialog::exportQuotationDocx()
{
    if (!m_quotation || m_busy)
        co_return;
    QPointer<QuotationDetailDialog> self(this);
    const Quotation q = *m_quotation;
    m_busy = true;
    renderBusy();
    // Gives the buttons back. An exit with the dialog still alive has to call it, as the cancelled
    // picker does, or the actions would stay disabled; when the dialog is gone it does nothing.
    auto finish = [self] {
        if (self) {
            self->m_busy = false;
            self->renderBusy();
        }
    };
    // The last export folder, else the documents' usual folder; never the
    // private temporary one, which is for files the user does not choose.
    QString folder = rememberedFilePickerFolder(kExportPurpose).value_or(QString());
    if (folder.isEmpty()) {
        // The first call fetches the resolver, the second runs it and gives the task for the
        // folder.
        auto resolving = docxExportDirResolver()();
        folder = co_await resolving;
        if (!self)
            co_return;
        // Compares directories and not strings, so a trailing slash makes no difference. An empty
        // answer or the private temporary folder is replaced by the home folder.
        if (folder.isEmpty() || QDir(folder) == QDir(privateTempFolder()))
            folder = QDir::homePath();
    }
    FilePickerRequest request;
    request.purpose = kExportPurpose;
    request.title = QStringLiteral("导出 Word");
    request.nameFilter = QStringLiteral("Word 文档 (*.docx)");
    request.defaultSuffix = QStringLiteral("docx");
    // The picker hands its path back without a co_await, yet the dialog may have been closed
    // meanwhile, hence the check that follows.
    const QString picked = pickFileToSave(this, request, folder + QLatin1Char('/') + quotationDocxFileName(q.quoteNumber));
    if (!self)
        co_return;
    // An empty path means the user cancelled: no message, just the buttons back.
    if (picked.isEmpty()) {
        finish();
        co_return;
    }
    // The suffix step may change the name, so from here on path is used and not picked.
    const QString path = withDocxSuffix(picked);
    try {
        auto writing = writeDocx(q, path);
        const std::optional<QString> written = co_await writing;
        if (!self)
            co_return;
        if (!written) {
            showErrorToast(this, QStringLiteral("导出失败，请稍后重试"));
        } else {
            NoticeBannerOptions banner;
            banner.actionLabel = QStringLiteral("打开所在文件夹");
            banner.duration = std::chrono::milliseconds(4000);
            // The banner's action is tied to the window and not to this dialog, so the folder can
            // still be opened after the dialog is closed, within the banner's 4000 ms.
            QPointer<QWidget> context(window());
            const QString shown = *written;
            banner.onAction = [context, shown] {
                auto revealing = revealAndReport(context, shown);
                Q_UNUSED(revealing);
            };
            auto showing = showNoticeBanner(this, OverlayFeedbackSeverity::success, QStringLiteral("已导出 Word 文档"),
                                            std::move(banner));
            Q_UNUSED(showing);
            openDocument(*written);
        }
    } catch (...) {
        Logger::error(QStringLiteral("导出报价单 Word 失败"), kDetailTag, describeException(std::current_exception()));
        if (self)
            showErrorToast(this, QStringLiteral("打开文档失败"));
    }
    finish();
}

QCoro::Task<bool> QuotationDetailDialog::show(QWidget *context, QString quotationId)
{
    // The closer is made before the route, so it holds a shared slot that is filled in further
    // down. The QPointer in it turns null when the route is destroyed.
    auto route = std::make_shared<QPointer<DialogRoute>>();
    auto answer = std::make_shared<bool>(false);
    auto close = [route, answer](bool changed) {
        // The first close wins: once the route is finished or gone, later calls leave the answer
        // alone.
        if (!*route || (*route)->isFinished())
            return;
        *answer = changed;
        (*route)->finish(changed ? 1 : 0);
    };
    // Constructing the dialog already starts its first load, before the route exists.
    auto *dialog = new QuotationDetailDialog(std::move(quotationId), close);
    dialog->setMaximumSize(640, 560);
    dialog->setMinimumSize(480, 360);
    QPointer<QuotationDetailDialog> guard(dialog);
    *route = new DialogRoute(context);
    (*route)->setObjectName(QStringLiteral("quotationDetailRoute"));
    (*route)->setContentMargin(32);
    (*route)->setContent(dialog);
    // A tap outside answers what changed, so an accept before it is announced.
    (*route)->setOnDismiss([guard] {
        // Taps outside are ignored while an action holds the busy state, so the dialog is still
        // there to show how it ended.
        if (guard && !guard->isBusy())
            guard->closeWithChanged();
    });
    (*route)->present();
    auto answering = (*route)->answer();
    co_await answering;
    // The changed flag comes from the shared answer, which stays false if the route ends without
    // the closer being called.
    co_return *answer;
}

} // namespace corvana

#include "moc_quotation_detail_dialog.cpp"
