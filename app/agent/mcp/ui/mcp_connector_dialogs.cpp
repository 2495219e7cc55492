/*
 * Builds the dialogs around an installed connector and turns each into an awaitable answer. The
 * details and delete dialogs share one pattern: buttons, close and dismiss finish a DialogRoute
 * with an integer code, which the coroutine awaits and translates. The key and configuration
 * dialogs fill the options of a text dialog and return the typed text, or nothing when the user
 * backs out. None of them changes a connector; the caller acts on the answer.
 */
#include "app/agent/mcp/ui/mcp_connector_dialogs.h"

#include "app/agent/mcp/ui/mcp_install_dialogs.h"
#include "app/agent/mcp/ui/mcp_widgets.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_input_dialog.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The role is a pointer to a palette member and is read only when the style function runs, so the
// same label takes its colour from whichever palette it is given.
StyledLabel *connectorDialogText(const QString &text, QColor AppPalette::*role, int size = 13)
{
    auto *label = new StyledLabel(text, [role, size](const AppPalette &p) { return textStyle(size, 400, p.*role); });
    label->setWordWrap(true);
    return label;
}

QWidget *connectorIconLine(Glyph glyph, const QString &text, QColor AppPalette::*role, const QString &name)
{
    auto *line = new QWidget;
    line->setObjectName(name);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Aligned to the top so that the icon stays beside the first line when the text wraps.
    row->addWidget(IconButton::mark(glyph, 16, role, line), 0, Qt::AlignTop);
    StyledLabel *label = connectorDialogText(text, role);
    label->setObjectName(name + QStringLiteral("Text"));
    row->addWidget(label, 1);
    return line;
}

QString connectorRowText(const Json &row, const char *key)
{
    return json::stringAt(row, key).value_or(QString());
}

} // namespace

