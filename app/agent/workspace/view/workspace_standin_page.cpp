#include "app/agent/workspace/view/workspace_standin_page.h"

#include "app/agent/config/models/agent_model_selector.h"
#include "app/agent/config/partners/agent_settings_flow.h"
#include "app/agent/config/partners/autonomy_widgets.h"
#include "app/agent/config/partners/partner_avatar.h"
#include "app/agent/config/partners/partner_list_model.h"
#include "app/agent/workspace/cards/skill_suggestion_card.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/indicators.h"
#include "app/agent/workspace/view/tool_call_group_view.h"
#include "app/core/feature_flags.h"
#include "app/core/mode_changes.h"
#include "app/core/revision_notifier.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/relative_time.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

StyledLabel *standinText(const QString &text, std::function<TextStyle(const AppPalette &)> style, QWidget *parent)
{
    auto *label = new StyledLabel(text, std::move(style), parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString cardText(const Json &card)
{
    if (!card.is_object())
        return QStringLiteral("暂不支持此卡片类型");
    if (json::stringAt(card, "type") == QStringLiteral("error_boundary"))
        return json::stringAt(card, "message").value_or(QStringLiteral("出错了"));
    return json::stringAt(card, "preview").value_or(QStringLiteral("暂不支持此卡片类型"));
}

void clearStandinLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

} // namespace

// ---- conversation ----

WorkspaceStandinConversation::WorkspaceStandinConversation(WorkspaceSession *session, QWidget *parent)
    : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("workspace_standin_conversation"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_rowsHost = new QWidget;
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(4, 4, 4, 4);
    m_rows->setSpacing(8);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(m_rowsHost);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(220);
    // The card behind shows through: no viewport fill of its own.
    scroll->viewport()->setAutoFillBackground(false);
    m_rowsHost->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    m_status = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    m_status->setObjectName(QStringLiteral("agent_chat_status"));
    column->addWidget(m_status);

    // Two rows of three: six in one row squeeze their labels on a narrow window.
    auto *chipGrid = new QGridLayout;
    chipGrid->setSpacing(6);
    const QStringList chipTexts = quickChips();
    for (int i = 0; i < chipTexts.size(); ++i) {
        const QString chip = chipTexts[i];
        auto *button = new CorvanaButton(
            chip, [this, chip] { send(chip, true); }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, this);
        button->setObjectName(QStringLiteral("agent_chat_chip"));
        m_chips.push_back(button);
        chipGrid->addWidget(button, i / 3, i % 3, Qt::AlignLeft);
    }
    chipGrid->setColumnStretch(3, 1);
    column->addLayout(chipGrid);

    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    FormTextField::Options options;
    options.hint = QStringLiteral("输入消息，例如：今日简报");
    options.compact = true;
    options.onSubmitted = [this](const QString &text) { send(text, false); };
    m_field = new FormTextField(std::move(options), this);
    m_field->setObjectName(QStringLiteral("agent_chat_input"));
    inputRow->addWidget(m_field, 1);
    m_send = new CorvanaButton(QStringLiteral("发送"), [this] { send(m_field->text(), false); },
                               CorvanaButtonVariant::primary, CorvanaButtonSize::medium, this);
    m_send->setObjectName(QStringLiteral("agent_chat_send"));
    inputRow->addWidget(m_send);
    m_stop = new CorvanaButton(QStringLiteral("停止"), [this] { m_session->stopCurrentRun(); },
                               CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, this);
    m_stop->setObjectName(QStringLiteral("agent_chat_stop"));
    inputRow->addWidget(m_stop);
    column->addLayout(inputRow);

    m_session->setComposer(this);
    connect(m_session->model(), &AgentWorkspaceModel::changed, this, &WorkspaceStandinConversation::rebuild);
    connect(m_session->model(), &AgentWorkspaceModel::scrollToEndRequested, scroll, [scroll] {
        QTimer::singleShot(0, scroll, [scroll] { scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum()); });
    });
    rebuild();
}

