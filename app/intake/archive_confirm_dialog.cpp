/*
 * Lets the user check, edit and confirm what a captured summary will write to a client before it
 * is archived. The dialog has two faces over one state: a change list comparing the client with
 * the result so far, and a form for editing it. buildResult is the single source for both the list
 * and the confirmed answer; it reads the form's text fields and the members holding the picked
 * values, so the form must exist before rows are built. With a linked client, its deals are loaded
 * in the background and one is selected. show() wraps it in a modal route and returns the edited
 * summary, or none when cancelled.
 */
#include "app/intake/archive_confirm_dialog.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/clients/forms/industry_picker_dialog.h"
#include "app/crm/clients/forms/industry_table.h"
#include "app/crm/deals/project_repository.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/info_chip.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QVBoxLayout>

#include <exception>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("ArchiveConfirm");

// A missing value and one made only of spaces count as the same thing, so neither can show up as a
// change.
bool isBlank(const std::optional<QString> &value)
{
    return !value || value->trimmed().isEmpty();
}

// Turns form text back into the summary's convention, where an unset field is none and not an
// empty string: "  上海 " gives "上海", "   " gives none.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// The counterpart of the split in buildResult: the needs 报价 and 试用 become "报价、试用" in one field,
// and an empty list becomes none, so no row appears for it.
std::optional<QString> joinedNeeds(const QStringList &needs)
{
    return needs.isEmpty() ? std::nullopt : std::optional<QString>(needs.join(QStringLiteral("、")));
}

// The contact's name, unless it is the company's (or the linked client's):
// a capture filed to a client once sent the client's name as the customer,
// and the archive then proposed, and made, a contact named after the company.
std::optional<QString> personApartFromCompany(const std::optional<QString> &customer,
                                              const std::optional<QString> &company,
                                              const std::optional<QString> &clientName)
{
    // The names are compared without outer spaces but otherwise exactly: the customer "华星 " with
    // the company "华星" gives none, while "华星 李" stays. A customer that passes is returned as it
    // came, spaces included.
    if (isBlank(customer))
        return customer;
    const QString name = customer->trimmed();
    for (const auto &other : {company, clientName})
        if (!isBlank(other) && other->trimmed() == name)
            return std::nullopt;
    return customer;
}

// Empties a layout so that it can be filled again, going down into nested layouts. takeAt hands
// over ownership of the item, hence the delete.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Deleted later and not at once, because the rebuild may have been started by a press on
        // one of these very widgets: a deal card calls selectProject, which rebuilds the list
        // holding that card.
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

StyledLabel *label(const QString &text, StyledLabel::StyleFn style, QWidget *parent)
{
    return new StyledLabel(text, std::move(style), parent);
}

StyledLabel *sectionTitle(const QString &text, QWidget *parent)
{
    return label(text, [](const AppPalette &p) { return textStyle(14, 600, p.textPrimary); }, parent);
}

QColor kindColor(ArchiveFieldChange kind, const AppPalette &p)
{
    // archiveDiffRows drops unchanged fields, so in the change list the other colour stands for an
    // added value.
    return kind == ArchiveFieldChange::replaced ? p.warning : p.success;
}

// The stored key paired with the text the user sees. The form's dropdown takes its keys from here
// and gradeLabel its texts, so a new grade needs only one more line.
const QList<QPair<QString, QString>> &gradeOptions()
{
    static const QList<QPair<QString, QString>> grades{{QStringLiteral("A"), QStringLiteral("A级（重点客户）")},
                                                       {QStringLiteral("B"), QStringLiteral("B级（优质客户）")},
                                                       {QStringLiteral("C"), QStringLiteral("C级（普通客户）")},
                                                       {QStringLiteral("D"), QStringLiteral("D级（待观察）")}};
    return grades;
}

// A list field: "未设置" (the empty value) and the options; a stored value
// outside them is offered too, so it shows as it is.
QVariantList optionItems(const QStringList &options, const std::optional<QString> &current)
{
    // The empty value comes first and stands for "not set". With the size options and a stored
    // "200人" the list has nine entries: the empty one, the seven fixed sizes and "200人" at the
    // end. Without that last one the dropdown would have no entry for the current value.
    QVariantList items{QString()};
    for (const QString &o : options)
        items.append(o);
    if (current && !current->isEmpty() && !options.contains(*current))
        items.append(*current);
    return items;
}

} // namespace

// Decides how one field changes. An old "上海" with a new "北京" is replaced, with both values kept
// for display; no old value with a new "北京" is added. The new value is tested first, so a blank
// one yields no change even if the client has something stored.
ArchiveFieldDiff archiveFieldDiff(const std::optional<QString> &oldValue, const std::optional<QString> &newValue)
{
    if (isBlank(newValue))
        return {};
    if (isBlank(oldValue))
        return {ArchiveFieldChange::added, std::nullopt, newValue};
    // Compared exactly, spaces and case included; only the tests for blankness trim.
    if (*oldValue == *newValue)
        return {};
    return {ArchiveFieldChange::replaced, oldValue, newValue};
}

// Sorts a row into its card by its display label, so the labels here must match those in
// archiveDiffRows character for character. "公司地址" goes to the company and "地址" to the contact. A
// label in none of the lists lands in the communication group, which is how 需求, 预算 and 备注 get
// there.
QString archiveGroupOf(const QString &label)
{
    static const QStringList company{QStringLiteral("公司名称"), QStringLiteral("行业"), QStringLiteral("城市"),
                                     QStringLiteral("公司地址"), QStringLiteral("官网"), QStringLiteral("规模"),
                                     QStringLiteral("主营业务"), QStringLiteral("客户等级")};
    static const QStringList contact{QStringLiteral("联系人姓名"), QStringLiteral("昵称"), QStringLiteral("性别"),
                                     QStringLiteral("部门"),       QStringLiteral("职位"), QStringLiteral("电话"),
                                     QStringLiteral("邮箱"),       QStringLiteral("微信"), QStringLiteral("地址")};
    if (company.contains(label))
        return QStringLiteral("company");
    if (label == QStringLiteral("销售阶段"))
        return QStringLiteral("project");
    if (contact.contains(label))
        return QStringLiteral("contact");
    return QStringLiteral("communication");
}