QCoro::Task<McpDetailsChoice> showMcpConnectorDetails(QWidget *context, Json row, bool canManage,
                                                      QHash<QString, McpCommandLookup> lookups)
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    // Makes one handler for each choice. A handler can run after the route is gone or already
    // finished, for instance when closing follows a click; the two tests let the first answer
    // stand and ignore later ones.
    auto answer = [guard](McpDetailsChoice choice) {
        return [guard, choice] {
            if (guard && !guard->isFinished())
                guard->finish(int(choice));
        };
    };
    const QString authType = json::stringAt(row, "auth_type").value_or(QStringLiteral("none"));
    const QString url = json::stringAt(row, "url").value_or(QString());
    const bool enabled = json::boolAt(row, "enabled").value_or(false);
    const bool local = json::boolAt(row, "local").value_or(false);
    const bool preset = json::boolAt(row, "is_preset").value_or(false);
    // Decides both the badge and the notice further down, so the two cannot disagree.
    const bool keyMissing = authType == u"api_key" && mcpApiKeyMissing(row);

    auto *badges = new QWidget;
    badges->setObjectName(QStringLiteral("mcpDetailsBadges"));
    auto *badgeRow = new QHBoxLayout(badges);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(6);
    badgeRow->addWidget(enabled ? new McpStatusBadge(QStringLiteral("已启用"), &AppPalette::success, true)
                                : new McpStatusBadge(QStringLiteral("已禁用")));
    // A local connector is marked as local instead of by its health. A cloud one counts as
    // connected only when it is enabled and "healthy"; a disabled one shows "未连接" even if its last
    // status was good.
    if (local)
        badgeRow->addWidget(new McpStatusBadge(QStringLiteral("本地")));
    else if (enabled && connectorRowText(row, "health_status") == u"healthy")
        badgeRow->addWidget(new McpStatusBadge(QStringLiteral("已连接")));
    else
        badgeRow->addWidget(new McpStatusBadge(QStringLiteral("未连接")));
    if (preset)
        badgeRow->addWidget(new McpStatusBadge(QStringLiteral("预置")));
    if (authType == u"oauth") {
        badgeRow->addWidget(new McpStatusBadge(QStringLiteral("OAUTH")));
    } else if (authType == u"api_key") {
        badgeRow->addWidget(new McpStatusBadge(QStringLiteral("API KEY")));
        if (keyMissing)
            badgeRow->addWidget(new McpStatusBadge(QStringLiteral("未配置 Key")));
    }
    badgeRow->addStretch(1);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(badges);
    // An address that arrives as the text "null" is treated like a missing one.
    if (!url.isEmpty() && url != u"null") {
        column->addWidget(connectorDialogText(QStringLiteral("服务地址"), &AppPalette::textSecondary, 12));
        const bool stdio = local && connectorRowText(row, "transport").toUpper() == u"STDIO";
        auto *address = new StyledLabel(stdio ? QStringLiteral("本地 stdio 进程：") + url : url, [](const AppPalette &p) {
            TextStyle style = textStyle(12, 400, p.textPrimary);
            style.font.setFamilies({QStringLiteral("monospace")});
            style.font.setStyleHint(QFont::Monospace);
            return style;
        });
        address->setObjectName(QStringLiteral("mcpDetailsUrl"));
        address->setWordWrap(true);
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(address);
    }
    const std::optional<qint64> tools = json::intAt(row, "tool_count");
    QString toolsLine;
    // A count of zero is handled like a missing one: the text then says when tools will be found,
    // which is at the start of a conversation for a local connector and after a health check for a
    // cloud one.
    if (tools && *tools > 0)
        toolsLine = QStringLiteral("已注入 ") + QString::number(*tools)
            + QStringLiteral(" 个工具——工具随 MCP 会话自动发现，在对话中即可直接调用。");
    else if (local)
        toolsLine = QStringLiteral("本地连接器：对话发起时自动建立 stdio/HTTP 会话并发现工具。");
    else
        toolsLine = QStringLiteral("工具数量将在首次健康检查后更新。");
    StyledLabel *toolsLabel = connectorDialogText(toolsLine, &AppPalette::textSecondary);
    toolsLabel->setObjectName(QStringLiteral("mcpDetailsTools"));
    column->addWidget(toolsLabel);
    if (keyMissing) {
        column->addWidget(connectorIconLine(
            Glyph::lock,
            QStringLiteral("尚未配置 API Key，该插件在对话中暂不可用。点下方「配置 Key」补全后即刻生效。"),
            &AppPalette::warning, QStringLiteral("mcpDetailsKeyNotice")));
    }
    if (const auto warning = mcpConnectorWarning(row, lookups))
        column->addWidget(connectorIconLine(Glyph::warning, *warning, &AppPalette::warning,
                                            QStringLiteral("mcpDetailsWarning")));

    QList<QWidget *> actions;
    // With the right to manage, an ordinary api_key connector gets edit, key and delete, and an
    // OAuth one gets delete only. A preset api_key connector gets key and close. Without that
    // right only close is left.
    if (canManage && !preset && authType != u"oauth") {
        auto *edit = new CorvanaButton(QStringLiteral("编辑"), answer(McpDetailsChoice::edit),
                                       CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
        edit->setObjectName(QStringLiteral("mcpDetailsEdit"));
        actions.append(edit);
    }
    if (canManage && authType == u"api_key") {
        auto *key = new CorvanaButton(QStringLiteral("配置 Key"), answer(McpDetailsChoice::configureKey),
                                      CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
        key->setObjectName(QStringLiteral("mcpDetailsKey"));
        actions.append(key);
    }
    // Delete takes the place of the close button. The dialog can still be left without a choice,
    // because the frame's close and the dismissal below both answer with close.
    if (!canManage || preset) {
        auto *close = new CorvanaButton(QStringLiteral("关闭"), answer(McpDetailsChoice::close),
                                        CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
        close->setObjectName(QStringLiteral("mcpDetailsClose"));
        actions.append(close);
    } else {
        auto *remove = new CorvanaButton(QStringLiteral("删除"), answer(McpDetailsChoice::remove),
                                         CorvanaButtonVariant::danger, CorvanaButtonSize::small);
        remove->setIcon(glyphIcon(Glyph::trash));
        remove->setObjectName(QStringLiteral("mcpDetailsDelete"));
        actions.append(remove);
    }
    DialogFrame::Options options;
    options.title = connectorRowText(row, "name");
    options.content = body;
    options.actions = actions;
    options.onClose = answer(McpDetailsChoice::close);
    route->setContent(new DialogFrame(std::move(options)));
    route->setOnDismiss(answer(McpDetailsChoice::close));
    ThemeProvider::restyleTree(route);
    route->present();
    auto answering = route->answer();
    const int code = co_await answering;
    // A negative code matches no choice, so it is turned into close before the cast to the enum.
    if (code < 0)
        co_return McpDetailsChoice::close;
    co_return McpDetailsChoice(code);
}

QCoro::Task<bool> confirmMcpConnectorDelete(QWidget *context, QString name)
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    auto answer = [guard](int code) {
        return [guard, code] {
            if (guard && !guard->isFinished())
                guard->finish(code);
        };
    };
    auto *cancel = new CorvanaButton(QStringLiteral("取消"), answer(0), CorvanaButtonVariant::secondary,
                                     CorvanaButtonSize::small);
    auto *remove = new CorvanaButton(QStringLiteral("删除"), answer(1), CorvanaButtonVariant::danger,
                                     CorvanaButtonSize::small);
    cancel->setObjectName(QStringLiteral("mcpDeleteCancel"));
    remove->setObjectName(QStringLiteral("mcpDeleteConfirm"));
    DialogFrame::Options options;
    options.title = QStringLiteral("删除 MCP Connector");
    options.content =
        connectorDialogText(QStringLiteral("确定删除「") + name + QStringLiteral("」吗？"), &AppPalette::textPrimary);
    options.actions = {cancel, remove};
    options.onClose = answer(0);
    route->setContent(new DialogFrame(std::move(options)));
    route->setOnDismiss(answer(0));
    ThemeProvider::restyleTree(route);
    route->present();
    auto answering = route->answer();
    const int code = co_await answering;
    // Only the delete button gives 1. Cancel, close and dismissal give 0, and any other code also
    // counts as a refusal.
    co_return code == 1;
}

QCoro::Task<std::optional<QString>> askMcpConnectorKey(QWidget *context, QString name)
{
    TextInputDialog::Options options;
    options.title = QStringLiteral("配置 API Key");
    options.leading.append(connectorDialogText(
        QStringLiteral("「") + name + QStringLiteral("」的 API Key（保存后立即生效，历史会话自动失效重建）"),
        &AppPalette::textSecondary));
    options.hint = QStringLiteral("粘贴 API Key");
    // The key is hidden while it is typed, and it is kept to one line.
    options.obscure = true;
    options.maxLines = 1;
    auto asking = askMcpSecretText(context, std::move(options), QStringLiteral("mcpConnectorKeyCancel"),
                                   QStringLiteral("mcpConnectorKeySave"));
    // The text is passed on as the dialog returns it; configureApiKey trims it.
    co_return co_await asking;
}

QCoro::Task<std::optional<QString>> askMcpConfigText(QWidget *context, McpConfigDialogTexts texts)
{
    TextInputDialog::Options options;
    options.title = texts.title;
    StyledLabel *note = connectorDialogText(texts.note, &AppPalette::textSecondary);
    note->setObjectName(QStringLiteral("mcpConfigNote"));
    options.leading.append(note);
    options.hint = texts.hint;
    options.initialText = texts.initialText;
    options.obscure = false;
    options.maxLines = 8;
    options.width = 560;
    const QString confirm = texts.confirm;
    // Each button submits an id, which comes back in the result: "ok" is tested at the end, so the
    // two places must use the same word. The label is captured by value, so the buttons do not
    // depend on the texts parameter.
    options.actions = [confirm](QWidget *, std::function<void(QString)> submit) {
        auto *cancel = new CorvanaButton(QStringLiteral("取消"), [submit] { submit(QStringLiteral("cancel")); },
                                         CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
        auto *ok = new CorvanaButton(confirm, [submit] { submit(QStringLiteral("ok")); },
                                     CorvanaButtonVariant::primary, CorvanaButtonSize::small);
        cancel->setObjectName(QStringLiteral("mcpConfigCancel"));
        ok->setObjectName(QStringLiteral("mcpConfigConfirm"));
        return QList<QWidget *>{cancel, ok};
    };
    // The task is started here but awaited only further down. QCoro runs it up to its first
    // suspension, so the dialog can already be the topmost route and its field can be adjusted
    // before the user answers.
    auto asking = SecretInputDialog::show(context, std::move(options));
    // Compact JSON has no spaces to wrap at: wrap anywhere and start at its head.
    if (DialogRoute *route = DialogRoute::topmost()) {
        if (auto *field = route->findChild<FormTextField *>(); field && field->plainTextEdit()) {
            field->plainTextEdit()->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            field->plainTextEdit()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // A long initial text would otherwise be shown from wherever the cursor was left, with
            // the start of the configuration out of view.
            field->plainTextEdit()->moveCursor(QTextCursor::Start);
        }
    }
    const std::optional<TextDialogResult> answer = co_await asking;
    // A dialog closed without a result and a click on cancel both give nothing. An empty text
    // confirmed with ok is still returned, and the caller's parser has to deal with it.
    if (!answer || answer->id != u"ok")
        co_return std::nullopt;
    co_return answer->text;
}

} // namespace corvana