QStringList WorkspaceStandinConversation::quickChips()
{
    return {QStringLiteral("今日简报"), QStringLiteral("待确认有几条"), QStringLiteral("查待跟进"),
            QStringLiteral("销售漏斗"), QStringLiteral("客户列表"),     QStringLiteral("今日行动")};
}

void WorkspaceStandinConversation::send(const QString &text, bool quickCommand)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    auto sending = m_session->sendTurn(trimmed, {}, false, quickCommand);
}

QStringList WorkspaceStandinConversation::rowTexts() const
{
    QStringList texts;
    for (const QLabel *label : m_rowsHost->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

void WorkspaceStandinConversation::rebuild()
{
    clearStandinLayout(m_rows);
    const AgentWorkspaceModel &model = *m_session->model();
    for (const ChatMessage &m : model.messages()) {
        auto *row = new QWidget;
        auto *line = new QVBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        switch (m.type) {
        case ChatMessageType::userText: {
            auto *text = standinText(m.text.value_or(QString()),
                                     [](const AppPalette &p) { return textStyle(14, QFont::DemiBold, p.accent); }, row);
            line->addWidget(text, 0, Qt::AlignRight);
            if (m.status == MessageStatus::error) {
                auto *failed = new StyledLabel(QStringLiteral("发送失败"),
                                               [](const AppPalette &p) { return textStyle(12, QFont::Normal, p.danger); },
                                               row);
                failed->setObjectName(QStringLiteral("agent_chat_send_failed"));
                line->addWidget(failed, 0, Qt::AlignRight);
            }
            break;
        }
        case ChatMessageType::agentThinking: {
            const bool open = m.thinking && !m.thinking->done();
            const QString text = m.thinking ? m.thinking->text() : QString();
            if (!open && text.isEmpty()) {
                delete row;
                continue;
            }
            auto *head = new QHBoxLayout;
            if (open)
                head->addWidget(new TypingDots(5.0, 380, {}, row));
            head->addWidget(standinText(text.isEmpty() ? QStringLiteral("思考中") : text,
                                        [](const AppPalette &p) { return AppTextStyles::caption(p); }, row),
                            1);
            line->addLayout(head);
            break;
        }
        case ChatMessageType::agentToolCall:
            line->addWidget(new ToolCallGroupView(m.toolCalls, row));
            break;
        case ChatMessageType::card: {
            if (m.card && json::stringAt(*m.card, "type") == QStringLiteral("skill_suggestion")) {
                line->addWidget(new SkillSuggestionCard(*m.card, [](const QString &target) {
                    if (target == u"skills" && DesktopShellBridge::instance().openSkills)
                        DesktopShellBridge::instance().openSkills();
                }, row));
                break;
            }
            auto *card = standinText(m.card ? cardText(*m.card) : QString(),
                                     [](const AppPalette &p) { return AppTextStyles::body(p); }, row);
            line->addWidget(new CorvanaCard(card, CorvanaCardVariant::defaultCard, {}, false, row));
            break;
        }
        default:
            if (m.text && !m.text->isEmpty())
                line->addWidget(standinText(*m.text, [](const AppPalette &p) { return AppTextStyles::body(p); }, row));
            break;
        }
        m_rows->addWidget(row);
    }
    m_rows->addStretch(1);
    m_status->setText(model.statusText().value_or(QString()));
    m_status->setHidden(m_status->text().isEmpty());
    const bool running = model.running();
    m_send->setOnPressed(running ? std::function<void()>() : [this] { send(m_field->text(), false); });
    for (CorvanaButton *chip : m_chips) {
        const QString text = chip->label();
        chip->setOnPressed(running ? std::function<void()>() : [this, text] { send(text, true); });
    }
    m_stop->setVisible(running);
}

QString WorkspaceStandinConversation::currentText() const
{
    return m_field->text();
}

void WorkspaceStandinConversation::clearInput()
{
    m_field->setText(QString());
}

void WorkspaceStandinConversation::setText(const QString &text)
{
    m_field->setText(text);
}

void WorkspaceStandinConversation::setTextAndFocus(const QString &text)
{
    m_field->setText(text);
    if (QWidget *editor = m_field->editor())
        editor->setFocus();
}

void WorkspaceStandinConversation::clearIfUnchanged(const QString &text)
{
    if (m_field->text() == text)
        m_field->setText(QString());
}

void WorkspaceStandinConversation::restoreLastSent(const QString &text)
{
    // Never over what was typed since, never an empty text.
    if (!text.isEmpty() && m_field->text().trimmed().isEmpty())
        m_field->setText(text);
}

void WorkspaceStandinConversation::restoreLastAttachments(const QList<ChatAttachment> &attachments)
{
    Q_UNUSED(attachments) // the stand-in composer takes no attachments
}

// ---- page ----

WorkspaceStandinPage::WorkspaceStandinPage(std::unique_ptr<WorkspaceSession> session, QWidget *parent)
    : SectionPage(parent), m_session(std::move(session))
{
    if (!m_session)
        m_session = std::make_unique<WorkspaceSession>(this);
    setObjectName(QStringLiteral("agent_standin_page"));
    AgentWorkspaceModel *model = m_session->model();
    AgentSettingsFlow *flow = model->settingsFlow();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new StyledLabel(QStringLiteral("AI 助理"),
                                        [](const AppPalette &p) { return AppTextStyles::title(p); }, this));
    titleRow->addSpacing(16);
    m_chips = new WorkspaceHeaderChips(
        {}, [flow](AgentPermissionMode mode) { auto changing = flow->changePermission(mode); }, {}, this);
    titleRow->addWidget(m_chips, 1);
    column->addLayout(titleRow);

    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    m_permission = new PermissionModeSelector(
        {}, [flow](AgentPermissionMode mode) { auto changing = flow->changePermission(mode); }, this);
    toolbar->addWidget(m_permission);
    m_model = new AgentModelSelector(true, this);
    toolbar->addWidget(m_model);
    toolbar->addStretch(1);
    column->addLayout(toolbar);

    auto *body = new QHBoxLayout;
    body->setSpacing(16);
    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(new StyledLabel(QStringLiteral("搭档"),
                                          [](const AppPalette &p) { return AppTextStyles::captionStrong(p); }, this));
    m_statusLabel = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    m_statusLabel->setObjectName(QStringLiteral("agent_partner_status"));
    m_statusLabel->setWordWrap(true);
    listColumn->addWidget(m_statusLabel);
    WorkspaceSession *s = m_session.get();
    m_retry = new CorvanaButton(QStringLiteral("重试"), [s] { auto booting = s->bootstrapWorkspace(); },
                                CorvanaButtonVariant::secondary, CorvanaButtonSize::small, this);
    m_retry->setObjectName(QStringLiteral("agent_partner_retry"));
    listColumn->addWidget(m_retry, 0, Qt::AlignLeft);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(m_list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(260);
    listColumn->addWidget(scroll, 1);
    body->addLayout(listColumn, 0);

    auto *centre = new QVBoxLayout;
    m_conversation = new WorkspaceStandinConversation(s, this);
    centre->addWidget(new CorvanaCard(m_conversation, CorvanaCardVariant::defaultCard, {}, false, this), 1);
    body->addLayout(centre, 1);

    m_panel = new AgentBehaviourPanel({}, [flow](AgentSettings next) { auto saving = flow->saveFromPanel(next); },
                                      false, true);
    auto *panelColumn = new QVBoxLayout;
    auto *panelCard = new CorvanaCard(m_panel, CorvanaCardVariant::defaultCard, {}, false, this);
    panelCard->setFixedWidth(300);
    panelColumn->addWidget(panelCard);
    panelColumn->addStretch(1);
    body->addLayout(panelColumn, 0);
    column->addLayout(body, 1);

    connect(model, &AgentWorkspaceModel::changed, this, &WorkspaceStandinPage::rebuildList);
    connect(flow, &AgentSettingsFlow::changed, this, &WorkspaceStandinPage::showSettings);
    showSettings();
    rebuildList();
    // The space's partners: asked for once its tenant is in the session.
    whenSpaceApplied(this, [this] {
        m_started = true;
        auto booting = m_session->bootstrapWorkspace();
    });
}

WorkspaceStandinPage::~WorkspaceStandinPage()
{
    // Views go before the session they read.
    m_session->model()->disconnect();
    m_session->close();
}

void WorkspaceStandinPage::refreshOnShow()
{
    if (m_started && !m_session->model()->loading())
        auto refreshing = m_session->refreshPartnerList();
}

void WorkspaceStandinPage::rebuildList()
{
    clearStandinLayout(m_rows);
    const AgentWorkspaceModel &model = *m_session->model();
    const auto &partners = model.partners();
    if (model.loading() && partners.empty())
        m_statusLabel->setText(QStringLiteral("加载中…"));
    else if (model.loadError())
        m_statusLabel->setText(*model.loadError());
    else if (partners.empty())
        m_statusLabel->setText(QStringLiteral("暂无搭档"));
    else
        m_statusLabel->clear();
    m_statusLabel->setHidden(m_statusLabel->text().isEmpty());
    m_retry->setVisible(model.loadError().has_value());

    const QString selected = model.selectedPartnerId().value_or(QString());
    std::vector<const Partner *> ordered;
    for (const Partner &p : partners)
        if (p.is_pinned && !p.is_archived)
            ordered.push_back(&p);
    for (const Partner &p : partners)
        if (!p.is_pinned && !p.is_archived)
            ordered.push_back(&p);
    WorkspaceSession *s = m_session.get();
    for (const Partner *p : ordered) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(8);
        line->addWidget(new PartnerAvatar(*p, 28, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *nameRow = new QHBoxLayout;
        const int weight = p->id == selected ? QFont::DemiBold : QFont::Normal;
        nameRow->addWidget(new StyledLabel(
            p->display_name, [weight](const AppPalette &palette) { return textStyle(14, weight, palette.textPrimary); },
            row));
        if (p->isEnhanced())
            nameRow->addWidget(new StatusBadge(QStringLiteral("增强"), CorvanaBadgeType::info, CorvanaBadgeVariant::subtle, row));
        nameRow->addStretch(1);
        texts->addLayout(nameRow);
        if (p->last_message_at)
            texts->addWidget(new StyledLabel(formatRelativeTime(*p->last_message_at),
                                             [](const AppPalette &palette) { return AppTextStyles::caption(palette); }, row));
        line->addLayout(texts, 1);
        const QString id = p->id;
        auto *pin = new IconButton(Glyph::star, 16, p->is_pinned ? &AppPalette::accent : &AppPalette::textTertiary, row);
        pin->setToolTip(p->is_pinned ? QStringLiteral("取消固定") : QStringLiteral("固定"));
        PartnerListModel *list = model.partnerList();
        pin->setOnTap([list, id] { list->togglePin(id); });
        line->addWidget(pin);
        auto *card = new CorvanaCard(row, CorvanaCardVariant::interactive,
                                     [s, id] { auto switching = s->switchPartner(id); }, p->id == selected);
        card->setObjectName(QStringLiteral("agent_partner_row_") + id);
        m_rows->addWidget(card);
    }
    m_rows->addStretch(1);

    WorkspaceHeaderChips::State chips;
    const AgentSettingsFlow *flow = model.settingsFlow();
    if (model.agentBrief() && model.agentBrief()->is_object())
        if (const auto count = json::intAt(*model.agentBrief(), "pending_count"))
            chips.pendingCount = static_cast<int>(*count);
    chips.settings = flow->settings();
    chips.saving = flow->settingsSaving();
    chips.trustAllowed = flow->trustAutoAllowed();
    m_chips->setState(chips);
}

void WorkspaceStandinPage::showSettings()
{
    const AgentSettingsFlow *flow = m_session->model()->settingsFlow();
    const AgentSettings &settings = flow->settings();
    m_panel->setState(settings, flow->settingsSaving(), flow->trustAutoAllowed());
    PermissionModeSelector::State sel;
    sel.level = settings.auto_mode;
    sel.enabled = !flow->settingsSaving();
    sel.trustAllowed = flow->trustAutoAllowed();
    sel.localMode = isLocalDataMode();
    m_permission->setState(sel);
    rebuildList();
}

} // namespace corvana

#include "moc_workspace_standin_page.cpp"