// Translates a stored grade for display: "A" gives "A级（重点客户）". A value outside the table comes
// back unchanged, so it stays visible instead of turning blank.
std::optional<QString> gradeLabel(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    for (const auto &[key, text] : gradeOptions())
        if (key == *value)
            return text;
    return value;
}

const QStringList &archiveSizeOptions()
{
    static const QStringList sizes{QStringLiteral("1-10人"),     QStringLiteral("11-50人"),
                                   QStringLiteral("51-100人"),   QStringLiteral("101-500人"),
                                   QStringLiteral("501-1000人"), QStringLiteral("1001-5000人"),
                                   QStringLiteral("5000人以上")};
    return sizes;
}

// Compares the client with the summary field by field and returns only the differences, in the
// order of the table below. The contact and communication fields have no old value to compare
// with, so for them a filled field can only count as added.
std::vector<ArchiveDiffRow> archiveDiffRows(const std::optional<Client> &client, const ClusterSummary &r,
                                            const std::optional<QString> &selectedDealStage)
{
    // Reads one member of the client through a pointer to member, giving none when no client is
    // linked. Without a client each filled field therefore appears as added.
    const auto c = [&client](auto member) -> std::optional<QString> {
        if (!client)
            return std::nullopt;
        return (*client).*member;
    };
    const std::optional<QString> clientName = client ? std::optional<QString>(client->name) : std::nullopt;
    // Both stages are turned into their labels before the comparison, so the row shows readable
    // text. A missing stage becomes an empty text, which archiveFieldDiff treats as blank.
    const QString oldStage = selectedDealStage ? salesStageLabel(*selectedDealStage) : QString();
    const QString newStage = r.salesStage ? salesStageLabel(*r.salesStage) : QString();
    const std::vector<std::tuple<QString, std::optional<QString>, std::optional<QString>>> fields{
        {QStringLiteral("公司名称"), clientName, r.company},
        {QStringLiteral("行业"), c(&Client::industry), r.industry},
        {QStringLiteral("城市"), c(&Client::city), r.city},
        {QStringLiteral("公司地址"), c(&Client::address), r.companyAddress},
        {QStringLiteral("官网"), c(&Client::website), r.website},
        {QStringLiteral("规模"), c(&Client::size), r.size},
        {QStringLiteral("主营业务"), c(&Client::mainBusiness), r.mainBusiness},
        {QStringLiteral("销售阶段"), oldStage, newStage},
        {QStringLiteral("客户等级"), gradeLabel(c(&Client::customerLevel)), gradeLabel(r.customerLevel)},
        {QStringLiteral("联系人姓名"), std::nullopt, personApartFromCompany(r.customer, r.company, clientName)},
        {QStringLiteral("昵称"), std::nullopt, r.nickname},
        {QStringLiteral("性别"), std::nullopt, r.gender},
        {QStringLiteral("部门"), std::nullopt, r.department},
        {QStringLiteral("职位"), std::nullopt, r.position},
        {QStringLiteral("电话"), std::nullopt, r.phone},
        {QStringLiteral("邮箱"), std::nullopt, r.email},
        {QStringLiteral("微信"), std::nullopt, r.wechat},
        {QStringLiteral("地址"), std::nullopt, r.address},
        {QStringLiteral("需求"), std::nullopt, joinedNeeds(r.needs)},
        {QStringLiteral("预算"), std::nullopt, r.amount},
        {QStringLiteral("下一步"), std::nullopt, r.nextAction},
        {QStringLiteral("备注"), std::nullopt, r.notes},
        {QStringLiteral("沟通摘要"), std::nullopt, r.summary},
    };
    std::vector<ArchiveDiffRow> rows;
    for (const auto &[name, oldValue, newValue] : fields) {
        // Both grades went through gradeLabel above, so "A" on the client and "A" in the summary
        // give equal labels and no row.
        const ArchiveFieldDiff diff = archiveFieldDiff(oldValue, newValue);
        if (diff.kind != ArchiveFieldChange::none)
            rows.push_back({name, diff, archiveGroupOf(name)});
    }
    return rows;
}

// ---------------------------------------------------------------- dialog

