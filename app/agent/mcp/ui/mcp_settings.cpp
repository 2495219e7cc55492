#include "app/agent/mcp/ui/mcp_settings.h"

#include "app/account/data_mode.h"
#include "app/account/enterprise_console.h"
#include "app/agent/llm/web/web_search_tool.h"
#include "app/agent/mcp/mcp_connector_api.h"
#include "app/agent/mcp/mcp_connector_store.h"
#include "app/agent/mcp/mcp_oauth.h"
#include "app/agent/mcp/mcp_stdio_launch.h"
#include "app/agent/mcp/mcp_tool_registry.h"
#include "app/agent/mcp/ui/mcp_visibility_refresher.h"
#include "app/agent/mcp/ui/mcp_widgets.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/shell_api/navigator.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kMcpPageTag = QStringLiteral("McpSettings");

// A local connector's row with what the last listing of its tools found:
// the count as "tool_count", a failure as "health_error".
Json mcpLocalRowWithHealth(const McpConnectorConfig &config, const std::optional<McpLocalHealth> &health)
{
    Json row = McpConnectorRow::fromConfig(config);
    if (health && health->toolCount)
        row["tool_count"] = *health->toolCount;
    else if (health)
        row["health_error"] = json::toStd(health->failure);
    return row;
}

// The page body: every paint tells the refresher the page is in view.
class McpPaintedBody : public QWidget
{
public:
    explicit McpPaintedBody(std::function<void()> onPaint)
        : m_onPaint(std::move(onPaint))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_onPaint)
            m_onPaint();
    }

private:
    std::function<void()> m_onPaint;
};

// The rounded banner of a team or enterprise space.
class McpEnterpriseNote : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::of(this);
        painter.setPen(QPen(withAlpha(palette.info, 0.35), 1));
        painter.setBrush(withAlpha(palette.info, 0.08));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    bool event(QEvent *event) override
    {
        if (isThemeEvent(event))
            update();
        return QWidget::event(event);
    }
};

StyledLabel *mcpSectionTitle(const QString &text)
{
    return new StyledLabel(text, [](const AppPalette &p) { return textStyle(15, 600, p.textPrimary); });
}

StyledLabel *mcpCentredNote(const QString &text)
{
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return textStyle(13, 400, p.textSecondary); });
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QString mcpRowText(const Json &row, const char *key)
{
    return json::stringAt(row, key).value_or(QString());
}

} // namespace

McpSettings::McpSettings(bool embedded, QWidget *parent)
    : SectionPage(parent)
    , m_embedded(embedded)
{
    setObjectName(QStringLiteral("mcpSettings"));
    m_search = new TextController({}, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, embedded ? 20 : 12, 24, 0);
    column->setSpacing(12);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(10);
    headerRow->addWidget(IconButton::mark(Glyph::hub, 20, &AppPalette::accent, header));
    headerRow->addWidget(
        new StyledLabel(QStringLiteral("MCP 插件"), [](const AppPalette &p) { return textStyle(18, 700, p.textPrimary); }));
    m_pill = new McpStatusPillView;
    m_pill->setObjectName(QStringLiteral("mcpStatusPill"));
    headerRow->addWidget(m_pill);
    headerRow->addStretch(1);
    m_searchInput = new SearchInput(m_search, QStringLiteral("搜索插件..."), 34);
    m_searchInput->setMaximumWidth(220);
    m_searchInput->setMinimumWidth(160);
    headerRow->addWidget(m_searchInput);
    m_manualInstall = new CorvanaButton(QStringLiteral("手动安装"), {}, CorvanaButtonVariant::primary,
                                        CorvanaButtonSize::small);
    m_manualInstall->setIcon(glyphIcon(Glyph::add));
    m_manualInstall->setObjectName(QStringLiteral("mcpManualInstall"));
    m_manualInstall->hide();
    headerRow->addWidget(m_manualInstall);
    column->addWidget(header);
    setHeaderWidget(header);

    auto *tabsRow = new QHBoxLayout;
    tabsRow->setSpacing(10);
    m_tabs = new SegmentedTabs({QStringLiteral("已安装 (0)"), QStringLiteral("发现更多")}, 0,
                               [this](int index) { selectTab(index); });
    m_tabs->setObjectName(QStringLiteral("mcpTabs"));
    tabsRow->addWidget(m_tabs);
    // A reload keeps the rows on screen; this ring says one runs.
    m_reloadRing = new BusyRing(16);
    m_reloadRing->setObjectName(QStringLiteral("mcpReloadRing"));
    m_reloadRing->hide();
    tabsRow->addWidget(m_reloadRing);
    tabsRow->addStretch(1);
    column->addLayout(tabsRow);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body = new McpPaintedBody([this] {
        if (m_refresher)
            m_refresher->markPainted();
    });
    m_body->setObjectName(QStringLiteral("mcpBody"));
    m_bodyLayout = new QVBoxLayout(m_body);
    // A gap before the vertical scroll bar.
    m_bodyLayout->setContentsMargins(0, 0, 10, 24);
    m_bodyLayout->setSpacing(8);
    // The body grows with its cards as each one is shown, not only once the
    // scroll area reads its next layout request: a paint in between found
    // every card squeezed into the old height and painted all of them.
    m_bodyLayout->setSizeConstraint(QLayout::SetMinimumSize);
    m_scroll->setWidget(m_body);
    column->addWidget(m_scroll, 1);

    QPointer<McpSettings> self(this);
    m_refresher = new McpVisibilityRefresher(this, [self] {
        if (self)
            self->silentRefresh();
    });
    connect(m_search, &TextController::textChanged, this, [this] { applySearch(); });
    m_actions = ownConnectorActions();
    scheduleRebuild();
}

