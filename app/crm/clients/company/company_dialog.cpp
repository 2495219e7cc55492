/*
 * Builds the form for adding or editing a client and hands its result to a close callback. The
 * column list decides which blocks appear; most values live in m_form, the contact rows in
 * m_contacts. Typing a name starts a delayed search for duplicates, whose warning blocks submit().
 * Submitting and cancelling both end in close(), which passes on a result or none.
 * showCompanyDialog() puts the body into a frame and a route and waits for the route's answer.
 * Coroutines here hold a QPointer to the dialog, because it may be gone when they resume.
 */
#include "app/crm/clients/company/company_dialog.h"

#include "app/core/json.h"
#include "app/crm/clients/forms/client_field_checks.h"
#include "app/crm/clients/forms/custom_field_select.h"
#include "app/crm/clients/forms/feedback_button.h"
#include "app/crm/clients/forms/province_city_picker.h"
#include "app/crm/clients/forms/province_city_table.h"
#include "app/crm/clients/forms/text_patterns.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/crm/contacts/widgets/client_form_contacts_table.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_provider.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The seven text inputs, in snapshot order.
const QStringList &textKeys()
{
    static const QStringList keys{QStringLiteral("name"),    QStringLiteral("phone"), QStringLiteral("website"),
                                  QStringLiteral("mainBusiness"), QStringLiteral("address"),
                                  QStringLiteral("tags"),    QStringLiteral("notes")};
    return keys;
}

// Keeps an unset value apart from an empty one in the snapshot: none becomes null, an empty text
// becomes "".
Json textOrNull(const std::optional<QString> &value)
{
    return value ? Json(json::toStd(*value)) : Json(nullptr);
}

// The accent bar before the contacts block's label.
class AccentBar : public QWidget
{
public:
    explicit AccentBar(QWidget *parent) : QWidget(parent) { setFixedSize(3, 12); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppPalette::of(this).accent);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }
};

QWidget *buildContactsHeader(const QString &label, QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(6);
    row->addWidget(new AccentBar(header), 0, Qt::AlignVCenter);
    row->addWidget(fieldCaption(label, header), 0, Qt::AlignVCenter);
    row->addStretch(1);
    return header;
}

} // namespace

// m_form is built from m_in because the parameter has been moved from by then, so m_in must be
// declared before m_form in the class.
CompanyDialog::CompanyDialog(CompanyDialogInputs inputs, OnClose onClose, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_onClose(std::move(onClose))
    , m_form(m_in.client, m_in.definitions)
    , m_nameTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("companyDialog"));
    m_nameTimer->setSingleShot(true);
    // A coarse timer may fire 5% early; the check waits the full quiet time.
    m_nameTimer->setTimerType(Qt::PreciseTimer);
    // The text and generation are read when the timer fires, so the check runs for the latest
    // edit. The task is not awaited; runNameCheck() catches a failed listing itself.
    connect(m_nameTimer, &QTimer::timeout, this, [this] {
        auto checking = runNameCheck(m_pendingName, m_nameGeneration);
        Q_UNUSED(checking);
    });

    m_feedback = new FeedbackButton(isEditing() ? QStringLiteral("编辑公司") : QStringLiteral("添加公司"));
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] {
        auto cancelling = cancel();
        Q_UNUSED(cancelling);
    }, CorvanaButtonVariant::secondary);
    m_submit = new CorvanaButton(isEditing() ? QStringLiteral("保存") : QStringLiteral("添加"), [this] { submit(); },
                                 CorvanaButtonVariant::primary);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_submit->setObjectName(QStringLiteral("submitButton"));

    auto *column = new QVBoxLayout(this);
    // Room for the scroll bar on the right.
    column->setContentsMargins(0, 4, 12, 0);
    column->setSpacing(16);
    buildForm(column);
    // Taken only after the fields exist, so it records their starting values for later comparison.
    m_initialSnapshot = snapshot();
}

// A button that was never put into a layout has no parent. This also covers a feedback button that
// found no horizontal footer row to join.
CompanyDialog::~CompanyDialog()
{
    // The footer's buttons belong to the frame once shown; unshown they are ours.
    for (QWidget *button : {static_cast<QWidget *>(m_feedback.data()), static_cast<QWidget *>(m_cancel.data()),
                            static_cast<QWidget *>(m_submit.data())})
        if (button && !button->parent())
            delete button;
}

QString CompanyDialog::title() const
{
    return isEditing() ? QStringLiteral("编辑客户") : QStringLiteral("添加客户");
}

QList<QWidget *> CompanyDialog::actions() const
{
    return {m_cancel, m_submit};
}