ArchiveConfirmDialog::ArchiveConfirmDialog(std::optional<Client> client, ClusterSummary summary,
                                           std::shared_ptr<ProjectRepository> projects, OnClose onClose,
                                           const AppPalette &palette, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_summary(std::move(summary))
    , m_repository(std::move(projects))
    , m_onClose(std::move(onClose))
    , m_palette(palette)
    , m_industry(m_summary.industry)
    , m_size(m_summary.size)
    , m_salesStage(m_summary.salesStage)
    , m_customerLevel(m_summary.customerLevel)
{
    setObjectName(QStringLiteral("ArchiveConfirmDialog"));
    // The button handlers capture this guarded pointer and test it, so a press that arrives after
    // the dialog is gone has no effect.
    QPointer<ArchiveConfirmDialog> self(this);
    // The industry choice runs through a member callable, so pickArchiveIndustry doesn't depend on
    // how the answer is obtained, only on its meaning: none leaves the field alone, an empty text
    // clears it.
    m_picker = [](QWidget *context, std::optional<QString> current) -> QCoro::Task<std::optional<QString>> {
        auto picking = IndustryPickerDialog::show(context, std::move(current), &AppPalette::of(context),
                                                  IndustryPickerDialog::archiveOptions());
        co_return co_await picking;
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_modeButton = new TextButton(QStringLiteral("编辑"), [self] {
        if (self)
            self->setEditing(!self->m_editing);
    }, this);
    m_modeButton->setIcon(glyphIcon(Glyph::edit));

    // The order matters: the deal section is made first, then the list and the form, each with a
    // slot it can be moved into. placeDealSection needs the section and both slots.
    buildDealSection();
    buildChangeList();
    buildForm();
    column->addWidget(m_changeList);
    column->addWidget(m_form);
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [self] {
        if (self)
            self->cancel();
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, this);
    m_confirm = new CorvanaButton(QStringLiteral("确认归档"), [self] {
        if (self)
            self->confirm();
    }, CorvanaButtonVariant::success, CorvanaButtonSize::medium, this);
    m_confirm->setIcon(glyphIcon(Glyph::check));
    // Comes after the three build steps because it fills the change list from buildResult, which
    // reads the form's fields. Run before buildForm, it would find no fields and treat every text
    // value as empty.
    setEditing(false);
    if (m_client) {
        // The load runs on while the constructor returns; the dialog is usable meanwhile and shows
        // a busy ring in the deal list.
        auto loading = loadProjects();
        Q_UNUSED(loading)
    }
}

QCoro::Task<std::optional<ClusterSummary>> ArchiveConfirmDialog::show(QWidget *context, std::optional<Client> client,
                                                                      ClusterSummary summary,
                                                                      std::shared_ptr<ProjectRepository> projects)
{
    // A caller may pass its own repository; with a null one the default is created here, so the
    // dialog gets one to load and create deals with.
    if (!projects)
        projects = createProjectRepository();
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    const AppPalette &palette = AppPalette::of(context);
    scopeToPalette(route, palette);
    // Shared by the closing callback and this coroutine. It starts as none, so a route that
    // finishes without an answer from the dialog reads as cancelled.
    auto result = std::make_shared<std::optional<ClusterSummary>>();
    // The first close wins. Confirm, cancel, the frame's close button and the route's dismissal
    // can all arrive here, and once the route has finished a later one can't overwrite the answer.
    auto closeWith = [guard, result](std::optional<ClusterSummary> value) {
        if (!guard || guard->isFinished())
            return;
        *result = std::move(value);
        guard->finish(1);
    };
    auto *body = new ArchiveConfirmDialog(std::move(client), std::move(summary), std::move(projects), closeWith,
                                          palette);
    // The frame's and the route's handlers may outlive the body, so they hold a guarded pointer
    // instead of the raw one.
    QPointer<ArchiveConfirmDialog> bodyGuard(body);
    DialogFrame::Options frame;
    // The title is read directly because the constructor already emitted titleChanged, before
    // anything was connected to it. Later changes of mode arrive through the connection below.
    frame.title = body->title();
    frame.titleGlyph = Glyph::sparkle;
    frame.titleTrailing = {body->modeButton()};
    frame.content = body;
    frame.actions = body->actions();
    frame.width = dialogWidth;
    frame.onClose = [bodyGuard] {
        if (bodyGuard)
            bodyGuard->cancel();
    };
    auto *panel = new DialogFrame(std::move(frame));
    // The panel is the connection's context object, so Qt drops the connection when the panel is
    // destroyed and the raw pointer in the lambda isn't used after that.
    QObject::connect(body, &ArchiveConfirmDialog::titleChanged, panel,
                     [panel](const QString &title) { panel->titleLabel()->setText(title); });
    route->setContent(panel);
    // A click beside the dialog doesn't close it, so edits aren't lost by accident; the ways of
    // leaving it that are wired here end in cancel() or confirm().
    route->setDismissOnBackdrop(false);
    route->setOnDismiss([bodyGuard] {
        if (bodyGuard)
            bodyGuard->cancel();
    });
    // Runs once the panel is in the route, so that the whole tree is covered, and before it is
    // shown.
    ThemeProvider::restyleTree(route);
    route->present();
    auto answering = route->answer();
    co_await answering;
    co_return *result;
}

QString ArchiveConfirmDialog::title() const
{
    return m_editing ? QStringLiteral("编辑归档信息") : QStringLiteral("确认归档");
}

QList<QWidget *> ArchiveConfirmDialog::actions() const
{
    return {m_cancel, m_confirm};
}

// Gives the trimmed text of a form field. An unknown key reads like an emptied field, so a
// misspelt key doesn't fail loudly but clears the value in the result.
std::optional<QString> ArchiveConfirmDialog::textOf(const QString &key) const
{
    const FormTextField *f = m_fields.value(key);
    return f ? trimmedOrNone(f->text()) : std::nullopt;
}

ClusterSummary ArchiveConfirmDialog::buildResult() const
{
    // Starts from the original summary, so parts of it that the dialog doesn't offer for editing
    // pass through unchanged. The fields below are overwritten even with none, which is how
    // emptying a field removes its value.
    ClusterSummary r = m_summary;
    r.company = textOf(QStringLiteral("company"));
    r.city = textOf(QStringLiteral("city"));
    r.companyAddress = textOf(QStringLiteral("companyAddress"));
    r.website = textOf(QStringLiteral("website"));
    r.mainBusiness = textOf(QStringLiteral("mainBusiness"));
    // Must follow the line that sets the company: the contact's name is checked against the
    // company as edited now, not as captured. A name equal to the linked client's is dropped too.
    r.customer = personApartFromCompany(textOf(QStringLiteral("contactName")), r.company,
                                        m_client ? std::optional<QString>(m_client->name) : std::nullopt);
    r.nickname = textOf(QStringLiteral("nickname"));
    r.gender = textOf(QStringLiteral("gender"));
    r.department = textOf(QStringLiteral("department"));
    r.position = textOf(QStringLiteral("position"));
    r.phone = textOf(QStringLiteral("phone"));
    r.email = textOf(QStringLiteral("email"));
    r.wechat = textOf(QStringLiteral("wechat"));
    r.address = textOf(QStringLiteral("address"));
    r.amount = textOf(QStringLiteral("budget"));
    r.nextAction = textOf(QStringLiteral("nextAction"));
    r.notes = textOf(QStringLiteral("notes"));
    r.summary = textOf(QStringLiteral("summaryText"));
    // Cleared first, or the edited needs would be appended to the captured ones. The text "报价、 、试用
    // " gives two needs, 报价 and 试用: the parts are trimmed and blank ones skipped.
    r.needs.clear();
    const FormTextField *needs = m_fields.value(QStringLiteral("needs"));
    for (const QString &part : (needs ? needs->text() : QString()).split(QStringLiteral("、")))
        if (!part.trimmed().isEmpty())
            r.needs.append(part.trimmed());
    // These four aren't read from text fields; the dropdowns and the industry picker write them
    // into members as soon as the user chooses.
    r.industry = m_industry;
    r.size = m_size;
    r.salesStage = m_salesStage;
    r.customerLevel = m_customerLevel;
    // The selected deal decides, and a project id in the captured summary doesn't survive: without
    // a selection the result carries none.
    r.projectId = m_selectedProject ? std::optional<QString>(m_selectedProject->id) : std::nullopt;
    return r;
}

// Compares against the result as it would be confirmed now, so the list and the archived data
// can't drift apart. The old stage comes from the selected deal, because the client holds no stage
// that is compared here.
std::vector<ArchiveDiffRow> ArchiveConfirmDialog::diffRows() const
{
    const std::optional<QString> dealStage =
        m_selectedProject ? std::optional<QString>(m_selectedProject->salesStage) : std::nullopt;
    return archiveDiffRows(m_client, buildResult(), dealStage);
}

// Switches between the two faces and brings everything that depends on the mode into line: button,
// visibility, place of the deal section and title.
void ArchiveConfirmDialog::setEditing(bool editing)
{
    m_editing = editing;
    m_modeButton->setLabel(editing ? QStringLiteral("查看变化") : QStringLiteral("编辑"));
    m_modeButton->setIcon(glyphIcon(editing ? Glyph::eye : Glyph::edit));
    // The rows are rebuilt only on the way to the list. While the form is open they may be out of
    // date, which is why other methods skip the rebuild in that mode.
    if (!editing)
        rebuildRows();
    m_changeList->setVisible(!editing);
    m_form->setVisible(editing);
    placeDealSection();
    Q_EMIT titleChanged(title());
}

// There is one deal section for both faces, moved between them, so the loaded deals, the selection
// and a half-typed name survive the switch.
void ArchiveConfirmDialog::placeDealSection()
{
    // Without a client buildDealSection made no section and the change list has no slot, so there
    // is nothing to move.
    if (!m_client)
        return;
    QVBoxLayout *slot = m_editing ? m_dealSlotForm : m_dealSlotList;
    // The parent tells which slot currently holds the section. Adding it to another layout
    // reparents it and takes it out of the old one; if it is already in place, nothing is done.
    if (m_dealSection->parentWidget() != slot->parentWidget())
        slot->addWidget(m_dealSection);
    // Qt hides a widget when its parent changes, so it has to be shown again after the move.
    m_dealSection->show();
}

// --- change list

void ArchiveConfirmDialog::buildChangeList()
{
    m_changeList = new QWidget(this);
    auto *column = new QVBoxLayout(m_changeList);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(label(QStringLiteral("以下是将要归档的变化内容，点击右上角「编辑」可修改"),
                            [](const AppPalette &p) { return AppTextStyles::caption(p); }, m_changeList));
    // The card for the linked company, which also carries the slot for the deal section. It is
    // built once, since the client doesn't change while the dialog is open.
    if (m_client) {
        auto *inner = new QWidget;
        auto *box = new QVBoxLayout(inner);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(8);
        auto *head = new QHBoxLayout;
        head->setSpacing(6);
        head->addWidget(new GlyphMark(Glyph::company, 16, [](const AppPalette &p) { return p.accent; }, inner));
        head->addWidget(label(QStringLiteral("已关联公司：") + m_client->name,
                              [](const AppPalette &p) { return textStyle(14, 600, p.textPrimary); }, inner),
                        1);
        box->addLayout(head);
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        // An empty value makes no chip, so a client with only a city shows a single tag.
        const auto chip = [&](const QString &name, const std::optional<QString> &value) {
            if (value && !value->isEmpty())
                chips->addWidget(new SmallTag(name + QStringLiteral(": ") + *value, m_palette.accentTint,
                                              m_palette.accent, {}, inner));
        };
        chip(QStringLiteral("客户等级"), m_client->customerLevel);
        chip(QStringLiteral("行业"), m_client->industry);
        chip(QStringLiteral("城市"), m_client->city);
        chips->addStretch(1);
        box->addLayout(chips);
        m_dealSlotList = new QVBoxLayout;
        m_dealSlotList->setContentsMargins(0, 4, 0, 0);
        box->addLayout(m_dealSlotList);
        m_linkedCard = new CorvanaCard(inner, CorvanaCardVariant::defaultCard, {}, false, m_changeList);
        m_linkedCard->setObjectName(QStringLiteral("linkedCompanyCard"));
        column->addWidget(m_linkedCard);
    }
    // A container of its own for the rows, so that rebuildRows can empty it without touching the
    // hint and the linked card above.
    m_rows = new QWidget(m_changeList);
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    column->addWidget(m_rows);
}

// Throws away the old cards and builds new ones from diffRows. It reads the current state and
// keeps nothing between calls, so it can be called after any change.
void ArchiveConfirmDialog::rebuildRows()
{
    auto *column = qobject_cast<QVBoxLayout *>(m_rows->layout());
    clearLayout(column);
    const auto rows = diffRows();
    // Without this line an archive that changes nothing would show an empty area, which could be
    // taken for a loading state.
    if (rows.empty()) {
        auto *line = new QWidget(m_rows);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 8, 0, 8);
        h->addWidget(new GlyphMark(Glyph::infoOutline, 16, [](const AppPalette &p) { return p.textTertiary; }, line));
        h->addWidget(label(QStringLiteral("没有检测到字段变化"),
                           [](const AppPalette &p) { return AppTextStyles::caption(p); }, line),
                     1);
        column->addWidget(line);
        return;
    }
    // Fixes the order of the cards and their headings. The keys are those returned by
    // archiveGroupOf; a group missing from this list would have its rows left out of the display,
    // though still archived.
    const QList<QPair<QString, QString>> groups{{QStringLiteral("company"), QStringLiteral("公司信息")},
                                                {QStringLiteral("project"), QStringLiteral("商机信息")},
                                                {QStringLiteral("contact"), QStringLiteral("联系人信息")},
                                                {QStringLiteral("communication"), QStringLiteral("沟通信息")}};
    for (const auto &[group, groupTitle] : groups) {
        std::vector<ArchiveDiffRow> mine;
        for (const auto &row : rows)
            if (row.group == group)
                mine.push_back(row);
        // A group without changes gets no card, so its heading never stands above nothing.
        if (mine.empty())
            continue;
        auto *inner = new QWidget;
        auto *box = new QVBoxLayout(inner);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(8);
        auto *head = new QHBoxLayout;
        head->addWidget(sectionTitle(groupTitle, inner));
        head->addWidget(new SmallTag(QString::number(mine.size()) + QStringLiteral("项"), m_palette.surfaceHover,
                                     m_palette.textSecondary, {}, inner));
        head->addStretch(1);
        box->addLayout(head);
        for (const auto &row : mine) {
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            const bool replaced = row.diff.kind == ArchiveFieldChange::replaced;
            const QColor tint = kindColor(row.diff.kind, m_palette);
            auto *tag = new SmallTag(replaced ? QStringLiteral("替换") : QStringLiteral("新增"),
                                     withAlpha(tint, 0.16), tint, {}, inner);
            line->addWidget(tag, 0, Qt::AlignTop);
            auto *name = label(row.label, [](const AppPalette &p) { return textStyle(13, 600, p.textSecondary); },
                               inner);
            // A fixed width for the names, so the values beside them don't shift with the length
            // of the field name.
            name->setFixedWidth(72);
            line->addWidget(name, 0, Qt::AlignTop);
            // A replacement shows both sides, as in "替换（上海 → 北京）", an addition only the new value,
            // as in "新增 北京". Long texts wrap and are limited to two lines below.
            const QString text = replaced ? QStringLiteral("替换（") + row.diff.oldValue.value_or(QString())
                                                + QStringLiteral(" → ") + row.diff.newValue.value_or(QString())
                                                + QStringLiteral("）")
                                          : QStringLiteral("新增 ") + row.diff.newValue.value_or(QString());
            auto *value = label(text, [](const AppPalette &p) { return textStyle(13, 400, p.textPrimary); }, inner);
            value->setWordWrap(true);
            value->setMaxLines(2);
            value->setObjectName(QStringLiteral("archiveDiffText"));
            line->addWidget(value, 1);
            box->addLayout(line);
        }
        auto *card = new CorvanaCard(inner, CorvanaCardVariant::defaultCard, {}, false, m_rows);
        card->setObjectName(QStringLiteral("archiveGroup_") + group);
        column->addWidget(card);
    }
}

// --- form

void ArchiveConfirmDialog::buildForm()
{
    m_form = new QWidget(this);
    QPointer<ArchiveConfirmDialog> self(this);
    auto *column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Makes a text field and registers it in m_fields under its key. buildResult looks it up by
    // the same key, so the two have to be changed together; a field renamed only here would come
    // out empty in the result.
    const auto text = [this](const QString &key, const QString &name, const std::optional<QString> &value,
                             int lines = 1, const QString &hint = {}) {
        FormTextField::Options o;
        o.label = name;
        o.text = value.value_or(QString());
        o.hint = hint;
        o.maxLines = lines;
        // Only fields of several lines get a minimum height: the summary keeps three lines and the
        // notes two even when empty.
        o.minLines = lines > 1 ? lines : 0;
        auto *f = new FormTextField(std::move(o), m_form);
        f->setObjectName(key);
        m_fields.insert(key, f);
        return f;
    };
    const auto pair = [this](QWidget *a, QWidget *b) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(a, 1);
        row->addWidget(b, 1);
        return row;
    };
    const auto labelled = [this](const QString &name, QWidget *control) {
        auto *box = new QWidget(m_form);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        v->addWidget(label(name, [](const AppPalette &p) { return textStyle(12, 600, p.textSecondary); }, box));
        v->addWidget(control);
        return box;
    };
    // Bridges two conventions: the dropdown knows the empty text as its "not set" entry, the
    // members use none. The text is turned into none before onPick, so the callbacks never receive
    // an empty string.
    const auto dropdown = [this](QVariantList items, const std::optional<QString> &value,
                                 std::function<QString(const QString &)> labelOf,
                                 std::function<void(const std::optional<QString> &)> onPick) {
        FormDropdown::Options o;
        o.items = std::move(items);
        o.value = value.value_or(QString());
        o.labelOf = [labelOf](const QVariant &item) {
            const QString v = item.toString();
            return v.isEmpty() ? QStringLiteral("未设置") : labelOf(v);
        };
        o.onChanged = [onPick](const QVariant &item) {
            const QString v = item.toString();
            onPick(v.isEmpty() ? std::nullopt : std::optional<QString>(v));
        };
        return new FormDropdown(std::move(o), m_form);
    };

    column->addWidget(sectionTitle(QStringLiteral("公司信息"), m_form));
    column->addWidget(text(QStringLiteral("company"), QStringLiteral("公司名称"), m_summary.company));
    auto *industry = new Clickable([self] {
        if (self) {
            auto picking = self->pickArchiveIndustry();
            Q_UNUSED(picking)
        }
    }, m_form);
    industry->setObjectName(QStringLiteral("industryField"));
    industry->setAccessibleName(QStringLiteral("行业"));
    auto *industryRow = new QHBoxLayout(industry);
    industryRow->setContentsMargins(10, 8, 10, 8);
    m_industryLabel = label(QString(), [](const AppPalette &p) { return AppTextStyles::body(p); }, industry);
    industryRow->addWidget(m_industryLabel, 1);
    industryRow->addWidget(new GlyphMark(Glyph::chevronRight, 14, [](const AppPalette &p) { return p.textTertiary; },
                                         industry));
    // The option list is made from the captured size, so an unusual one remains selectable after
    // the user has picked another.
    m_sizeDropdown = dropdown(optionItems(archiveSizeOptions(), m_size), m_size, [](const QString &v) { return v; },
                              [self](const std::optional<QString> &v) {
                                  if (self)
                                      self->setSize(v);
                              });
    column->addLayout(pair(labelled(QStringLiteral("行业"), industry), labelled(QStringLiteral("规模"), m_sizeDropdown)));
    column->addWidget(text(QStringLiteral("mainBusiness"), QStringLiteral("主营业务"), m_summary.mainBusiness));
    column->addLayout(pair(text(QStringLiteral("city"), QStringLiteral("城市"), m_summary.city),
                           text(QStringLiteral("website"), QStringLiteral("官网"), m_summary.website)));
    column->addWidget(text(QStringLiteral("companyAddress"), QStringLiteral("公司地址"), m_summary.companyAddress));
    m_stageDropdown = dropdown(optionItems(salesStageOrder(), m_salesStage), m_salesStage,
                               [](const QString &v) { return salesStageLabel(v); },
                               [self](const std::optional<QString> &v) {
                                   // Writes the member directly: setSalesStage would also reset
                                   // the dropdown's items and value, and here the dropdown itself
                                   // has just reported the change.
                                   if (self)
                                       self->m_salesStage = v;
                               });
    column->addWidget(labelled(QStringLiteral("销售阶段"), m_stageDropdown));
    QStringList grades;
    for (const auto &[key, _] : gradeOptions())
        grades.append(key);
    // The dropdown works with the stored keys and shows their labels, so picking "B级（优质客户）" stores
    // "B".
    m_levelDropdown = dropdown(optionItems(grades, m_customerLevel), m_customerLevel,
                               [](const QString &v) { return gradeLabel(v).value_or(v); },
                               [self](const std::optional<QString> &v) {
                                   if (self)
                                       self->m_customerLevel = v;
                               });
    column->addWidget(labelled(QStringLiteral("客户等级"), m_levelDropdown));

    // The form's slot for the deal section. It stays empty until the user first switches to
    // editing, and for good when no client is linked.
    m_dealSlotForm = new QVBoxLayout;
    column->addLayout(m_dealSlotForm);

    column->addWidget(sectionTitle(QStringLiteral("联系人信息"), m_form));
    // The same test as in buildResult, done here already so that the field doesn't show a company
    // name as the contact's name, only for it to disappear on confirming.
    const std::optional<QString> person = personApartFromCompany(
        m_summary.customer, m_summary.company, m_client ? std::optional<QString>(m_client->name) : std::nullopt);
    column->addLayout(pair(text(QStringLiteral("contactName"), QStringLiteral("姓名"), person),
                           text(QStringLiteral("nickname"), QStringLiteral("昵称"), m_summary.nickname)));
    column->addLayout(pair(text(QStringLiteral("gender"), QStringLiteral("性别"), m_summary.gender),
                           text(QStringLiteral("department"), QStringLiteral("部门"), m_summary.department)));
    column->addLayout(pair(text(QStringLiteral("position"), QStringLiteral("职位"), m_summary.position),
                           text(QStringLiteral("phone"), QStringLiteral("电话"), m_summary.phone)));
    column->addLayout(pair(text(QStringLiteral("email"), QStringLiteral("邮箱"), m_summary.email),
                           text(QStringLiteral("wechat"), QStringLiteral("微信"), m_summary.wechat)));
    column->addWidget(text(QStringLiteral("address"), QStringLiteral("地址"), m_summary.address));

    column->addWidget(sectionTitle(QStringLiteral("沟通信息"), m_form));
    column->addWidget(text(QStringLiteral("summaryText"), QStringLiteral("沟通摘要"), m_summary.summary, 3));
    // The needs share one field; the hint names the separator because buildResult splits at
    // exactly this character.
    column->addWidget(text(QStringLiteral("needs"), QStringLiteral("需求"), joinedNeeds(m_summary.needs), 1,
                           QStringLiteral("多项用、分隔")));
    column->addLayout(pair(text(QStringLiteral("budget"), QStringLiteral("预算"), m_summary.amount),
                           text(QStringLiteral("nextAction"), QStringLiteral("下一步"), m_summary.nextAction)));
    column->addWidget(text(QStringLiteral("notes"), QStringLiteral("备注"), m_summary.notes, 2));
    // Filled last through industryText, the same way as after a pick, so both show the same
    // wording.
    m_industryLabel->setPlainText(industryText());
}