void McpSettings::showEvent(QShowEvent *event)
{
    SectionPage::showEvent(event);
    // The page starts with its first show: the main window builds every
    // section before it restores the session, and a load then would read
    // a signed-out program (local mode) in any space.
    if (!m_started) {
        m_started = true;
        connect(&mcpOAuthChanges(), &McpOAuthChanges::changed, this, [this](McpOAuthChange) { silentRefresh(); });
        startLoad(false);
    }
}

McpSettings::~McpSettings() = default;

void McpSettings::setConnectorActions(McpConnectorActions actions)
{
    m_actions = std::move(actions);
    scheduleRebuild();
}

void McpSettings::reload(bool)
{
    startLoad(false);
}

void McpSettings::startLoad(bool silent)
{
    auto loading = load(silent);
    Q_UNUSED(loading);
}

QCoro::Task<> McpSettings::load(bool silent)
{
    QPointer<McpSettings> self(this);
    if (!silent) {
        refreshIfMounted([this] {
            m_loading = true;
            m_error.reset();
        });
    } else {
        if (m_loading || m_silentInFlight) {
            m_silentQueued = true;
            co_return;
        }
        m_silentInFlight = true;
    }
    co_await loadRows(silent);
    if (!self)
        co_return;
    if (silent)
        self->m_silentInFlight = false;
    if (self->m_silentQueued && !self->m_silentInFlight) {
        self->m_silentQueued = false;
        self->startLoad(true);
    }
}

