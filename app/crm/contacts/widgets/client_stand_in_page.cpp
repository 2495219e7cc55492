#include "app/crm/contacts/widgets/client_stand_in_page.h"

#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/crm/clients/custom_fields/custom_field_service.h"
#include "app/crm/clients/forms/client_info_editor_dialog.h"
#include "app/crm/clients/forms/industry_picker_dialog.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/crm/contacts/widgets/contacts_section.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The info editor's industry chooser, in the palette of the page that opens it.
std::function<QCoro::Task<std::optional<QString>>(QWidget *, std::optional<QString>)>
industryChooserIn(const AppPalette &palette)
{
    return [palette = &palette](QWidget *context, std::optional<QString> current) {
        return showIndustryPickerDialog(context, std::move(current), *palette);
    };
}

} // namespace

ClientStandInPage::ClientStandInPage(QString clientId, QString clientName, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_clientId(clientId)
{
    setObjectName(QStringLiteral("clientStandInPage"));
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(24, 16, 24, 16);
    m_state = new ClientContactsState(std::move(clientId), this);
    m_section = new ContactsSection(m_state->sectionActions(), body);
    m_section->setFixedWidth(ContactsSection::columnWidth);
    row->addWidget(m_section);
    row->addStretch();
    m_frame = new PageFrame(std::move(clientName), body, true, std::move(onBack), this);
    m_editInfo = new CorvanaButton(QStringLiteral("编辑客户信息"), [this] {
        auto editing = editClientInfo();
        Q_UNUSED(editing);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, m_frame->header());
    m_frame->header()->layout()->addWidget(m_editInfo);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_frame);
    m_state->attach(m_section);
    auto loading = m_state->reloadClientContacts();
    Q_UNUSED(loading);
}

QCoro::Task<> ClientStandInPage::editClientInfo()
{
    QPointer<ClientStandInPage> self(this);
    const auto repository = clientRepository();
    auto reading = repository->getById(m_clientId);
    const std::optional<Client> client = co_await reading;
    if (!self)
        co_return;
    if (!client) {
        showErrorToast(this, QStringLiteral("客户信息加载失败，请重试"));
        co_return;
    }
    // The local data mode has no custom fields.
    QList<CustomFieldDef> definitions;
    if (!isLocalDataMode()) {
        auto loading = CustomFieldService::loadDefinitions(ApiClient::instance());
        if (auto loaded = co_await loading)
            definitions = std::move(*loaded);
        if (!self)
            co_return;
    }
    ClientInfoEditorInputs inputs{*client, editableClientColumns(definitions), definitions,
                                  industryChooserIn(AppPalette::of(this))};
    auto editing = ClientInfoEditorDialog::show(this, std::move(inputs), AppPalette::of(this));
    co_await editing;
}

} // namespace corvana