// Without a choice the field shows a prompt instead of an empty line, which would give the user
// nothing to press on.
QString ArchiveConfirmDialog::industryText() const
{
    return m_industry && !m_industry->isEmpty() ? formatIndustry(m_industry) : QStringLiteral("点击选择");
}

void ArchiveConfirmDialog::setSize(const std::optional<QString> &size)
{
    m_size = size;
}

// Sets the stage from outside the dropdown, when a deal is selected. The items are renewed before
// the value, because a deal's stage may lie outside the usual order and needs an entry of its own
// to be shown.
void ArchiveConfirmDialog::setSalesStage(const std::optional<QString> &stage)
{
    m_salesStage = stage;
    m_stageDropdown->setItems(optionItems(salesStageOrder(), m_salesStage));
    m_stageDropdown->setValue(m_salesStage.value_or(QString()));
}

void ArchiveConfirmDialog::setCustomerLevel(const std::optional<QString> &level)
{
    m_customerLevel = level;
}

QCoro::Task<> ArchiveConfirmDialog::pickArchiveIndustry()
{
    // Taken before the wait, since the dialog can be closed while the picker is open; after it, no
    // member may be touched until this has been tested.
    QPointer<ArchiveConfirmDialog> self(this);
    auto picking = m_picker(this, m_industry);
    const std::optional<QString> picked = co_await picking;
    if (!self || !picked)
        co_return;
    // No answer has already returned above and changes nothing. An empty answer is a real choice
    // and clears the industry; any other text replaces it.
    m_industry = picked->isEmpty() ? std::nullopt : picked;
    m_industryLabel->setPlainText(industryText());
}