QCoro::Task<> McpSettings::loadRows(bool silent)
{
    QPointer<McpSettings> self(this);
    // An answer overtaken by a newer load is dropped: a silent load started
    // before an install must not bring the old list back.
    const quint64 generation = ++m_generation;
    try {
        const bool local = shouldUseLocalAgent();
        const quint64 keyRevision = m_keyRevision;
        auto reading = WebSearchKey::read();
        const std::optional<QString> key = co_await reading;
        if (!self)
            co_return;
        QList<Json> rows;
        QList<McpConnectorConfig> localConfigs;
        if (!local) {
            auto listing = listMcpConnectors();
            const std::optional<QList<Json>> listed = co_await listing;
            if (!self || generation != self->m_generation)
                co_return;
            if (!listed) {
                if (silent) {
                    Logger::warning(QStringLiteral("静默刷新 MCP 列表失败，保留旧数据"), kMcpPageTag);
                } else {
                    self->m_loading = false;
                    self->m_error = QStringLiteral("加载失败，请重试");
                    self->scheduleRebuild();
                }
                co_return;
            }
            rows = *listed;
        } else {
            auto loadingStore = McpConnectorStore::instance().load();
            const QList<McpConnectorConfig> configs = co_await loadingStore;
            if (!self || generation != self->m_generation)
                co_return;
            localConfigs = configs;
            for (const McpConnectorConfig &config : configs)
                rows.append(mcpLocalRowWithHealth(config, McpToolRegistry::instance().health(config)));
        }
        self->m_localMode = local;
        if (keyRevision == self->m_keyRevision)
            self->m_webSearchKey = key;
        self->m_rows = rows;
        self->m_loading = false;
        self->m_loadedOnce = true;
        self->m_error.reset();
        if (!local)
            self->m_lookups.clear();
        self->scheduleRebuild();
        if (local) {
            QHash<QString, McpCommandLookup> lookups = self->m_lookups;
            auto checking = checkStdioCommands([self] { return bool(self); }, rows, &lookups);
            co_await checking;
            if (!self || generation != self->m_generation)
                co_return;
            self->m_lookups = lookups;
            self->scheduleRebuild();
            // A broken server shows before a turn needs it. The test runner
            // reaches no server on its own, as it probes no command.
            localConfigs.removeIf([&lookups](const McpConnectorConfig &config) {
                return lookups.value(config.id, McpCommandLookup::found) == McpCommandLookup::notFound;
            });
            if (!qEnvironmentVariableIsSet("CORVANA_TEST_MODE")) {
                auto checking = McpToolRegistry::instance().checkHealth(localConfigs);
                Q_UNUSED(checking); // not the page's: the outcome is kept and announced for any page
            }
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        Logger::error(QStringLiteral("加载 MCP 失败"), kMcpPageTag, describeException(error));
        if (!self || silent || generation != self->m_generation)
            co_return;
        self->m_loading = false;
        self->m_error = QStringLiteral("加载失败，请重试");
        self->scheduleRebuild();
    }
}

void McpSettings::silentRefresh()
{
    startLoad(true);
}

void McpSettings::refreshIfMounted(const std::function<void()> &update)
{
    if (update)
        update();
    scheduleRebuild();
}

void McpSettings::selectTab(int index)
{
    refreshIfMounted([this, index] { m_tab = index; });
}

void McpSettings::selectCategory(const QString &category)
{
    refreshIfMounted([this, category] { m_category = category; });
}

bool McpSettings::canManage() const
{
    return m_localMode || isOwnerOrAdmin();
}

QList<Json> McpSettings::visibleConnectors() const
{
    return mcpVisibleConnectors(m_rows, m_search->text());
}

McpStatusPillState McpSettings::statusPill() const
{
    return mcpStatusPill(m_localMode, m_loading, m_error.has_value(), m_rows);
}

QList<McpMarketPreset> McpSettings::filteredPresets() const
{
    return filterMcpPresets(m_category, m_search->text());
}

bool McpSettings::isPresetInstalled(const McpMarketPreset &preset) const
{
    return isMcpPresetInstalled(m_rows, preset);
}

QList<McpConnectorCard *> McpSettings::connectorCards() const
{
    QList<McpConnectorCard *> cards;
    for (const auto &card : m_cards)
        if (card)
            cards.append(card);
    return cards;
}

void McpSettings::scheduleRebuild()
{
    // Rebuilt from the event loop: the control that asked is still inside its own click.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, &McpSettings::rebuild, Qt::QueuedConnection);
}

void McpSettings::rebuildNow()
{
    rebuild();
}

void McpSettings::applySearch()
{
    if (m_tab != 0 || m_cards.isEmpty() || m_rebuildQueued) {
        scheduleRebuild();
        return;
    }
    // A keystroke only shows and hides the cards already built.
    const QString query = m_search->text();
    bool any = false;
    for (qsizetype i = 0; i < m_cards.size() && i < m_rows.size(); ++i) {
        const bool match = mcpConnectorMatches(m_rows[i], query);
        any = any || match;
        if (m_cards[i])
            m_cards[i]->setHidden(!match);
    }
    if (m_emptyInstalled)
        m_emptyInstalled->setHidden(any);
}

void McpSettings::rebuild()
{
    m_rebuildQueued = false;
    m_body->setUpdatesEnabled(false);
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_cards.clear();

    m_pill->setState(statusPill());
    m_tabs->setLabels({QStringLiteral("已安装 (") + QString::number(m_rows.size()) + QStringLiteral(")"),
                       QStringLiteral("发现更多")});
    m_tabs->setSelectedIndex(m_tab);
    const bool offerManual = canManage() && m_actions.manualInstall;
    m_manualInstall->setOnPressed(offerManual ? m_actions.manualInstall : std::function<void()>());
    m_manualInstall->setVisible(offerManual);
    m_reloadRing->setVisible(m_loading && m_loadedOnce);

    if (m_loading && !m_loadedOnce) {
        auto *ring = new BusyRing(28);
        ring->setObjectName(QStringLiteral("mcpLoading"));
        m_bodyLayout->addStretch(1);
        m_bodyLayout->addWidget(ring, 0, Qt::AlignHCenter);
        m_bodyLayout->addStretch(2);
    } else if (m_error) {
        auto *error = new QWidget;
        error->setObjectName(QStringLiteral("mcpError"));
        auto *errorColumn = new QVBoxLayout(error);
        errorColumn->setSpacing(10);
        errorColumn->addWidget(IconButton::mark(Glyph::cloudOff, 36, &AppPalette::textTertiary, error), 0,
                               Qt::AlignHCenter);
        errorColumn->addWidget(mcpCentredNote(*m_error));
        auto *retry = new CorvanaButton(QStringLiteral("重试"), [this] { startLoad(false); },
                                        CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
        retry->setObjectName(QStringLiteral("mcpRetry"));
        errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
        m_bodyLayout->addStretch(1);
        m_bodyLayout->addWidget(error);
        m_bodyLayout->addStretch(2);
    } else if (m_tab == 0) {
        buildInstalledTab(m_bodyLayout);
    } else {
        buildDiscoverTab(m_bodyLayout);
    }
    m_body->setUpdatesEnabled(true);
}

void McpSettings::buildInstalledTab(QVBoxLayout *layout)
{
    const bool manage = canManage();
    const QString query = m_search->text();
    bool any = false;
    for (const Json &row : std::as_const(m_rows)) {
        McpCardModel model = McpCardModel::fromRow(row, m_lookups);
        const QString authType = mcpRowText(row, "auth_type");
        McpCardActions actions;
        if (manage && m_actions.toggleConnector) {
            actions.onToggle = [this, row](bool on) { m_actions.toggleConnector(row, on); };
        }
        if (manage && m_actions.editConnector && !json::boolAt(row, "is_preset").value_or(false)
            && authType != u"oauth") {
            actions.onEdit = [this, row] { m_actions.editConnector(row); };
        }
        if (m_actions.showConnectorDetails)
            actions.onTap = [this, row] { m_actions.showConnectorDetails(row); };
        if (manage && m_actions.startOAuth)
            actions.onAuthorise = [this, row] { m_actions.startOAuth(row); };
        if (manage && m_actions.configureApiKey && authType == u"api_key")
            actions.onConfigureKey = [this, row] { m_actions.configureApiKey(row); };
        auto *card = new McpConnectorCard(std::move(model), std::move(actions));
        const bool match = mcpConnectorMatches(row, query);
        any = any || match;
        card->setHidden(!match);
        m_cards.append(card);
        layout->addWidget(card);
    }
    auto *empty = mcpCentredNote(QStringLiteral("暂无已安装插件，去市场看看或手动安装"));
    empty->setObjectName(QStringLiteral("mcpInstalledEmpty"));
    empty->setHidden(any);
    m_emptyInstalled = empty;
    layout->addWidget(empty);

    layout->addSpacing(12);
    layout->addWidget(mcpSectionTitle(QStringLiteral("内置能力（非 MCP 插件）")));
    McpCardActions search;
    search.showSwitch = false;
    QPointer<McpSettings> self(this);
    auto configure = [self] {
        if (!self)
            return;
        auto configuring = self->configureWebSearchKey();
        Q_UNUSED(configuring);
    };
    search.onTap = configure;
    search.onConfigureKey = configure;
    auto *searchCard = new McpConnectorCard(webSearchCardModel(m_webSearchKey), std::move(search));
    m_webSearchCard = searchCard;
    layout->addWidget(searchCard);

    // Signed out there is no space at all, so no space's note either.
    if (ApiClient::instance().isLoggedIn() && isEnterpriseSpace()) {
        auto *note = new McpEnterpriseNote;
        note->setObjectName(QStringLiteral("mcpEnterpriseNote"));
        auto *noteRow = new QHBoxLayout(note);
        noteRow->setContentsMargins(14, 10, 10, 10);
        noteRow->setSpacing(10);
        noteRow->addWidget(IconButton::mark(Glyph::company, 16, &AppPalette::info, note));
        const bool readOnly = !m_localMode && !isOwnerOrAdmin();
        auto *text = new StyledLabel(readOnly ? QStringLiteral("企业成员只读：组织级 MCP 请在企业后台由管理员配置")
                                              : QStringLiteral("当前为企业空间：也可在企业后台做组织级治理"),
                                     [](const AppPalette &p) { return textStyle(13, 400, p.textPrimary); });
        text->setWordWrap(true);
        noteRow->addWidget(text, 1);
        auto *open = new CorvanaButton(QStringLiteral("打开企业后台"), [self] {
            if (!self)
                return;
            auto opening = openEnterpriseConsole(self, QStringLiteral("/enterprise/mcp-connectors"));
            Q_UNUSED(opening);
        }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
        open->setObjectName(QStringLiteral("mcpOpenConsole"));
        noteRow->addWidget(open);
        layout->addSpacing(8);
        layout->addWidget(note);
    }
    layout->addSpacing(12);
    layout->addWidget(mcpCentredNote(QStringLiteral(
        "MCP (Model Context Protocol) 插件为 AI 助手扩展外部工具能力，支持联网搜索、浏览器自动化、文件系统等")));
    layout->addStretch(1);
}

void McpSettings::buildDiscoverTab(QVBoxLayout *layout)
{
    layout->addWidget(mcpSectionTitle(QStringLiteral("发现更多")));
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("mcpCategories"));
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    for (const QString &category : mcpMarketCategories()) {
        auto *chip = new ToggleChip(category, category == m_category, [this, category] { selectCategory(category); });
        chip->setObjectName(QStringLiteral("mcpCategory_") + category);
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    layout->addWidget(chips);

    const QList<McpMarketPreset> presets = filteredPresets();
    if (presets.isEmpty()) {
        auto *empty = mcpCentredNote(QStringLiteral("该分类下暂无插件"));
        empty->setObjectName(QStringLiteral("mcpMarketEmpty"));
        layout->addSpacing(24);
        layout->addWidget(empty);
        layout->addStretch(1);
        return;
    }
    QPointer<McpSettings> self(this);
    QList<QWidget *> cards;
    for (const McpMarketPreset &preset : presets) {
        const bool localOnly = !m_localMode && preset.transport == McpTransport::stdio;
        auto install = [self, preset] {
            if (self)
                self->runInstall(preset);
        };
        auto details = [self, preset] {
            if (!self)
                return;
            auto showing = self->showPresetDetails(preset);
            Q_UNUSED(showing);
        };
        cards.append(new McpPresetCard(preset, isPresetInstalled(preset), install, m_installing, details, localOnly));
    }
    auto *grid = new McpPresetGrid(cards);
    grid->setObjectName(QStringLiteral("mcpPresetGrid"));
    m_grid = grid;
    layout->addWidget(grid);
    layout->addStretch(1);
}

void McpSettings::runInstall(const McpMarketPreset &preset)
{
    auto installing = installPreset(preset);
    Q_UNUSED(installing);
}

QCoro::Task<> McpSettings::showPresetDetails(McpMarketPreset preset)
{
    QPointer<McpSettings> self(this);
    const bool installed = isPresetInstalled(preset);
    const bool localOnly = !m_localMode && preset.transport == McpTransport::stdio;
    auto showing = showMcpPresetDetails(this, preset, installed, localOnly);
    const bool install = co_await showing;
    if (!self || !install)
        co_return;
    co_await self->installPreset(preset);
}

QCoro::Task<bool> McpSettings::confirmRuntime(McpMarketPreset preset)
{
    auto confirming = confirmMcpRuntime(this, std::move(preset));
    const bool confirmed = co_await confirming;
    co_return confirmed;
}

QCoro::Task<std::optional<McpInstallKey>> McpSettings::askInstallKey(McpMarketPreset preset)
{
    const QString commandLine = preset.command ? mcpPresetCommandLine(preset) : QString();
    auto asking = askMcpInstallKey(this, preset.name, preset.keyHint, mcpRuntimeNotice(preset), commandLine);
    const std::optional<McpInstallKey> answer = co_await asking;
    co_return answer;
}

QCoro::Task<> McpSettings::installPreset(McpMarketPreset preset)
{
    QPointer<McpSettings> self(this);
    if (m_installing)
        co_return;
    if (!m_localMode && !isOwnerOrAdmin()) {
        mcpToast(this, QStringLiteral("企业成员仅可查看，请联系管理员"), CorvanaToastType::warning);
        co_return;
    }
    if (const auto refusal = mcpStdioInstallRefusal(preset, m_localMode)) {
        mcpToast(this, *refusal, CorvanaToastType::warning);
        co_return;
    }
    if (!preset.needsKey && mcpRuntimeNotice(preset)) {
        auto confirming = confirmRuntime(preset);
        const bool confirmed = co_await confirming;
        if (!self || !confirmed)
            co_return;
    }
    QString key;
    if (preset.needsKey) {
        auto asking = askInstallKey(preset);
        const std::optional<McpInstallKey> answer = co_await asking;
        if (!self || !answer)
            co_return;
        key = answer->key;
    }
    // Another install may have started while a dialog was open.
    if (self->m_installing)
        co_return;
    const bool local = self->m_localMode;
    self->refreshIfMounted([raw = self.data()] { raw->m_installing = true; });

    bool installed = false;
    QString failure = QStringLiteral("安装失败，请稍后重试");
    try {
        if (!local) {
            Json body = McpMarketPreset::toCreateBody(preset);
            if (preset.needsKey)
                body["auth_config"] = McpMarketPreset::authConfigWithKey(preset, key);
            std::optional<Json> authConfig;
            if (body.contains("auth_config"))
                authConfig = body["auth_config"];
            auto creating = createMcpConnector(preset.authType, preset.name, mcpTransportName(preset.transport),
                                               preset.url, authConfig);
            const McpWriteResult result = co_await creating;
            installed = result.value.has_value();
            if (!installed)
                failure = QStringLiteral("安装失败：") + mcpWriteFailureText(result);
        } else {
            McpConnectorConfig config = McpMarketPreset::toLocalConfig(preset);
            if (preset.needsKey)
                config.authConfig = McpMarketPreset::authConfigWithKey(preset, key);
            auto writing = McpConnectorStore::instance().upsert(config);
            const bool written = co_await writing;
            // A failed write stored nothing: the running sessions stay as they are.
            if (written)
                McpToolRegistry::instance().resetMcpSessions();
            installed = written;
        }
    } catch (...) {
        Logger::error(QStringLiteral("安装 MCP 插件失败"), kMcpPageTag, describeException(std::current_exception()));
        installed = false;
    }
    if (!self)
        co_return;
    self->refreshIfMounted([raw = self.data()] { raw->m_installing = false; });
    if (!installed) {
        mcpToast(self, failure, CorvanaToastType::error);
        co_return;
    }
    const bool keyToFill = key.isEmpty() && preset.needsKey;
    mcpToast(self, keyToFill ? QStringLiteral("已安装，请在已安装列表补全 API Key") : QStringLiteral("已安装"),
             CorvanaToastType::success);
    co_await self->load(false);
}

QCoro::Task<> McpSettings::configureWebSearchKey()
{
    QPointer<McpSettings> self(this);
    const bool stored = m_webSearchKey && !m_webSearchKey->isEmpty();
    auto asking = askWebSearchKey(this, stored);
    const std::optional<QString> typed = co_await asking;
    if (!self || !typed)
        co_return;
    // The mask saved as it was keeps the stored key: nothing to write.
    if (stored && *typed == kMcpSecretMask)
        co_return;
    const QString key = typed->trimmed();
    bool written = true;
    try {
        co_await WebSearchKey::write(key);
    } catch (...) {
        written = false;
        Logger::error(QStringLiteral("保存联网搜索 Key 失败"), kMcpPageTag, describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    if (!written) {
        mcpToast(self, QStringLiteral("保存失败，请重试"), CorvanaToastType::error);
        co_return;
    }
    ++self->m_keyRevision;
    self->m_webSearchKey = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    self->refreshIfMounted([raw = self.data(), key] {
        raw->m_webSearchKey = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    });
    mcpToast(self, QStringLiteral("已保存，对话即刻生效"), CorvanaToastType::success);
}

void openMcpSettings()
{
    auto pushing = AppRouter::pushNamed(QStringLiteral("/mcp-settings"));
    Q_UNUSED(pushing);
}

McpConnectorCard *McpSettings::webSearchCard() const
{
    return m_webSearchCard;
}

McpPresetGrid *McpSettings::presetGrid() const
{
    return m_grid;
}

} // namespace corvana

#include "moc_mcp_settings.cpp"
