/*
 * Shows the form for a new or edited deal and turns its fields into a ProjectFormResult. Typing in
 * the name field runs refresh(), which checks the name and gives the confirm button its action or
 * takes it away. submit() checks once more, gathers the fields and reports through close(), the
 * same exit that cancelling uses with an empty result. show() wraps the form in a dialog and
 * passes on the saver.
 */
#include "app/crm/deals/widgets/project_form_dialog.h"

#include "app/crm/clients/forms/client_field_checks.h"
#include "app/crm/contacts/widgets/contact_forms.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/styled_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

// Built once with the form; refresh() then shows or hides it.
QWidget *duplicateNameLine(QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(4);
    row->addWidget(new GlyphMark(Glyph::errorOutline, 14, [](const AppPalette &p) { return p.danger; }, line));
    row->addWidget(new StyledLabel(QStringLiteral("该公司下已存在相同名称的商机"),
                                   [](const AppPalette &p) { return textStyle(12, 400, p.danger); }, line),
                   1);
    return line;
}

} // namespace

// The first stage is read from m_deal because the parameter has been moved from by then; a new
// deal starts at "initial".
ProjectFormDialog::ProjectFormDialog(std::optional<Project> deal, QStringList names, OnClose onClose, QWidget *parent)
    : QWidget(parent)
    , m_deal(std::move(deal))
    , m_names(std::move(names))
    , m_onClose(std::move(onClose))
    , m_chosenStage(m_deal ? m_deal->salesStage : QStringLiteral("initial"))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Shared by the callbacks below, which do nothing once the form is gone.
    QPointer<ProjectFormDialog> self(this);
    auto refreshing = [self](const QString &) {
        if (self)
            self->refresh();
    };

    // Builds a labelled field and files its input under the key; refresh() and submit() ask for
    // fields by these same keys, so a renamed key must change there too.
    auto addField = [&](const QString &key, const QString &label, const QString &hint, const QString &text,
                        int maxLines) -> QWidget * {
        LabeledFieldOptions options;
        options.text = text;
        options.hint = hint;
        options.maxLines = maxLines;
        // The name alone decides whether the form can be confirmed, so the other fields trigger no
        // check.
        if (key == u"name")
            options.onChanged = refreshing;
        auto built = buildLabeledField(this, label, std::move(options));
        m_fields.insert(key, built.input);
        return built.widget;
    };
    // An empty deal stands in when creating, so the fields below can read d in both modes. The
    // reference is used during construction only, while this local lives.
    const Project none;
    const Project &d = m_deal ? *m_deal : none;
    auto *nameBlock = new QWidget(this);
    auto *nameColumn = new QVBoxLayout(nameBlock);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(0);
    nameColumn->addWidget(addField(QStringLiteral("name"), QStringLiteral("商机名称 *"), QStringLiteral("请输入商机名称"),
                                   m_deal ? d.name : QString(), 1));
    m_duplicateLine = duplicateNameLine(nameBlock);
    nameColumn->addWidget(m_duplicateLine);
    column->addWidget(nameBlock);

    auto *stageBlock = new QWidget(this);
    auto *stageColumn = new QVBoxLayout(stageBlock);
    stageColumn->setContentsMargins(0, 0, 0, 0);
    stageColumn->setSpacing(4);
    stageColumn->addWidget(new StyledLabel(QStringLiteral("销售阶段"),
                                           [](const AppPalette &p) { return textStyle(12, 600, p.textSecondary); },
                                           stageBlock));
    // The items are stage keys and the labels are looked up for display, so the form stores and
    // returns keys, never the translated text.
    FormDropdown::Options stageOptions;
    for (const QString &key : salesStageOrder())
        stageOptions.items.append(key);
    stageOptions.value = m_chosenStage;
    stageOptions.labelOf = [](const QVariant &item) { return salesStageLabel(item.toString()); };
    stageOptions.onChanged = [self](const QVariant &item) {
        if (self)
            self->chooseStage(item.toString());
    };
    m_stage = new FormDropdown(std::move(stageOptions), stageBlock);
    stageColumn->addWidget(m_stage);
    column->addWidget(stageBlock);

    column->addWidget(addField(QStringLiteral("type"), QStringLiteral("商机类型"),
                               QStringLiteral("如：新客户开发、续约、增购等"), d.projectType.value_or(QString()), 1));
    column->addWidget(addField(QStringLiteral("budget"), QStringLiteral("预算"), QStringLiteral("如：10万-30万"),
                               d.budget.value_or(QString()), 1));
    column->addWidget(addField(QStringLiteral("notes"), QStringLiteral("备注"), QStringLiteral("商机相关备注信息"),
                               d.notes.value_or(QString()), 3));

    m_cancel = new CorvanaButton(
        QStringLiteral("取消"),
        [self] {
            if (self)
                self->close(std::nullopt);
        },
        CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, this);
    // Created without an action; the refresh() below supplies one if the name allows it.
    m_confirm = new CorvanaButton(isEditMode() ? QStringLiteral("保存") : QStringLiteral("创建"), {},
                                  CorvanaButtonVariant::primary, CorvanaButtonSize::medium, this);
    // Must stay last: it uses the name field, the duplicate line and the confirm button.
    refresh();
}