// --- deals

void ArchiveConfirmDialog::buildDealSection()
{
    // Deals belong to a client, so without one the section and its widgets stay unset. The methods
    // working on them test for that.
    if (!m_client)
        return;
    QPointer<ArchiveConfirmDialog> self(this);
    m_dealSection = new QWidget(this);
    m_dealSection->setObjectName(QStringLiteral("dealSection"));
    auto *column = new QVBoxLayout(m_dealSection);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(new GlyphMark(Glyph::folder, 16, [](const AppPalette &p) { return p.accent; }, m_dealSection));
    head->addWidget(sectionTitle(QStringLiteral("归档到商机"), m_dealSection), 1);
    m_dealToggle = new TextButton(QStringLiteral("新建商机"), [self] {
        if (self)
            self->setCreatingProject(!self->m_creatingProject);
    }, m_dealSection);
    head->addWidget(m_dealToggle);
    column->addLayout(head);

    m_createBox = new QWidget(m_dealSection);
    auto *create = new QVBoxLayout(m_createBox);
    create->setContentsMargins(0, 0, 0, 0);
    create->setSpacing(6);
    FormTextField::Options nameOptions;
    nameOptions.hint = QStringLiteral("商机名称");
    // The button follows the typing, so that it can be pressed as soon as the name holds more than
    // spaces.
    nameOptions.onChanged = [self](const QString &) {
        if (self)
            self->refreshCreateButton();
    };
    auto *name = new FormTextField(std::move(nameOptions), m_createBox);
    m_fields.insert(QStringLiteral("newProjectName"), name);
    create->addWidget(name);
    auto *stageRow = new QHBoxLayout;
    stageRow->addWidget(label(QStringLiteral("销售阶段: "), [](const AppPalette &p) { return AppTextStyles::caption(p); },
                              m_createBox));
    FormDropdown::Options stage;
    for (const QString &key : salesStageOrder())
        stage.items.append(key);
    stage.value = m_newProjectStage;
    stage.labelOf = [](const QVariant &v) { return salesStageLabel(v.toString()); };
    stage.onChanged = [self](const QVariant &v) {
        if (self)
            self->setNewProjectStage(v.toString());
    };
    m_newStageDropdown = new FormDropdown(std::move(stage), m_createBox);
    stageRow->addWidget(m_newStageDropdown, 1);
    // Created without a handler; refreshCreateButton gives it one when a name is present and no
    // create is running.
    m_createButton = new CorvanaButton(QStringLiteral("创建"), {}, CorvanaButtonVariant::primary,
                                       CorvanaButtonSize::small, m_createBox);
    stageRow->addWidget(m_createButton);
    create->addLayout(stageRow);
    column->addWidget(m_createBox);

    m_dealList = new QWidget(m_dealSection);
    auto *list = new QVBoxLayout(m_dealList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    column->addWidget(m_dealList);
    // Needs the toggle, the box, the name field and the button, so it comes after all of them. It
    // hides the box and sets the toggle's first label and icon.
    setCreatingProject(false);
    rebuildDeals();
}

void ArchiveConfirmDialog::setNewProjectStage(const QString &stage)
{
    // A new deal must have a stage, so an empty choice falls back to "initial", the same value
    // createProject returns to after a success.
    m_newProjectStage = stage.isEmpty() ? QStringLiteral("initial") : stage;
}

// Opens or closes the box for a new deal. A name already typed stays in its field when the box is
// closed and is there again on reopening; only a successful create empties it.
void ArchiveConfirmDialog::setCreatingProject(bool creating)
{
    if (!m_dealSection)
        return;
    m_creatingProject = creating;
    m_dealToggle->setLabel(creating ? QStringLiteral("取消") : QStringLiteral("新建商机"));
    m_dealToggle->setIcon(glyphIcon(creating ? Glyph::close : Glyph::add));
    m_createBox->setVisible(creating);
    refreshCreateButton();
}

// Derives the button's state from the name and the running flag. It has to be called after a
// change to either; typing, opening the box and createProject do so.
void ArchiveConfirmDialog::refreshCreateButton()
{
    if (!m_createButton)
        return;
    QPointer<ArchiveConfirmDialog> self(this);
    const bool named = !m_fields.value(QStringLiteral("newProjectName"))->text().trimmed().isEmpty();
    // Disabled while a create runs, so a second press cannot make a second deal.
    m_createButton->setLoading(m_createRunning);
    // Having a handler is what makes the button act: it gets one only with a name and no create
    // under way, otherwise the empty handler below removes it.
    if (named && !m_createRunning)
        m_createButton->setOnPressed([self] {
            if (self) {
                auto creating = self->createProject();
                Q_UNUSED(creating)
            }
        });
    else
        m_createButton->setOnPressed({});
}

// Shows one of three states: a busy ring while loading, a hint when there are no deals, or one
// card for each deal. Loading is tested first, because the list is still empty then and the hint
// would be wrong.
void ArchiveConfirmDialog::rebuildDeals()
{
    if (!m_dealList)
        return;
    auto *column = qobject_cast<QVBoxLayout *>(m_dealList->layout());
    clearLayout(column);
    if (m_loadingProjects) {
        column->addWidget(new BusyRing(18, m_dealList), 0, Qt::AlignLeft);
        return;
    }
    if (m_projects.empty()) {
        column->addWidget(label(QStringLiteral("暂无商机，请新建"),
                                [](const AppPalette &p) { return AppTextStyles::caption(p); }, m_dealList));
        return;
    }
    column->addWidget(label(QStringLiteral("选择商机"), [](const AppPalette &p) { return AppTextStyles::captionStrong(p); },
                            m_dealList));
    QPointer<ArchiveConfirmDialog> self(this);
    for (const Project &deal : m_projects) {
        const StageBadgeStyle colours = stageBadgeStyle(deal.salesStage, m_palette);
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new GlyphMark(Glyph::folder, 14, colours.foreground, inner));
        auto *name = label(deal.name, [](const AppPalette &p) { return AppTextStyles::body(p); }, inner);
        name->setMaxLines(1);
        row->addWidget(name, 1);
        row->addWidget(new SmallTag(salesStageLabel(deal.salesStage), colours.background, colours.foreground, {}, inner));
        // The id is copied for the handler. A reference to the deal would dangle once m_projects
        // is replaced or grows.
        const QString id = deal.id;
        // The comparison marks the selected deal when the card is built, so a new selection
        // becomes visible only through another rebuild.
        auto *card = new CorvanaCard(inner, CorvanaCardVariant::interactive, [self, id] {
            if (self)
                self->selectProject(id);
        }, m_selectedProject && m_selectedProject->id == id, m_dealList);
        card->setInnerSpace(QMargins(10, 8, 10, 8));
        card->setAccessibleName(deal.name);
        column->addWidget(card);
    }
}