void CompanyDialog::buildForm(QVBoxLayout *column)
{
    // Blocks appear in the order of the columns. A column without a form block is left out of
    // m_blocks and m_order too, so both describe only what is on screen.
    for (const ClientColumn &col : std::as_const(m_in.columns)) {
        QWidget *block = buildBlock(col);
        if (!block)
            continue;
        m_blocks.insert(col.id, block);
        m_order.append(col.id);
        column->addWidget(block);
    }
    column->addStretch(1);
}

QWidget *CompanyDialog::buildBlock(const ClientColumn &col)
{
    const QString label = col.displayLabel();
    if (col.id == u"name") {
        QWidget *block = m_form.textBlock(this, QStringLiteral("name"), label + QStringLiteral(" *"), {}, 1,
                                          [this, label](const QString &typed) -> std::optional<QString> {
                                              // The length is checked first, so an overlong name
                                              // reports that even while a duplicate warning
                                              // stands. With a warning set the validator answers
                                              // none, since that warning reaches the field through
                                              // setNameWarning() and submit() tests it separately.
                                              // Only an empty name without a warning is reported
                                              // as required; a name of spaces counts as empty.
                                              const QString name = trimWhiteSpace(typed);
                                              if (auto tooLong = nameLengthError(label, name))
                                                  return tooLong;
                                              if (m_nameWarning || !name.isEmpty())
                                                  return std::nullopt;
                                              return QStringLiteral("必填");
                                          });
        // Every edit asks again; the field keeps its own text.
        connect(m_form.input(QStringLiteral("name")), &FormTextField::textChanged, this,
                [this](const QString &typed) { checkNameTaken(trimWhiteSpace(typed)); });
        return block;
    }
    if (col.id == u"level")
        return new GradeChooser(label, m_form.grade, [this](const std::optional<QString> &v) { m_form.grade = v; }, this);
    if (col.id == u"industry")
        return m_form.industryBlock(this, label, m_in.onPickIndustry);
    if (col.id == u"size")
        return m_form.sizeBlock(this, label, QStringLiteral("未设置"));
    if (col.id == u"mainBusiness")
        return m_form.textBlock(this, QStringLiteral("mainBusiness"), label, QStringLiteral("描述主要业务范围和产品服务…"), 3);
    if (col.id == u"phone")
        return m_form.warnedBlock(this, QStringLiteral("phone"), label, QStringLiteral("座机或主线电话"), phoneSoftWarning);
    if (col.id == u"website")
        return m_form.warnedBlock(this, QStringLiteral("website"), label, kWebsiteExample, websiteSoftWarning);
    if (col.id == u"city")
        return m_form.cityBlock(this, label);
    if (col.id == u"address")
        return m_form.textBlock(this, QStringLiteral("address"), label);
    if (col.id == u"contacts")
        return buildContactsBlock(label);
    if (col.id == u"tags")
        return m_form.textBlock(this, QStringLiteral("tags"), label, QStringLiteral("多个标签用、分隔"));
    if (col.id == u"notes")
        return m_form.textBlock(this, QStringLiteral("notes"), label, {}, 3);
    // A custom column whose definition cannot be found gets no block, just like a computed one.
    if (const CustomFieldDef *def = col.isCustom ? m_form.definition(col.id) : nullptr)
        return m_form.customBlock(this, *def, label, false);
    // Computed columns (stage, deals, contracts, follow-ups, dates) and unknown ids.
    return nullptr;
}

QWidget *CompanyDialog::buildContactsBlock(const QString &label)
{
    // The block and its layout must exist before rebuildContactsTable() runs, which uses both to
    // place the table.
    m_contactsBlock = new QWidget(this);
    auto *column = new QVBoxLayout(m_contactsBlock);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildContactsHeader(label, m_contactsBlock));
    rebuildContactsTable();
    return m_contactsBlock;
}

void CompanyDialog::rebuildContactsTable()
{
    // The table calls back from its own handlers: the old one goes later.
    if (m_contactsTable) {
        // deleteLater() waits for the event loop; without hiding, the old table could show beside
        // the new one until then.
        m_contactsTable->hide();
        m_contactsTable->deleteLater();
    }
    // The callbacks can run after the dialog is gone, so they capture a guarded pointer instead of
    // this.
    QPointer<CompanyDialog> self(this);
    auto openRow = [self](std::optional<ContactRowMap> row) -> QCoro::Task<std::optional<ContactRowMap>> {
        return QuickContactDialog::show(self, std::move(row));
    };
    // The change comes first, so the new table is built from the updated rows. Once the dialog is
    // gone the change is not run at all, as the rows it was handed by pointer went with it.
    auto refresh = [self](const std::function<void()> &change) {
        if (!self)
            return;
        change();
        self->rebuildContactsTable();
    };
    const std::vector<ContactBrief> existing = m_in.client ? m_in.client->contactsBrief : std::vector<ContactBrief>{};
    m_contactsTable = new ClientFormContactsTable(existing, &m_contacts, openRow, refresh, m_contactsBlock);
    m_contactsBlock->layout()->addWidget(m_contactsTable);
    ThemeProvider::restyleTree(m_contactsTable);
}