bool ProjectFormDialog::isDuplicateName(const QString &typed, const QStringList &names,
                                        const std::optional<QString> &ownName)
{
    // With the names "A" and "B" and the own name "A", typing " B " is a duplicate after trimming,
    // "A" is not, and "b" is not because the comparison is case-sensitive. An empty name isn't a
    // duplicate; refresh() blocks it separately.
    const QString name = typed.trimmed();
    if (name.isEmpty() || (ownName && name == *ownName))
        return false;
    return names.contains(name);
}

QString ProjectFormDialog::title() const
{
    return isEditMode() ? QStringLiteral("编辑商机") : QStringLiteral("新建商机");
}

QList<QWidget *> ProjectFormDialog::actions() const
{
    return {m_cancel, m_confirm};
}

void ProjectFormDialog::chooseStage(const QString &key)
{
    // An empty key keeps the earlier choice, so the stage can't be cleared.
    if (key.isEmpty())
        return;
    m_chosenStage = key;
    // The drop-down reports a pick and leaves its shown value to its owner.
    if (m_stage)
        m_stage->setValue(key);
}

void ProjectFormDialog::refresh()
{
    const QString typed = field(QStringLiteral("name"))->text();
    m_duplicate = isDuplicateName(typed, m_names, m_deal ? std::optional<QString>(m_deal->name) : std::nullopt);
    m_duplicateLine->setVisible(m_duplicate);
    const std::optional<QString> tooLong = nameLengthError(QStringLiteral("商机名称"), typed.trimmed());
    // Set on each run, so an earlier length error disappears as soon as the name fits again.
    field(QStringLiteral("name"))->setError(tooLong.value_or(QString()));
    // The name must be non-empty after trimming, not taken and not too long. Otherwise the button
    // gets an empty function, which hasAction() reports to submit().
    const bool ready = !typed.trimmed().isEmpty() && !m_duplicate && !tooLong;
    QPointer<ProjectFormDialog> self(this);
    m_confirm->setOnPressed(ready ? std::function<void()>([self] {
        if (self)
            self->submit();
    })
                                  : std::function<void()>());
}

void ProjectFormDialog::submit()
{
    // Checks the current text again, so a direct call to submit() obeys the same rules as a press;
    // without an action the form stays open and reports nothing.
    refresh();
    if (!m_confirm->hasAction())
        return;
    auto typed = [this](const char *key) { return field(QString::fromLatin1(key))->text(); };
    ProjectFormResult r;
    r.name = typed("name").trimmed();
    r.salesStage = m_chosenStage;
    // An edit passes the stored value beside the typed text, while a new deal has nothing stored
    // and passes none. The name is trimmed here; these three go in as typed.
    if (m_deal) {
        r.projectType = keepOrClear(m_deal->projectType, typed("type"));
        r.budget = keepOrClear(m_deal->budget, typed("budget"));
        r.notes = keepOrClear(m_deal->notes, typed("notes"));
    } else {
        r.projectType = keepOrClear(std::nullopt, typed("type"));
        r.budget = keepOrClear(std::nullopt, typed("budget"));
        r.notes = keepOrClear(std::nullopt, typed("notes"));
    }
    close(std::move(r));
}

// Cancels in the form of a task; it never suspends, so the form is closed by the time the call
// returns.
QCoro::Task<> ProjectFormDialog::cancel()
{
    close(std::nullopt);
    co_return;
}

// Reports the result to the owner and leaves the removal of the dialog to it. An empty result
// means cancelled.
void ProjectFormDialog::close(std::optional<ProjectFormResult> result)
{
    if (m_onClose)
        m_onClose(std::move(result));
}

QCoro::Task<std::optional<ProjectFormResult>> ProjectFormDialog::show(QWidget *context, std::optional<Project> deal,
                                                                      QStringList names, FormSave<ProjectFormResult> save)
{
    // Worked out before the deal is moved into the form, and before there is a form whose title()
    // could be asked.
    const QString title = deal ? QStringLiteral("编辑商机") : QStringLiteral("新建商机");
    // The builder captures by reference: the parameters live in this coroutine's frame, which
    // stays until the await below is over.
    auto showing = showFormInDialog<ProjectFormResult, ProjectFormDialog>(context, title, dialogWidth, [&](auto closeWith) {
        return new ProjectFormDialog(std::move(deal), std::move(names), closeWith);
    }, std::move(save));
    co_return co_await showing;
}

} // namespace corvana

#include "moc_project_form_dialog.cpp"
