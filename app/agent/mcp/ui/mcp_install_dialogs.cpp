/*
 * Builds the dialogs shown before a connector is installed or a key is stored, plus the card for
 * the built-in web search. The yes/no dialogs put a DialogFrame on a DialogRoute, and every way
 * out of them ends in an integer code, where 1 means go ahead. The key prompts go through
 * SecretInputDialog instead; their buttons submit a string id, and the coroutine turns that id and
 * the field's text into an optional. In both shapes the caller awaits the task, and leaving the
 * dialog without a choice gives the negative answer. The helpers in the unnamed namespace supply
 * the text, icon rows and columns that the dialog bodies are made of.
 */
#include "app/agent/mcp/ui/mcp_install_dialogs.h"

#include "app/account/account_settings.h"
#include "app/agent/mcp/ui/mcp_widgets.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_input_dialog.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

// `role` is a pointer to a palette member rather than a colour, so the colour is looked up in
// whichever palette the style callback is handed. A `lineHeight` of 0 or less leaves the label's
// own line height alone, as the 12 px notes below do.
StyledLabel *dialogText(const QString &text, QColor AppPalette::*role, int size = 13, double lineHeight = 1.5)
{
    auto *label = new StyledLabel(text, [role, size](const AppPalette &p) { return textStyle(size, 400, p.*role); });
    label->setWordWrap(true);
    if (lineHeight > 0)
        label->setLineHeight(lineHeight);
    return label;
}

// The exact command a local server will be started with: nothing is run unseen.
StyledLabel *commandLineText(const QString &commandLine)
{
    auto *label = new StyledLabel(commandLine, [](const AppPalette &p) {
        TextStyle style = textStyle(12, 400, p.textPrimary);
        style.font.setFamilies({QStringLiteral("monospace")});
        // The style hint lets Qt fall back to another fixed-pitch font when no family named
        // "monospace" is found.
        style.font.setStyleHint(QFont::Monospace);
        return style;
    });
    label->setObjectName(QStringLiteral("mcpCommandLine"));
    label->setWordWrap(true);
    // Selectable text lets the user copy the command and check it elsewhere before agreeing.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A glyph and a wrapping text in one colour.
QWidget *iconLine(Glyph glyph, const QString &text, QColor AppPalette::*role)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Stretch 0 here and 1 for the text give the label all the remaining width to wrap in; the top
    // alignment keeps the glyph beside the first line when the text runs to several.
    row->addWidget(IconButton::mark(glyph, 16, role, line), 0, Qt::AlignTop);
    row->addWidget(dialogText(text, role), 1);
    return line;
}

// Stacks the children from top to bottom in list order. Adding them to the layout makes them
// children of the box, so parentless widgets may be passed in and are deleted with it.
QWidget *dialogColumn(QList<QWidget *> children)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *child : children)
        layout->addWidget(child);
    return box;
}

} // namespace

QCoro::Task<bool> confirmMcpRuntime(QWidget *context, McpMarketPreset preset)
{
    // The coroutine waits on this route while the callbacks below may fire at any time, so they
    // hold it through a QPointer, which turns null once the route is deleted.
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    // `answer(code)` does not answer yet: it makes the callback that will. The first callback to
    // run finishes the route with its code; later ones see isFinished() and do nothing, so a
    // dismissal that follows a click on the install button cannot turn the 1 back into 0.
    auto answer = [guard](int code) {
        return [guard, code] {
            if (guard && !guard->isFinished())
                guard->finish(code);
        };
    };
    auto *notice = new QWidget;
    auto *noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(6);
    noticeRow->addWidget(IconButton::mark(Glyph::chip, 16, &AppPalette::warning, notice), 0, Qt::AlignTop);
    // A preset without a runtime notice still gets this row, with the icon beside an empty text.
    noticeRow->addWidget(dialogText(mcpRuntimeNotice(preset).value_or(QString()), &AppPalette::textSecondary), 1);
    QWidget *body = dialogColumn({notice,
                            dialogText(QStringLiteral("本机没有该运行时的话，安装后插件也启动不了。"),
                                       &AppPalette::textTertiary, 12, 0),
                            dialogText(QStringLiteral("将在本机启动："), &AppPalette::textSecondary, 12, 0),
                            commandLineText(mcpPresetCommandLine(preset))});
    auto *cancel = new CorvanaButton(QStringLiteral("取消"), answer(0), CorvanaButtonVariant::secondary,
                                     CorvanaButtonSize::small);
    auto *install = new CorvanaButton(QStringLiteral("仍要安装"), answer(1), CorvanaButtonVariant::primary,
                                      CorvanaButtonSize::small);
    cancel->setObjectName(QStringLiteral("mcpRuntimeCancel"));
    install->setObjectName(QStringLiteral("mcpRuntimeInstall"));
    DialogFrame::Options options;
    options.title = QStringLiteral("安装「") + preset.name + QStringLiteral("」前请确认");
    options.content = body;
    options.actions = {cancel, install};
    // The frame's close control, the route's dismissal and the cancel button all answer 0. Each
    // needs its callback, since the await below resumes only when the route gets its answer.
    options.onClose = answer(0);
    route->setContent(new DialogFrame(std::move(options)));
    route->setOnDismiss(answer(0));
    // Runs after setContent so that the whole tree, body and buttons included, is styled before
    // the route is presented.
    ThemeProvider::restyleTree(route);
    route->present();
    auto answering = route->answer();
    const int code = co_await answering;
    co_return code == 1;
}

