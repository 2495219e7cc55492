#pragma once

#include "app/agent/mcp/mcp_rows.h"
#include "app/core/json.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace corvana {

// What the details dialog was left with.
enum class McpDetailsChoice { close, edit, configureKey, remove };

// The details dialog of an installed connector.
QCoro::Task<McpDetailsChoice> showMcpConnectorDetails(QWidget *context, Json row, bool canManage,
                                                      QHash<QString, McpCommandLookup> lookups);
// "删除 MCP Connector": true only for "删除".
QCoro::Task<bool> confirmMcpConnectorDelete(QWidget *context, QString name);
// "配置 API Key", masked: the text as typed for "保存", none otherwise.
QCoro::Task<std::optional<QString>> askMcpConnectorKey(QWidget *context, QString name);
// A pasted configuration (manual install, edit): the text for the confirm button, none otherwise.
struct McpConfigDialogTexts
{
    QString title;
    QString note;
    QString hint;
    QString initialText;
    QString confirm;
};
QCoro::Task<std::optional<QString>> askMcpConfigText(QWidget *context, McpConfigDialogTexts texts);

} // namespace corvana
