#pragma once

#include "app/agent/mcp/mcp_config_json.h"
#include "app/agent/mcp/mcp_market.h"
#include "app/agent/mcp/mcp_rows.h"
#include "app/ui_kit/text_input_dialog.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace corvana {

// The install key prompt's answer; skipped exactly when the key is empty.
struct McpInstallKey
{
    QString key;
    bool skipped = true;
};

// "安装「name」前请确认" with the runtime notice and the command line; true only
// for "仍要安装" (closing or dismissing answers false).
QCoro::Task<bool> confirmMcpRuntime(QWidget *context, McpMarketPreset preset);
// The key prompt: none for "取消", the close control or a dismissal; an empty
// key for "跳过（稍后配置）"; the trimmed text for "保存并安装".
QCoro::Task<std::optional<McpInstallKey>> askMcpInstallKey(QWidget *context, QString name,
                                                          std::optional<QString> keyHint,
                                                          std::optional<QString> runtimeNotice,
                                                          QString commandLine);
// The search key dialog; `stored` shows the mask. The field's text as typed
// for "保存", none otherwise.
QCoro::Task<std::optional<QString>> askWebSearchKey(QWidget *context, bool stored);
// A one-line secret with "取消" and "保存" (their object names given): the text
// typed, or none unless saved.
QCoro::Task<std::optional<QString>> askMcpSecretText(QWidget *context, TextInputDialog::Options options,
                                                     QString cancelName, QString saveName);
// The preset details dialog; true when its "安装" was chosen.
QCoro::Task<bool> showMcpPresetDetails(QWidget *context, McpMarketPreset preset, bool installed, bool localOnly);

// The built-in web search's card: configured when a non-empty key is stored.
[[nodiscard]] McpCardModel webSearchCardModel(const std::optional<QString> &key);

} // namespace corvana