// Makes a deal the archive's target and takes over its stage. Old and new stage are then equal, so
// the stage row leaves the change list until the user picks a different one. An id that isn't in
// the list leaves the selection as it was.
void ArchiveConfirmDialog::selectProject(const QString &id)
{
    for (const Project &deal : m_projects)
        if (deal.id == id) {
            m_selectedProject = deal;
            setSalesStage(deal.salesStage);
            break;
        }
    rebuildDeals();
    if (!m_editing)
        rebuildRows();
}

QCoro::Task<> ArchiveConfirmDialog::loadProjects()
{
    if (!m_client || !m_repository)
        co_return;
    QPointer<ArchiveConfirmDialog> self(this);
    // Set before the rebuild, which reads it to show the busy ring.
    m_loadingProjects = true;
    rebuildDeals();
    std::vector<Project> loaded;
    bool failed = false;
    // The awaited call is inside the try, so a failure that arrives only with the answer is caught
    // too. Nothing awaits this coroutine's result, so an exception leaving it would reach no one.
    try {
        auto listing = m_repository->listByCompany(m_client->id);
        loaded = co_await listing;
    } catch (...) {
        failed = true;
        Logger::error(QStringLiteral("加载项目列表失败"), kTag, describeException(std::current_exception()));
    }
    // The dialog may be gone by now; the guard is a local of the coroutine and can be read even
    // then, members can't.
    if (!self)
        co_return;
    m_loadingProjects = false;
    // After a failure the list and the selection stay as they were, and the user can still create
    // a deal or confirm without one.
    if (!failed) {
        m_projects = std::move(loaded);
        // The client's default deal is preferred, then the first in the list, then none. With
        // deals p1 and p2 and the default p2, p2 is chosen; if the default names a deal not in the
        // list, p1 is.
        std::optional<Project> chosen;
        if (m_client->defaultProjectId)
            for (const Project &deal : m_projects)
                if (deal.id == *m_client->defaultProjectId)
                    chosen = deal;
        if (!chosen && !m_projects.empty())
            chosen = m_projects.front();
        m_selectedProject = chosen;
        if (chosen)
            setSalesStage(chosen->salesStage);
    }
    rebuildDeals();
    // In editing mode the rows are hidden, and setEditing rebuilds them on the way back.
    if (!m_editing)
        rebuildRows();
}

