/*
 * Edits one existing partner: fetches it, fills a form and sends an update when something differs.
 * open() puts the dialog up and starts load(), which stores the partner in m_partner and copies it
 * into the fields and the column's draft. redraw() derives what is visible from m_loading,
 * m_saving and m_partner; it does not follow them by itself, so code that changes them must see
 * that it runs. save() compares the fields with m_partner and hands the outcome to settle().
 */
#include "app/agent/partners/partner_edit_dialog.h"

#include "app/agent/partners/create_partner_panel.h"
#include "app/agent/partners/partner_api.h"
#include "app/agent/partners/partner_editor_api.h"
#include "app/agent/partners/prompt_optimizer.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace corvana {

namespace {

// Equal stretches above and below keep the items vertically centred. Adding an item to the layout
// also makes the returned view its parent, so items may come in without one.
QWidget *editCentred(QList<QWidget *> items, QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *column = new QVBoxLayout(view);
    column->addStretch(1);
    for (QWidget *item : items)
        column->addWidget(item, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

// No list and an empty list count as different, because updatePartner() sends the first as null
// and the second as []. Order does not count: stored [a, b] equals a selection of b, a, as both
// have size 2 and each stored id is found.
bool sameTools(const ToolSelection &selection, const std::optional<QStringList> &stored)
{
    if (!selection && !stored)
        return true;
    if (!selection || !stored)
        return false;
    const QSet<QString> storedSet(stored->begin(), stored->end());
    if (storedSet.size() != selection->size())
        return false;
    for (const QString &id : storedSet)
        if (!selection->contains(id))
            return false;
    return true;
}

} // namespace

QCoro::Task<std::optional<Partner>> PartnerEditDialog::open(QWidget *context, QString partnerId)
{
    auto *dialog = new PartnerEditDialog(partnerId);
    auto answering = present(context, dialog);
    // A QCoro task starts running when called and carries on when its Task object is dropped, so
    // the fetch proceeds while the line below waits for the dialog's answer.
    auto loading = dialog->load();
    Q_UNUSED(loading);
    co_return co_await answering;
}

PartnerEditDialog::PartnerEditDialog(QString partnerId, QWidget *parent)
    : PartnerFormHost(680, 560, parent)
    , m_partnerId(std::move(partnerId))
{
    setObjectName(QStringLiteral("partner_edit_dialog"));
    setTitle(QStringLiteral("编辑搭档"));

    auto *body = new QWidget;
    auto *stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *ring = new BusyRing(28);
    m_loadingView = editCentred(
        {ring, new StyledLabel(QStringLiteral("正在加载搭档信息…"), [](const AppPalette &p) { return AppTextStyles::caption(p); })},
        body);
    m_loadingView->setObjectName(QStringLiteral("partner_edit_loading"));
    stack->addWidget(m_loadingView);
    // load() hides the failure view, and this button with it, before it first suspends, so one
    // failure cannot start two retries.
    m_retry = new CorvanaButton(QStringLiteral("重试"), [this] {
        auto loading = load();
        Q_UNUSED(loading);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    m_failureView = editCentred(
        {IconButton::mark(Glyph::cloudOff, 40, &AppPalette::textTertiary, nullptr),
         new StyledLabel(QStringLiteral("加载搭档信息失败"),
                         [](const AppPalette &p) { return textStyle(15, QFont::DemiBold, p.textPrimary); }),
         new StyledLabel(QStringLiteral("请检查网络后重试"), [](const AppPalette &p) { return AppTextStyles::caption(p); }),
         m_retry},
        body);
    m_failureView->setObjectName(QStringLiteral("partner_edit_failed"));
    stack->addWidget(m_failureView);

    // The kind is read through a callback because no partner is loaded yet; until then, or when
    // the stored kind is empty, it is "custom".
    m_column = new PartnerFormColumn(this, true, nullptr, [this] {
        const QString kind = m_partner ? m_partner->partner_kind : QString();
        return kind.isEmpty() ? QStringLiteral("custom") : kind;
    }, [this] { redraw(); });
    m_editView = seeThroughScrollArea(m_column, body);
    stack->addWidget(m_editView);
    setBody(body);

    m_dismiss = new CorvanaButton(QStringLiteral("关闭"), [this] { requestClose(); }, CorvanaButtonVariant::secondary);
    m_saveButton = new CorvanaButton(QStringLiteral("保存"), [this] {
        auto saving = save();
        Q_UNUSED(saving);
    });
    m_saveButton->setIcon(glyphIcon(Glyph::check));
    setActions({m_dismiss, m_saveButton});
    // Comes last because redraw() uses the views, the column and both buttons made above.
    redraw();
}

QCoro::Task<> PartnerEditDialog::load()
{
    QPointer<PartnerEditDialog> self(this);
    m_loading = true;
    redraw();
    auto fetching = fetchPartnerDetail(m_partnerId);
    const std::optional<Partner> loaded = co_await fetching;
    // The dialog can be destroyed while the request runs, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    if (loaded) {
        nameField()->setText(loaded->display_name);
        promptField()->setText(loaded->system_prompt);
        m_partner = loaded;
        const QString v = loaded->avatar.value_or(QString());
        PartnerFormColumn::Draft &draft = m_column->draft();
        // Example: "preset_3" leaves customAvatar false and uploadedAvatar empty; "/img/a.png"
        // sets the first and is kept in the second.
        draft.customAvatar = !v.isEmpty() && !v.startsWith(QLatin1String("preset_"));
        // A partner stored without avatar keeps none until one is picked.
        draft.avatar = v;
        draft.uploadedAvatar = draft.customAvatar ? std::optional<QString>(v) : std::nullopt;
        draft.selection = loaded->tool_ids_json;
    }
    // Cleared after the fields are filled, so the form appears with its content. If a first load
    // yields nothing, m_partner is still empty and redraw() shows the failure view.
    m_loading = false;
    redraw();
}

void PartnerEditDialog::redraw()
{
    // Exactly one of the three views shows: loading while m_loading is set, otherwise the form or
    // the failure view depending on m_partner.
    const bool loaded = !m_loading && m_partner.has_value();
    m_loadingView->setVisible(m_loading);
    m_failureView->setVisible(!m_loading && !m_partner);
    m_editView->setVisible(loaded);
    m_column->refresh();
    m_dismiss->setLabel(loaded ? QStringLiteral("取消") : QStringLiteral("关闭"));
    m_dismiss->setEnabled(!m_saving);
    m_saveButton->setVisible(loaded);
    m_saveButton->setEnabled(!m_saving && form()->isValid());
    m_saveButton->setLoading(m_saving);
    setCloseEnabled(!m_saving);
}

QCoro::Task<> PartnerEditDialog::save()
{
    // Also stops a second save while one is pending.
    if (m_loading || !m_partner || m_saving || !form()->isValid())
        co_return;
    QPointer<PartnerEditDialog> self(this);
    // Refers into m_partner, so it must not be used after the await, when the dialog may be gone.
    const Partner &p = *m_partner;
    const QString name = nameField()->text().trimmed();
    const QString prompt = promptField()->text().trimmed();
    const QString avatar = m_column->chosenAvatar();
    const ToolSelection tools = m_column->draft().selection;
    const bool nameChanged = name != p.display_name;
    const bool promptChanged = prompt != p.system_prompt;
    const bool avatarChanged = avatar != p.avatar.value_or(QString());
    const bool toolsChanged = !sameTools(tools, p.tool_ids_json);
    if (!nameChanged && !promptChanged && !avatarChanged && !toolsChanged) {
        requestClose();
        co_return;
    }
    m_saving = true;
    redraw();
    std::optional<Partner> saved;
    std::optional<QString> failure;
    try {
        // Unchanged fields go as nullopt and stay out of the request. The tools are passed even
        // when unchanged, because updatePartner() writes that key each time and nullopt would set
        // it to null.
        auto sending = updatePartner(p.id, avatarChanged ? std::optional<QString>(avatar) : std::nullopt,
                                     nameChanged ? std::optional<QString>(name) : std::nullopt,
                                     promptChanged ? std::optional<QString>(prompt) : std::nullopt, tools);
        saved = co_await sending;
    } catch (const PartnerSaveException &error) {
        failure = error.text();
    } catch (...) {
        Logger::error(QStringLiteral("保存搭档失败"), QStringLiteral("PartnerEditDialog"),
                      describeException(std::current_exception()));
        failure = QStringLiteral("保存失败，请稍后重试");
    }
    if (!self)
        co_return;
    m_saving = false;
    settle(saved, failure);
}

} // namespace corvana

#include "moc_partner_edit_dialog.cpp"