// The stored warning is what submit() tests; the field only displays it. A form without a name
// column still keeps the warning.
void CompanyDialog::setNameWarning(std::optional<QString> warning)
{
    m_nameWarning = std::move(warning);
    if (FormTextField *name = m_form.input(QStringLiteral("name")))
        name->setError(m_nameWarning.value_or(QString()));
}

// Called on each edit with the trimmed text. Every call restarts the quiet time, so a burst of
// typing leads to one search after the last key. Going back to the client's own saved name clears
// the warning without a search.
void CompanyDialog::checkNameTaken(const QString &text)
{
    m_nameTimer->stop();
    // Any answer still in flight is for an older text now.
    ++m_nameGeneration;
    // An overlong name is refused by the form's own check: no search for it.
    if (text.isEmpty() || text.size() > kNameMaxLength || (m_in.client && trimWhiteSpace(m_in.client->name) == text)) {
        setNameWarning(std::nullopt);
        return;
    }
    // An earlier warning is left standing until the new check answers, so submit() stays blocked
    // during the wait.
    m_pendingName = text;
    m_nameTimer->start(nameCheckDelayMs);
}

QCoro::Task<> CompanyDialog::runNameCheck(QString text, int generation)
{
    QPointer<CompanyDialog> self(this);
    // This copy keeps the repository alive across the await, even if the dialog and its m_in are
    // destroyed meanwhile.
    const std::shared_ptr<ClientRepository> repository = m_in.repository;
    if (!repository)
        co_return;
    ClientQuery query;
    query.offset = 0;
    query.limit = 20;
    query.search = text;
    ClientPage page;
    try {
        auto listing = repository->list(std::move(query));
        page = co_await listing;
    } catch (...) {
        co_return; // the warning stays as it was
    }
    // Has to come before any member is used. If "Ab" was sent as generation 1 and the user then
    // typed "Abc", m_nameGeneration is 2 and the answer for "Ab" is dropped.
    if (!self || generation != m_nameGeneration)
        co_return;
    // Names match as a whole, ignoring case and outer spaces: "acme" meets " ACME " but not "Acme
    // Ltd". The client being edited is skipped by its id, so it cannot clash with itself.
    const QString wanted = text.toLower();
    const QString ownId = m_in.client ? m_in.client->id : QString();
    bool taken = false;
    for (const Client &other : page.items)
        if ((ownId.isEmpty() || other.id != ownId) && trimWhiteSpace(other.name).toLower() == wanted)
            taken = true;
    setNameWarning(taken ? std::optional<QString>(QStringLiteral("公司名称\"") + text + QStringLiteral("\"已存在"))
                         : std::nullopt);
}

// Puts the editable state into one string, so two states can be compared as text. A field added to
// the form must be added here as well, or a change to it goes unseen.
QString CompanyDialog::snapshot() const
{
    Json texts = Json::array();
    for (const QString &key : textKeys())
        texts.push_back(json::toStd(m_form.text(key)));
    Json rows = Json::array();
    for (const ContactRowMap &row : m_contacts) {
        Json object = Json::object();
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            object[json::toStd(it.key())] = json::toStd(it.value());
        rows.push_back(std::move(object));
    }
    Json typed = Json::array();
    Json choices = Json::array();
    const QHash<QString, QString> current = m_form.customTexts();
    // Walking the definitions gives a fixed order; a QHash has none to rely on, and equal states
    // could then give different strings.
    for (const CustomFieldDef &def : m_in.definitions) {
        if (const auto t = current.constFind(def.id); t != current.cend())
            typed.push_back(json::toStd(*t));
        if (const auto c = m_form.choices.constFind(def.id); c != m_form.choices.cend())
            choices.push_back(textOrNull(*c));
    }
    Json values = Json::array({texts, textOrNull(m_form.grade), textOrNull(m_form.industry), textOrNull(m_form.size),
                               textOrNull(m_form.province), textOrNull(m_form.city), rows, typed, choices});
    return json::dump(values);
}