QCoro::Task<> ArchiveConfirmDialog::createProject()
{
    const QString name = m_fields.value(QStringLiteral("newProjectName"))->text().trimmed();
    // The running flag is tested here as well, so a second call is turned away even if it doesn't
    // come through the button.
    if (name.isEmpty() || !m_client || !m_repository || m_createRunning)
        co_return;
    QPointer<ArchiveConfirmDialog> self(this);
    // Raised before the refresh, which shows the button as loading and takes its handler away.
    m_createRunning = true;
    refreshCreateButton();
    ProjectCreateRequest request;
    request.clientId = m_client->id;
    request.name = name;
    request.salesStage = m_newProjectStage;
    std::optional<Project> created;
    bool failed = false;
    try {
        auto creating = m_repository->create(std::move(request));
        created = co_await creating;
    } catch (...) {
        failed = true;
        Logger::error(QStringLiteral("创建项目失败"), kTag, describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    m_createRunning = false;
    // A repository that throws and one that answers with nothing are treated alike. The box stays
    // open with the typed name, and the refreshed button allows another try.
    if (failed || !created) {
        refreshCreateButton();
        showErrorToast(this, QStringLiteral("创建商机失败"));
        co_return;
    }
    // The new deal goes to the top of the list and becomes the target of the archive, without
    // loading the list again.
    m_projects.insert(m_projects.begin(), *created);
    m_selectedProject = *created;
    // The inputs go back to their starting values before the box closes, so the next new deal
    // doesn't begin with this one's name and stage.
    m_fields.value(QStringLiteral("newProjectName"))->setText(QString());
    m_newProjectStage = QStringLiteral("initial");
    m_newStageDropdown->setValue(m_newProjectStage);
    setCreatingProject(false);
    rebuildDeals();
    if (!m_editing)
        rebuildRows();
    showSuccessToast(this, QStringLiteral("商机「") + created->name + QStringLiteral("」已创建"));
}

QStringList ArchiveConfirmDialog::shownTexts() const
{
    QStringList out;
    // While the dialog is on screen only labels not hidden inside it count, so the face not in use
    // is left out. Before it is shown, the label texts are returned without that filter.
    for (const auto *l : findChildren<StyledLabel *>())
        if (l->isVisibleTo(this) || !isVisible())
            out.append(l->text());
    for (const auto *tag : findChildren<InfoChip *>())
        out.append(tag->label());
    return out;
}

// The result is built at the moment of the press, so it holds the latest texts and choices,
// whichever face is showing.
void ArchiveConfirmDialog::confirm()
{
    close(buildResult());
}

void ArchiveConfirmDialog::cancel()
{
    close(std::nullopt);
}

void ArchiveConfirmDialog::close(std::optional<ClusterSummary> result)
{
    if (m_onClose) {
        // The callback is copied because calling it may end the dialog and destroy the member
        // while it is still running.
        auto onClose = m_onClose;
        onClose(std::move(result));
    }
}

} // namespace corvana

#include "moc_archive_confirm_dialog.cpp"