// The optional parts of the text appear only when given: a missing hint, a missing notice or an
// empty command line simply leaves its piece out.
QCoro::Task<std::optional<McpInstallKey>> askMcpInstallKey(QWidget *context, QString name,
                                                          std::optional<QString> keyHint,
                                                          std::optional<QString> runtimeNotice,
                                                          QString commandLine)
{
    QString intro = QStringLiteral("「") + name + QStringLiteral("」需要 API Key");
    // With the name "Foo" and the hint "sk-…" the line reads 「Foo」需要 API Key（sk-…）; without a hint
    // it ends after "Key".
    if (keyHint)
        intro += QStringLiteral("（") + *keyHint + QStringLiteral("）");
    TextInputDialog::Options options;
    options.title = QStringLiteral("配置 API Key");
    options.leading.append(dialogText(intro, &AppPalette::textSecondary));
    options.leading.append(
        dialogText(QStringLiteral("可先安装、稍后在「已安装」列表点钥匙图标补全；未配置 Key 前该插件在对话中不可用"),
                   &AppPalette::textTertiary, 12, 0));
    if (runtimeNotice)
        options.leading.append(dialogText(*runtimeNotice, &AppPalette::warning, 12, 0));
    if (!commandLine.isEmpty())
        options.leading.append(commandLineText(commandLine));
    options.hint = QStringLiteral("粘贴 API Key");
    options.obscure = true;
    options.maxLines = 1;
    // Each button hands `submit` only its id. What was typed arrives separately in the result's
    // `text`, so the ids here must match the ones compared after the await.
    options.actions = [](QWidget *, std::function<void(QString)> submit) {
        // "取消" answers like the close control: no decision.
        auto *cancel = new CorvanaButton(QStringLiteral("取消"), [submit] { submit(QStringLiteral("cancel")); },
                                         CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
        auto *skip = new CorvanaButton(QStringLiteral("跳过（稍后配置）"), [submit] { submit(QStringLiteral("skip")); },
                                       CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
        auto *save = new CorvanaButton(QStringLiteral("保存并安装"), [submit] { submit(QStringLiteral("save")); },
                                       CorvanaButtonVariant::primary, CorvanaButtonSize::small);
        cancel->setObjectName(QStringLiteral("mcpKeyCancel"));
        skip->setObjectName(QStringLiteral("mcpKeySkip"));
        save->setObjectName(QStringLiteral("mcpKeySave"));
        return QList<QWidget *>{cancel, skip, save};
    };
    auto asking = SecretInputDialog::show(context, std::move(options));
    const std::optional<TextDialogResult> answer = co_await asking;
    // A missing result and a result without an id both count as no decision. The id has to be
    // checked before it is dereferenced, which the order of this condition ensures.
    if (!answer || !answer->id || *answer->id == u"cancel")
        co_return std::nullopt;
    McpInstallKey key;
    // Only "save" reads the field. Text typed before choosing "skip" is dropped, and the key stays
    // empty.
    if (*answer->id == u"save")
        key.key = answer->text.trimmed();
    // Derived from the key and not from the button: saving "  " trims to an empty key and is
    // reported as skipped, just like "skip", while " abc " gives the key "abc" and skipped =
    // false.
    key.skipped = key.key.isEmpty();
    co_return key;
}

// With `stored` set, the field starts out holding kMcpSecretMask. Saving it unchanged returns that
// mask as the text, so the caller has to tell it from a newly typed key.
QCoro::Task<std::optional<QString>> askWebSearchKey(QWidget *context, bool stored)
{
    const QString signUp = AccountSettings::webSearchSignUpUrl();
    TextInputDialog::Options options;
    options.title = QStringLiteral("配置 Tavily API Key");
    options.leading.append(dialogText(QStringLiteral("联网搜索（内置直连）的 Tavily Key，保存后对话即刻生效、不计积分；")
                                          + signUp + QStringLiteral(" 免费注册获取"),
                                      &AppPalette::textSecondary));
    options.hint = QStringLiteral("tvly-…");
    // The stored key never goes back into an editable field.
    options.initialText = stored ? kMcpSecretMask : QString();
    options.obscure = true;
    options.maxLines = 1;
    auto asking = askMcpSecretText(context, std::move(options), QStringLiteral("mcpSearchKeyCancel"),
                                   QStringLiteral("mcpSearchKeySave"));
    co_return co_await asking;
}

// Replaces any `actions` the caller put in the options; the other fields are passed on as they
// are. The text is returned untrimmed, and saving an empty field gives an empty string, which
// differs from the none of a cancel.
QCoro::Task<std::optional<QString>> askMcpSecretText(QWidget *context, TextInputDialog::Options options,
                                                     QString cancelName, QString saveName)
{
    options.actions = [cancelName, saveName](QWidget *, std::function<void(QString)> submit) {
        auto *cancel = new CorvanaButton(QStringLiteral("取消"), [submit] { submit(QStringLiteral("cancel")); },
                                         CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
        auto *save = new CorvanaButton(QStringLiteral("保存"), [submit] { submit(QStringLiteral("save")); },
                                       CorvanaButtonVariant::primary, CorvanaButtonSize::small);
        cancel->setObjectName(cancelName);
        save->setObjectName(saveName);
        return QList<QWidget *>{cancel, save};
    };
    auto asking = SecretInputDialog::show(context, std::move(options));
    const std::optional<TextDialogResult> answer = co_await asking;
    // An id that is not set compares unequal to "save", so it ends up here as well without a
    // separate check.
    if (!answer || answer->id != u"save")
        co_return std::nullopt;
    co_return answer->text;
}

// Can return true only when the preset is neither installed nor `localOnly`: in the other cases no
// control carries code 1.
QCoro::Task<bool> showMcpPresetDetails(QWidget *context, McpMarketPreset preset, bool installed, bool localOnly)
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    auto answer = [guard](int code) {
        return [guard, code] {
            if (guard && !guard->isFinished())
                guard->finish(code);
        };
    };
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(8);
    headRow->addWidget(new McpServiceAvatar(preset.icon, preset.name));
    if (preset.needsKey)
        headRow->addWidget(new McpStatusBadge(QStringLiteral("需 Key")));
    if (installed)
        headRow->addWidget(new McpStatusBadge(QStringLiteral("已安装"), &AppPalette::success, true));
    headRow->addStretch(1);
    QList<QWidget *> parts{head, dialogText(preset.description, &AppPalette::textPrimary, 13, 1.6)};
    if (localOnly) {
        parts.append(iconLine(Glyph::infoOutline,
                              QStringLiteral("stdio 连接器在本机启动，需要在本地模式下安装；当前是云端模式，无法安装。"),
                              &AppPalette::textSecondary));
    }
    // These rows depend on the preset alone, so they also show for an installed one. The key hint
    // needs both `needsKey` and a hint text.
    if (const auto notice = mcpRuntimeNotice(preset))
        parts.append(iconLine(Glyph::chip, *notice, &AppPalette::warning));
    if (preset.needsKey && preset.keyHint)
        parts.append(iconLine(Glyph::lock, *preset.keyHint, &AppPalette::warning));
    if (preset.command)
        parts.append(commandLineText(mcpPresetCommandLine(preset)));
    auto *close = new CorvanaButton(QStringLiteral("关闭"), answer(0), CorvanaButtonVariant::secondary,
                                    CorvanaButtonSize::small);
    close->setObjectName(QStringLiteral("mcpPresetClose"));
    QList<QWidget *> actions{close};
    if (!installed) {
        // For a local-only preset the button stays visible as an explanation but gets an empty
        // callback, so it has no way to finish the route. An installed preset gets no such button
        // at all.
        auto *install = new CorvanaButton(localOnly ? QStringLiteral("仅本地模式可用") : QStringLiteral("安装"),
                                          localOnly ? std::function<void()>() : answer(1),
                                          CorvanaButtonVariant::primary, CorvanaButtonSize::small);
        if (!localOnly)
            install->setIcon(glyphIcon(Glyph::arrowDown));
        install->setObjectName(QStringLiteral("mcpPresetDetailsInstall"));
        actions.append(install);
    }
    DialogFrame::Options options;
    options.title = preset.name;
    // `parts` must be complete by now, because the column takes the widgets that are in the list
    // at this moment.
    options.content = dialogColumn(parts);
    options.actions = actions;
    options.onClose = answer(0);
    route->setContent(new DialogFrame(std::move(options)));
    route->setOnDismiss(answer(0));
    ThemeProvider::restyleTree(route);
    route->present();
    auto answering = route->answer();
    const int code = co_await answering;
    co_return code == 1;
}

// Null and an empty string both mean not configured. The key is not trimmed, so one made of spaces
// counts as configured.
McpCardModel webSearchCardModel(const std::optional<QString> &key)
{
    const bool configured = key && !key->isEmpty();
    McpCardModel card;
    card.id = QStringLiteral("builtin_web_search");
    card.name = QStringLiteral("联网搜索（Tavily）");
    card.icon = QStringLiteral("🔎");
    card.transportLabel = QStringLiteral("内置直连");
    card.subtitle = configured
        ? QStringLiteral("已配置 Key · 本地直连不计积分，对话即刻可联网查询")
        : QStringLiteral("配置 Tavily Key（") + AccountSettings::webSearchSignUpUrl()
            + QStringLiteral(" 免费注册）后可联网查询，本地直连不计积分");
    // Both flags follow from the key's presence; nothing is contacted here, so `connected` does
    // not say that the search service accepted the key.
    card.enabled = configured;
    card.connected = configured;
    return card;
}

} // namespace corvana
