// The installed connectors' actions of the plugins page: details, switch,
// delete, key, manual install, edit (local replace and the cloud update) and
// the OAuth start.
#include "app/agent/mcp/ui/mcp_settings.h"

#include "app/account/data_mode.h"
#include "app/agent/mcp/mcp_connector_api.h"
#include "app/agent/mcp/mcp_connector_store.h"
#include "app/agent/mcp/mcp_oauth.h"
#include "app/agent/mcp/mcp_tool_registry.h"
#include "app/agent/mcp/ui/mcp_connector_dialogs.h"
#include "app/agent/mcp/ui/mcp_widgets.h"
#include "app/core/api_errors.h"
#include "app/core/date_time.h"
#include "app/core/logger.h"

#include <QPointer>

namespace corvana {

namespace {

const QString kMcpActionsTag = QStringLiteral("McpSettings");
const QString kMcpMemberRefusal = QStringLiteral("企业成员仅可查看，请联系管理员");
const QString kMcpSkillsNote = QStringLiteral("引用该连接器的技能可能已被停用，请到技能页检查");

QString mcpActionRowId(const Json &row)
{
    return json::stringAt(row, "id").value_or(QString());
}

// Upper-casing first makes the match ignore case: "api_key" and "githubToken" pass, "KEY_ID" does
// not, because only the ending counts.
bool mcpEndsKeyOrToken(const QString &name)
{
    const QString upper = name.toUpper();
    return upper.endsWith(QStringLiteral("KEY")) || upper.endsWith(QStringLiteral("TOKEN"));
}

// The new key goes to "api_key" and to each *KEY / *TOKEN variable that is
// empty or still holds the previous key; a variable set to anything else
// is someone else's value and stays.
Json mcpAuthWithKey(Json auth, const QString &key)
{
    if (!auth.is_object())
        auth = Json::object();
    // Read before the next line overwrites it: the loop needs the old key to recognise the
    // variables that were filled from it.
    const QString previous = json::stringAt(auth, "api_key").value_or(QString());
    auth["api_key"] = json::toStd(key);
    if (auth.contains("env") && auth["env"].is_object()) {
        Json env = auth["env"];
        for (auto it = env.begin(); it != env.end(); ++it) {
            if (!mcpEndsKeyOrToken(json::toQString(it.key())))
                continue;
            // A number or boolean also gives an empty value here, so the type test in the next
            // condition is what keeps it from being overwritten.
            const QString value = it->is_string() ? json::toQString(it->get<std::string>()) : QString();
            // With previous "k1" and new key "k2",
            // {"API_KEY":"k1","GH_TOKEN":"","ALT_KEY":"x","HOST":""} ends with API_KEY and
            // GH_TOKEN at "k2". ALT_KEY holds another value and HOST has another ending, so both
            // stay.
            if ((it->is_null() || it->is_string()) && (value.isEmpty() || value == previous))
                *it = json::toStd(key);
        }
        auth["env"] = env;
    }
    return auth;
}

std::optional<McpConnectorConfig> mcpFindConfig(const QList<McpConnectorConfig> &configs, const QString &id)
{
    for (const McpConnectorConfig &config : configs)
        if (config.id == id)
            return config;
    return std::nullopt;
}

// One stored connector as it is now; none when it is gone.
QCoro::Task<std::optional<McpConnectorConfig>> mcpStoredConfig(QString id)
{
    // The page's row may be older than the store, so a local write starts from what is stored at
    // this moment.
    auto loading = McpConnectorStore::instance().load();
    const QList<McpConnectorConfig> configs = co_await loading;
    co_return mcpFindConfig(configs, id);
}

// How an action's write went, told the one way: a toast on the page, then the
// list read again (after a failure only where the list may have changed).
QCoro::Task<> mcpReportWrite(QPointer<McpSettings> page, bool ok, QString done, QString failed,
                             bool reloadAfterFailure)
{
    // Callers come here after awaiting a write, during which the page may have been destroyed;
    // then there is nobody to tell and no list to refresh.
    if (!page)
        co_return;
    mcpToast(page, ok ? done : failed, ok ? CorvanaToastType::success : CorvanaToastType::error);
    if (ok || reloadAfterFailure)
        co_await page->load(false);
}

// A write to the local store, then its report. Once written, the running MCP
// sessions restart on the new configuration, also when the page has gone; a
// failed write stored nothing, so they stay.
QCoro::Task<> mcpFinishLocalWrite(QPointer<McpSettings> page, QCoro::Task<bool> writing, QString done,
                                  QString failed, bool reloadAfterFailure)
{
    // QCoro tasks start when they are made, so the write may already be running here; awaiting it
    // gives its outcome. The sessions are reset before the report, because the report returns
    // early without a page.
    const bool written = co_await writing;
    if (written)
        McpToolRegistry::instance().resetMcpSessions();
    co_await mcpReportWrite(page, written, done, failed, reloadAfterFailure);
}

McpConnectorConfig mcpConfigOfEntry(const QString &id, const McpServerEntry &entry)
{
    McpConnectorConfig config;
    config.id = id;
    config.name = entry.name;
    config.url = entry.url;
    config.transport = parseMcpTransport(entry.transport);
    config.headers = entry.headers.is_object() ? entry.headers : Json::object();
    config.authType = entry.authType.isEmpty() ? QStringLiteral("none") : entry.authType;
    config.authConfig = entry.authConfig.is_object() ? entry.authConfig : Json::object();
    config.enabled = entry.enabled;
    return config;
}

std::optional<Json> mcpHeadersToSend(const McpServerEntry &entry)
{
    if (entry.headers.is_object() && !entry.headers.empty())
        return entry.headers;
    return std::nullopt;
}

// Time and index together make the id: 1700000000000 and 2 give "manual_1700000000000_2". Ids made
// within one millisecond differ only by the index, so the caller must vary it.
QString mcpLocalManualId(qint64 ms, int index)
{
    return QStringLiteral("manual_") + QString::number(ms) + QLatin1Char('_') + QString::number(index);
}

// An edit's entries as stored connectors: the first keeps the edited one's id.
// They go in one write: a failure half-way would leave the old connector
// replaced and the rest of the pasted servers missing.
QList<McpConnectorConfig> mcpReplacementConfigs(const McpEditedConnector &connector,
                                                const QList<McpServerEntry> &entries)
{
    const qint64 ms = DateTime::now().millisecondsSinceEpoch();
    QList<McpConnectorConfig> configs;
    // Entry 0 must be the edited connector, since it alone keeps the existing id. With three
    // entries the ids of the others end in "_1" and "_2" after one shared timestamp; an empty list
    // gives no configs.
    for (qsizetype j = 0; j < entries.size(); ++j)
        configs.append(mcpConfigOfEntry(j == 0 ? connector.id : mcpLocalManualId(ms, int(j)), entries[j]));
    return configs;
}

} // namespace

McpConnectorActions McpSettings::ownConnectorActions()
{
    // The callbacks hold a QPointer because they can be called after the page is destroyed; each
    // one then does nothing.
    QPointer<McpSettings> self(this);
    McpConnectorActions actions;
    actions.showConnectorDetails = [self](const Json &row) {
        if (self) {
            // This callback cannot await. QCoro starts the task at once and lets it run on after
            // the Task object is dropped, so leaving it unused does not cancel the action; the
            // other callbacks rely on the same.
            auto showing = self->showConnectorDetails(row);
            Q_UNUSED(showing);
        }
    };
    actions.toggleConnector = [self](const Json &row, bool on) {
        if (self) {
            auto toggling = self->toggleConnector(row, on);
            Q_UNUSED(toggling);
        }
    };
    actions.configureApiKey = [self](const Json &row) {
        if (self) {
            auto configuring = self->configureApiKey(row);
            Q_UNUSED(configuring);
        }
    };
    actions.editConnector = [self](const Json &row) {
        if (self) {
            auto editing = self->editConnector(row);
            Q_UNUSED(editing);
        }
    };
    actions.manualInstall = [self] {
        if (self) {
            auto installing = self->manualInstall();
            Q_UNUSED(installing);
        }
    };
    actions.startOAuth = [self](const Json &row) {
        if (self) {
            auto starting = self->startOAuth(row);
            Q_UNUSED(starting);
        }
    };
    return actions;
}

QCoro::Task<> McpSettings::showConnectorDetails(Json row)
{
    // The page can be destroyed while the dialog is open, so after the co_await it is reached
    // through self, and only once that has been tested.
    QPointer<McpSettings> self(this);
    auto showing = showMcpConnectorDetails(this, row, canManage(), m_lookups);
    const McpDetailsChoice choice = co_await showing;
    if (!self)
        co_return;
    switch (choice) {
    case McpDetailsChoice::close: break;
    case McpDetailsChoice::edit: co_await self->editConnector(row); break;
    case McpDetailsChoice::configureKey: co_await self->configureApiKey(row); break;
    case McpDetailsChoice::remove: co_await self->deleteConnector(row); break;
    }
}

QCoro::Task<> McpSettings::toggleConnector(Json row, bool enabled)
{
    QPointer<McpSettings> self(this);
    const QString id = mcpActionRowId(row);
    if (id.isEmpty())
        co_return;
    const QString done = enabled ? QStringLiteral("已启用") : QStringLiteral("已禁用");
    if (!m_localMode) {
        auto updating = updateMcpConnector(id, enabled);
        const McpWriteResult result = co_await updating;
        // Either a returned record or the absence of a failure counts as done. The list is read
        // again in both cases, so the switch does not keep showing a state that was refused.
        const bool ok = result.value || result.failure == McpWriteFailure::none;
        co_await mcpReportWrite(self, ok, done, QStringLiteral("操作失败：") + mcpWriteFailureText(result), true);
        co_return;
    }
    auto loading = mcpStoredConfig(id);
    std::optional<McpConnectorConfig> config = co_await loading;
    // A connector removed in the meantime ends the action silently, so the upsert below does not
    // bring it back.
    if (!config)
        co_return;
    config->enabled = enabled;
    auto writing = McpConnectorStore::instance().upsert(*config);
    co_await mcpFinishLocalWrite(self, std::move(writing), done, QStringLiteral("操作失败：请稍后重试"), true);
}

QCoro::Task<> McpSettings::deleteConnector(Json row)
{
    QPointer<McpSettings> self(this);
    const QString id = mcpActionRowId(row);
    if (id.isEmpty())
        co_return;
    if (json::boolAt(row, "is_preset").value_or(false)) {
        mcpToast(this, QStringLiteral("预置 Connector 不可删除"), CorvanaToastType::warning);
        co_return;
    }
    auto confirming = confirmMcpConnectorDelete(this, json::stringAt(row, "name").value_or(QString()));
    const bool confirmed = co_await confirming;
    if (!self || !confirmed)
        co_return;
    const bool local = m_localMode;
    try {
        if (!local) {
            auto deleting = deleteMcpConnector(id);
            const McpWriteResult result = co_await deleting;
            co_await mcpReportWrite(self, result.failure == McpWriteFailure::none, QStringLiteral("已删除"),
                                    QStringLiteral("删除失败：") + mcpWriteFailureText(result), false);
            co_return;
        }
        auto removing = McpConnectorStore::instance().remove(id);
        co_await mcpFinishLocalWrite(self, std::move(removing), QStringLiteral("已删除"), QStringLiteral("删除失败"),
                                     false);
    } catch (...) {
        Logger::error(QStringLiteral("删除 MCP Connector 失败"), kMcpActionsTag,
                      describeException(std::current_exception()));
        if (self)
            mcpToast(self, QStringLiteral("删除失败"), CorvanaToastType::error);
    }
}

QCoro::Task<> McpSettings::configureApiKey(Json row)
{
    QPointer<McpSettings> self(this);
    auto asking = askMcpConnectorKey(this, json::stringAt(row, "name").value_or(QString()));
    const std::optional<QString> typed = co_await asking;
    if (!self || !typed)
        co_return;
    // A pasted key often carries spaces or a line end, which would otherwise become part of the
    // credential.
    const QString key = typed->trimmed();
    const QString id = mcpActionRowId(row);
    if (id.isEmpty())
        co_return;
    if (!m_localMode) {
        // The cloud is sent the new key alone. Its stored settings are not on this device, so
        // there is no env to merge here as there is in local mode.
        Json auth = Json::object();
        auth["api_key"] = json::toStd(key);
        const bool enabled = json::boolAt(row, "enabled").value_or(false);
        auto updating = updateMcpConnectorAuth(id, auth, enabled);
        const std::optional<Json> answer = co_await updating;
        if (!self)
            co_return;
        co_await mcpReportWrite(self, answer.has_value(), QStringLiteral("API Key 已更新"),
                                QStringLiteral("保存失败，请重试"), false);
        // The check comes after the key has been saved, so it tests the new one. It is not
        // awaited, because nothing here depends on its result.
        if (answer) {
            auto checking = McpOAuthDeepLink::checkHealthInBackground(id);
            Q_UNUSED(checking);
        }
        co_return;
    }
    auto loading = mcpStoredConfig(id);
    std::optional<McpConnectorConfig> config = co_await loading;
    if (!config)
        co_return;
    config->authConfig = mcpAuthWithKey(config->authConfig, key);
    auto writing = McpConnectorStore::instance().upsert(*config);
    co_await mcpFinishLocalWrite(self, std::move(writing), QStringLiteral("API Key 已更新"),
                                 QStringLiteral("保存失败，请重试"), false);
}

QCoro::Task<> McpSettings::manualInstall()
{
    QPointer<McpSettings> self(this);
    if (!m_localMode && !isOwnerOrAdmin()) {
        mcpToast(this, kMcpMemberRefusal, CorvanaToastType::warning);
        co_return;
    }
    McpConfigDialogTexts texts;
    texts.title = QStringLiteral("手动安装 MCP 插件");
    texts.note = QStringLiteral("粘贴 MCP 配置 JSON（支持 Cursor / Claude Desktop 格式），自动识别传输类型");
    texts.hint = QStringLiteral("{ \"mcpServers\": { ... } }");
    texts.confirm = QStringLiteral("安装");
    auto asking = askMcpConfigText(this, texts);
    const std::optional<QString> text = co_await asking;
    if (!self || !text)
        co_return;
    // One value for the whole loop, so the entries of one paste all go to the same place. The loop
    // itself does not use the page and goes on when it is closed.
    const bool local = self->m_localMode;
    try {
        const QList<Json> entries = parseMcpServersJson(*text);
        QList<McpConfigProblem> problems;
        int installed = 0;
        for (const Json &map : entries) {
            const McpServerEntry entry = McpServerEntry::fromMap(map);
            // A bad entry is noted and skipped while the others still install, unlike in an edit,
            // where one problem stops the whole change.
            if (auto problem = validateMcpEntry(map)) {
                problems.append(*problem);
                continue;
            }
            // An entry that still holds the mask shown in place of a secret has no real value to
            // install; the mask itself would be stored as the key.
            if (mcpEntryHoldsMask(entry)) {
                problems.append({entry.name, kMcpMaskLeftProblem});
                continue;
            }
            if (!local && entry.transport == u"stdio") {
                problems.append({entry.name, kMcpCloudStdioProblem});
                continue;
            }
            if (!local) {
                std::optional<Json> auth;
                if (map.contains("auth_config"))
                    auth = entry.authConfig;
                auto creating = createMcpConnector(entry.authType, entry.name, entry.transport, entry.url, auth,
                                                   mcpHeadersToSend(entry));
                const McpWriteResult result = co_await creating;
                if (result.value)
                    ++installed;
                continue;
            }
            // The count of entries already stored serves as the index, so two entries written in
            // the same millisecond still get different ids.
            const QString id = mcpLocalManualId(DateTime::now().millisecondsSinceEpoch(), installed);
            auto writing = McpConnectorStore::instance().upsert(mcpConfigOfEntry(id, entry));
            const bool written = co_await writing;
            if (written)
                ++installed;
        }
        // The entries were written one by one: the sessions restart once, on all of them.
        if (local && installed > 0)
            McpToolRegistry::instance().resetMcpSessions();
        // The total is that of the pasted entries: two installed out of three, with one rejected,
        // reads "已安装 2/3 个插件；未安装：" and then the problem.
        const QString total = QString::number(entries.size());
        QString message = installed == 0
            ? QStringLiteral("未安装任何插件（共 ") + total + QStringLiteral(" 个）")
            : QStringLiteral("已安装 ") + QString::number(installed) + QLatin1Char('/') + total
                + QStringLiteral(" 个插件");
        if (!problems.isEmpty())
            message += QStringLiteral("；未安装：") + joinMcpProblems(problems);
        // One text serves both outcomes, because the count in it already tells them apart. A
        // single installed entry is enough for the success style, and the list is read again
        // either way.
        co_await mcpReportWrite(self, installed > 0, message, message, true);
    } catch (const McpConfigFormatError &error) {
        if (self)
            mcpToast(self, QStringLiteral("JSON 解析失败：") + error.text(), CorvanaToastType::error);
    } catch (...) {
        Logger::error(QStringLiteral("手动安装失败"), kMcpActionsTag, describeException(std::current_exception()));
        if (self)
            mcpToast(self, QStringLiteral("安装失败"), CorvanaToastType::error);
    }
}

QCoro::Task<> McpSettings::editConnector(Json row)
{
    QPointer<McpSettings> self(this);
    if (!m_localMode && !isOwnerOrAdmin()) {
        mcpToast(this, kMcpMemberRefusal, CorvanaToastType::warning);
        co_return;
    }
    // Refused in both modes and before the dialog opens, because replacing the connector would
    // lose the login the user has granted.
    if (json::stringAt(row, "auth_type").value_or(QString()).toLower() == u"oauth") {
        mcpToast(this,
                 QStringLiteral("OAuth 连接器不支持编辑：重新安装会丢失已授权的登录。如需变更请删除后重新安装并授权"),
                 CorvanaToastType::warning);
        co_return;
    }
    // A snapshot of the row, taken before the dialog opens. The merge, the in-place plan and the
    // restore after a failed reinstall all work from it.
    const McpEditedConnector connector = McpEditedConnector::fromRow(row);
    const QString editText = mcpEditJson(connector);
    McpConfigDialogTexts texts;
    texts.title = QStringLiteral("编辑连接器「") + connector.name + QStringLiteral("」");
    // The notes tell the user what the text can hold: a local config comes with its secrets
    // masked, a cloud stdio connector comes without command, arguments and environment, and any
    // other cloud connector shows only name and address.
    if (connector.local)
        texts.note = QStringLiteral("已带入当前配置，密钥显示为 ••••••••，不改动就保留原值。保存后用新配置替换旧条目。");
    else if (connector.transport == u"stdio")
        texts.note = QStringLiteral(
            "云端保存的启动命令、参数与环境变量不会下发到本机，这里带不出原配置（command 是空的）；要修改请填写完整的 "
            "command / args / env。保存后需要重新配置 API Key，并用新配置替换旧条目。");
    else
        texts.note = QStringLiteral(
            "云端保存的 API Key 与请求头不会下发到本机，这里只能带出名称与地址。只改名称或地址会原地更新，已保存的 API "
            "Key 与请求头保持不变，无需重新配置；服务器版本较旧时会改为移除后重新添加（保存后有提示，届时需重新配置 API Key）。");
    texts.hint = editText;
    texts.initialText = editText;
    texts.confirm = QStringLiteral("保存修改");
    auto asking = askMcpConfigText(this, texts);
    const std::optional<QString> text = co_await asking;
    if (!self || !text)
        co_return;
    const bool local = self->m_localMode;
    // Stays true for an unexpected failure, because a cloud edit may have changed something before
    // it threw. Only a parse error, which comes before the first write, clears it.
    bool reload = true;
    try {
        const QList<Json> maps = parseMcpServersJson(*text);
        QList<McpConfigProblem> problems;
        // The stdio refusal is listed once, under the first such name, however many cloud entries
        // share it.
        bool stdioNamed = false;
        for (const Json &map : maps) {
            if (auto problem = validateMcpEntry(map))
                problems.append(*problem);
            else if (!local && !stdioNamed && json::stringAt(map, "transport").value_or(QString()) == u"stdio") {
                problems.append({json::stringAt(map, "name").value_or(QString()), kMcpCloudStdioProblem});
                stdioNamed = true;
            }
        }
        // The entry that keeps the old name is the replacement, wherever it stands; without one it
        // is the first entry. For connector "b" and pasted a, b, c the index is 1, and entries
        // becomes b, a, c.
        qsizetype replacementAt = 0;
        for (qsizetype i = 0; i < maps.size(); ++i) {
            if (json::stringAt(maps[i], "name") == std::optional<QString>(connector.name)) {
                replacementAt = i;
                break;
            }
        }
        QList<McpServerEntry> entries;
        bool maskLeft = false;
        // The replacement must come first: the local write gives it the old id, and the cloud path
        // updates it and treats the rest as additions. maskLeft reports that a masked value was
        // left after the merge with the edited connector.
        entries.append(mergeEditedEntry(maps[replacementAt], connector, &maskLeft));
        if (maskLeft)
            problems.append({entries.first().name, kMcpMaskLeftProblem});
        for (qsizetype i = 0; i < maps.size(); ++i) {
            if (i == replacementAt)
                continue;
            const McpServerEntry extra = McpServerEntry::fromMap(maps[i]);
            if (mcpEntryHoldsMask(extra))
                problems.append({extra.name, kMcpMaskLeftProblem});
            entries.append(extra);
        }
        // All entries are checked before the first write, so a single problem leaves the old
        // connector as it was.
        if (!problems.isEmpty()) {
            mcpToast(self, QStringLiteral("未做修改（旧连接器保留）：") + joinMcpProblems(problems),
                     CorvanaToastType::error);
            co_return;
        }
        if (!local) {
            // Several servers with none under the old name leave open which one is the edit: "a"
            // replaced by "b" and "c" is ambiguous, while a lone "b" is a plain rename.
            const bool ambiguous = maps.size() > 1 && entries.first().name != connector.name;
            co_await self->updateInPlace(connector, entries, ambiguous);
        } else {
            auto writing = McpConnectorStore::instance().upsertAll(mcpReplacementConfigs(connector, entries));
            co_await mcpFinishLocalWrite(self, std::move(writing), QStringLiteral("连接器已更新"),
                                         QStringLiteral("更新失败：本机未能保存连接器配置，原配置未改动，请重试"), true);
            // mcpFinishLocalWrite has already read the list again. The cloud steps only show
            // toasts, so they go on to the load at the end.
            co_return;
        }
    } catch (const McpConfigFormatError &error) {
        if (self)
            mcpToast(self, QStringLiteral("JSON 解析失败：") + error.text(), CorvanaToastType::error);
        reload = false;
    } catch (...) {
        Logger::error(QStringLiteral("编辑 MCP Connector 失败"), kMcpActionsTag,
                      describeException(std::current_exception()));
        if (self)
            mcpToast(self, QStringLiteral("更新失败，请重试"), CorvanaToastType::error);
    }
    if (!self || !reload)
        co_return;
    co_await self->load(false);
}

QCoro::Task<> McpSettings::updateInPlace(McpEditedConnector connector, QList<McpServerEntry> entries, bool ambiguous)
{
    QPointer<McpSettings> self(this);
    // The plan decides whether the edit can be made on the existing record. If not, its block goes
    // along to the reinstall as the reason told to the user.
    const McpInPlacePlan plan = planInPlaceUpdate(ambiguous, connector, entries.first());
    if (plan.block) {
        co_await reinstallConnector(connector, entries, plan.block);
        co_return;
    }
    auto updating = updateMcpConnector(connector.id, connector.enabled, plan.newUrl, plan.authConfig, plan.newName);
    const McpWriteResult result = co_await updating;
    if (result.failure != McpWriteFailure::none) {
        if (self)
            mcpToast(self, QStringLiteral("更新失败（") + mcpWriteFailureText(result) + QStringLiteral("）"),
                     CorvanaToastType::error);
        co_return;
    }
    bool applied = false;
    // A call that succeeds does not prove the change, since a server may ignore a field it does
    // not know. Each requested value is compared with the returned record: asking for address "B"
    // and reading back "A" leads to a reinstall.
    if (result.value) {
        applied = (!plan.newUrl || json::stringAt(*result.value, "url") == plan.newUrl)
            && (!plan.newName || json::stringAt(*result.value, "name") == plan.newName);
    } else {
        // Without a record there is nothing to compare, so the update counts as applied only when
        // neither address nor name was to change.
        applied = !plan.newUrl && !plan.newName;
    }
    if (!self)
        co_return;
    // The update has dealt with the first entry, so only those from index 1 on are installed. The
    // reinstall takes the full list instead, because it deletes the old connector and creates
    // everything anew.
    if (applied)
        co_await self->installExtraEntries(connector, plan, entries.mid(1));
    else
        co_await self->reinstallConnector(connector, entries, std::nullopt);
}

QCoro::Task<> McpSettings::installExtraEntries(McpEditedConnector connector, McpInPlacePlan plan,
                                               QList<McpServerEntry> extra)
{
    QPointer<McpSettings> self(this);
    QString note;
    for (const McpServerEntry &entry : extra) {
        auto creating = createMcpConnector(entry.authType, entry.name, entry.transport, entry.url,
                                           mcpKeyToSend(entry), mcpHeadersToSend(entry));
        const McpWriteResult result = co_await creating;
        // The first refusal ends the loop: entries already added stay, later ones are not tried,
        // and the note names the one that failed.
        if (!result.value) {
            note = QStringLiteral("追加的「") + entry.name + QStringLiteral("」未能安装（") + mcpWriteFailureText(result)
                + QStringLiteral("）");
            break;
        }
    }
    // A health result for the old address says nothing about the new one, so it is checked again,
    // unless the connector is switched off.
    if (plan.newUrl && connector.enabled) {
        auto checking = McpOAuthDeepLink::checkHealthInBackground(connector.id);
        Q_UNUSED(checking);
    }
    if (!self)
        co_return;
    if (note.isEmpty())
        mcpToast(self, QStringLiteral("连接器已更新"), CorvanaToastType::success);
    else
        mcpToast(self, QStringLiteral("连接器已更新；") + note, CorvanaToastType::warning);
}

QCoro::Task<> McpSettings::reinstallConnector(McpEditedConnector connector, QList<McpServerEntry> entries,
                                              std::optional<McpInPlaceBlock> reason)
{
    QPointer<McpSettings> self(this);
    // Delete first: the device holds no secret of the space to carry over,
    // and a backend may refuse a second connector of one name.
    auto deleting = deleteMcpConnector(connector.id);
    const McpWriteResult removed = co_await deleting;
    // Creating the new entries beside an old connector that could not be deleted might leave two
    // of them, so the edit ends before anything is added.
    if (removed.failure != McpWriteFailure::none) {
        if (self)
            mcpToast(self,
                     QStringLiteral("更新失败：旧连接器未能删除（") + mcpWriteFailureText(removed)
                         + QStringLiteral("），已中止，未安装新配置"),
                     CorvanaToastType::error);
        co_return;
    }
    // The first created record is the successor of the edited connector; its id is needed later if
    // it has to be switched off again.
    std::optional<Json> firstCreated;
    int created = 0;
    std::optional<McpWriteResult> failed;
    for (const McpServerEntry &entry : entries) {
        auto creating = createMcpConnector(entry.authType, entry.name, entry.transport, entry.url,
                                           mcpKeyToSend(entry), mcpHeadersToSend(entry));
        McpWriteResult result = co_await creating;
        if (!result.value) {
            failed = std::move(result);
            break;
        }
        if (!firstCreated)
            firstCreated = result.value;
        ++created;
    }
    const bool wasApiKey = connector.authType == u"api_key";
    if (failed) {
        const QString failure = mcpWriteFailureText(*failed);
        // If the second of three entries is refused, created is 1 and the text starts with "已更新 1
        // 个，其余失败"; that first entry is kept and the third is not tried. A refusal of the first
        // entry gives the plain failure.
        const QString head = created == 0
            ? QStringLiteral("更新失败（") + failure + QStringLiteral("）")
            : QStringLiteral("已更新 ") + QString::number(created) + QStringLiteral(" 个，其余失败（") + failure
                + QStringLiteral("）");
        // The old connector is already deleted, so it is created again from the snapshot with its
        // auth type, name, transport and address.
        auto restoring = createMcpConnector(connector.authType, connector.name, connector.transport, connector.url);
        const McpWriteResult restored = co_await restoring;
        if (!restored.value) {
            if (self)
                mcpToast(self,
                         head + QStringLiteral("；原连接器未能恢复（") + mcpWriteFailureText(restored)
                             + QStringLiteral("），请手动重新安装") + QStringLiteral("；") + kMcpSkillsNote,
                         CorvanaToastType::error);
            co_return;
        }
        QString keepNote;
        // The create call carries no switch state, so a connector that was off needs a second call
        // to turn it off. If that fails, the toast asks the user to do it.
        if (!connector.enabled) {
            auto keeping = keepDisabled(*restored.value);
            const std::optional<QString> kept = co_await keeping;
            if (kept)
                keepNote = QStringLiteral("，原为禁用状态但") + *kept + QStringLiteral("，请手动关闭");
        }
        // The device never held the cloud's key and headers: the restore carries neither.
        if (self)
            mcpToast(self,
                     head
                         + (wasApiKey ? QStringLiteral("；已恢复原连接器，API Key 需重新配置")
                                      : QStringLiteral("；已恢复原连接器"))
                         + QStringLiteral("，原有的请求头（如有）需重新添加") + keepNote + QStringLiteral("；")
                         + kMcpSkillsNote,
                     CorvanaToastType::error);
        co_return;
    }
    QStringList notes;
    if (wasApiKey && !entries.isEmpty()) {
        // The user is asked for the key again when none would be sent or when it is blank.
        // "api_key" wins over "key" if both exist; {"key":" k "} is read as "k".
        const std::optional<Json> sent = mcpKeyToSend(entries.first());
        const McpServerEntry &first = entries.first();
        const QString key = json::stringAt(first.authConfig, "api_key")
                                .value_or(json::stringAt(first.authConfig, "key").value_or(QString()))
                                .trimmed();
        if (!sent || key.isEmpty())
            notes << QStringLiteral("API Key 需重新配置");
    }
    // Headers the pasted text leaves out are not those of the old connector: the cloud never sent them here.
    if (!entries.isEmpty() && (!entries.first().headers.is_object() || entries.first().headers.empty()))
        notes << QStringLiteral("原有的请求头（如有）需重新添加");
    if (!entries.isEmpty() && !entries.first().enabled && firstCreated) {
        auto keeping = keepDisabled(*firstCreated);
        const std::optional<QString> kept = co_await keeping;
        if (kept)
            notes << QStringLiteral("原连接器是禁用状态，") + *kept + QStringLiteral("，请在列表中手动关闭");
    }
    // No reason means that the server accepted the in-place update but its answer did not show the
    // change, which is put down to an older server.
    const QString reasonText = reason ? QStringLiteral("本次修改包含无法原地更新的内容（") + mcpInPlaceBlockText(*reason)
                                            + QStringLiteral("）")
                                      : QStringLiteral("当前服务器版本较旧");
    notes << reasonText + QStringLiteral("，更新经由移除后重新添加完成") + QStringLiteral("，") + kMcpSkillsNote;
    if (self)
        mcpToast(self, QStringLiteral("连接器已更新；") + notes.join(QStringLiteral("；")),
                 CorvanaToastType::warning);
}

// Returns nothing on success, otherwise a phrase that the caller sets into its own sentence. A
// record without an id cannot be addressed, so it gets the phrase without a call.
QCoro::Task<std::optional<QString>> McpSettings::keepDisabled(Json record)
{
    const QString id = json::stringAt(record, "id").value_or(QString());
    if (id.isEmpty())
        co_return QStringLiteral("未能保持禁用");
    auto updating = updateMcpConnector(id, false);
    const McpWriteResult result = co_await updating;
    if (result.failure == McpWriteFailure::none)
        co_return std::nullopt;
    co_return QStringLiteral("未能保持禁用（") + mcpWriteFailureText(result) + QStringLiteral("）");
}

QCoro::Task<> McpSettings::startOAuth(Json row)
{
    QPointer<McpSettings> self(this);
    if (!m_localMode && !isOwnerOrAdmin()) {
        mcpToast(this, kMcpMemberRefusal, CorvanaToastType::warning);
        co_return;
    }
    const std::optional<QString> id = json::stringAt(row, "id");
    if (!id)
        co_return;
    // Computed once, so that the start call and the opened page work with the same redirect.
    const QString redirect = mcpOAuthRedirectUri();
    auto starting = startMcpOAuth(*id, redirect);
    const std::optional<Json> answer = co_await starting;
    if (!self)
        co_return;
    const QString address = answer ? json::stringAt(*answer, "authorization_url").value_or(QString()) : QString();
    const QString failure = QStringLiteral("OAuth 授权启动失败，请稍后重试");
    // The address comes from a server and goes to the browser, so it is tested first. QUrl's
    // strict mode makes a malformed address invalid where the tolerant mode would try to repair
    // it. A missing answer arrives here as an empty string.
    if (address.isEmpty() || !isOpenableAuthorizationUrl(QUrl(address, QUrl::StrictMode))) {
        mcpToast(self, failure, CorvanaToastType::error);
        co_return;
    }
    if (openAuthorizationPage(address, *id, redirect))
        mcpToast(self, QStringLiteral("已打开授权页，完成后将回到应用"), CorvanaToastType::info);
    else
        mcpToast(self, QStringLiteral("无法打开授权页，请重试或检查默认浏览器"), CorvanaToastType::error);
}

} // namespace corvana