void CompanyDialog::submit()
{
    // A duplicate name stops the submit here, because the validator below lets it pass.
    if (m_nameWarning)
        return;
    FormTextField *nameInput = m_form.input(QStringLiteral("name"));
    // The input is null when there is no name column; the check for an empty name further down
    // then ends the submit.
    if (nameInput && !nameInput->validate())
        return;
    const QString name = trimWhiteSpace(m_form.text(QStringLiteral("name")));
    // Without a name column there is nothing to type it into; the name stays required.
    if (name.isEmpty())
        return;
    CompanyFormResult result;
    result.name = name;
    result.industry = m_form.industry;
    result.size = m_form.size;
    result.phone = trimWhiteSpace(m_form.text(QStringLiteral("phone")));
    result.website = trimWhiteSpace(m_form.text(QStringLiteral("website")));
    result.mainBusiness = trimWhiteSpace(m_form.text(QStringLiteral("mainBusiness")));
    result.city = m_form.cityValue();
    result.address = trimWhiteSpace(m_form.text(QStringLiteral("address")));
    result.customerLevel = m_form.grade;
    result.tags = splitTags(m_form.text(QStringLiteral("tags")));
    result.notes = trimWhiteSpace(m_form.text(QStringLiteral("notes")));
    result.contacts = m_contacts;
    // Given the original client, or none when adding, so that changes can be told from values
    // already stored.
    result.customFieldChanges = m_form.customFieldChanges(m_in.client);
    close(std::move(result));
}

// Leaves the dialog open unless the discard helper runs the callback, which then closes with none.
// The callback tests self because the dialog may have been destroyed while the question was open.
QCoro::Task<> CompanyDialog::cancel()
{
    QPointer<CompanyDialog> self(this);
    auto asking = confirmDiscardIfDirty(this, [self] {
        if (self)
            self->close(std::nullopt);
    }, isDirty());
    co_await asking;
}

void CompanyDialog::close(std::optional<CompanyFormResult> result)
{
    if (m_onClose) {
        // The callback may destroy this dialog and m_onClose with it. Calling a local copy keeps
        // the function alive until it returns, and no member is touched afterwards.
        auto onClose = m_onClose;
        onClose(std::move(result));
    }
}

// Answers what the dialog left in the shared state once its route is finished. The arguments are
// taken by value because the coroutine outlives the caller's expression.
QCoro::Task<std::optional<CompanyFormResult>> showCompanyDialog(std::shared_ptr<ClientRepository> repository,
                                                                ClientColumns columns, QWidget *context,
                                                                QList<CustomFieldDef> definitions,
                                                                std::optional<Client> client,
                                                                IndustryChooser onPickIndustry,
                                                                FormSave<CompanyFormResult> save)
{
    auto *route = new DialogRoute(context);
    auto state = std::make_shared<FormDialogState<CompanyFormResult>>();
    state->route = route;
    auto closeWith = formDialogCloser(state, std::move(save));
    CompanyDialogInputs inputs;
    inputs.repository = std::move(repository);
    inputs.columns = std::move(columns);
    inputs.definitions = std::move(definitions);
    inputs.client = std::move(client);
    inputs.onPickIndustry = std::move(onPickIndustry);
    auto *body = new CompanyDialog(std::move(inputs), closeWith);
    // The state was made before the body, so the buttons can only be added to it now.
    for (QWidget *action : body->actions())
        state->actions.append(action);
    DialogFrame::Options frame;
    // The title, glyph and buttons are asked of the body, so adding and editing share this code
    // and differ only in whether a client was given.
    frame.title = body->title();
    frame.titleGlyph = body->isEditing() ? Glyph::edit : Glyph::company;
    frame.content = body;
    frame.actions = body->actions();
    frame.width = CompanyDialog::dialogWidth;
    auto *panel = new DialogFrame(std::move(frame));
    // The feedback button sits on the left of the footer, before its stretch.
    if (auto *row = qobject_cast<QHBoxLayout *>(panel->actionRow()->layout()))
        row->insertWidget(0, body->feedbackButton());
    route->setContent(panel);
    // Escape is the cancel button (with its discard question); a click outside
    // does nothing, and neither does anything while the save is out.
    QPointer<CompanyDialog> bodyGuard(body);
    route->setDismissOnBackdrop(false);
    // The handler only starts cancel(); the route stays until the dialog really closes, so a
    // declined discard question leaves the form as it was. The guarded pointer covers a body that
    // is already gone.
    route->setOnDismiss([bodyGuard, state] {
        if (bodyGuard && !*state->busy) {
            auto cancelling = bodyGuard->cancel();
            Q_UNUSED(cancelling);
        }
    });
    ThemeProvider::restyleTree(route);
    route->present();
    auto answering = route->answer();
    co_await answering;
    // Read only after the route has answered, since the closer fills the state while this
    // coroutine is suspended.
    co_return std::optional<CompanyFormResult>(state->result);
}

} // namespace corvana

#include "moc_company_dialog.cpp"
