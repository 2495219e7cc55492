/*
 * Asks the user to edit a screenshot's recognised text, and to confirm deletes, in coroutines that
 * finish when the dialogs answer. The loop in `run` knows no widgets: it gets its two questions as
 * callbacks, and `show` supplies the ones that open real dialogs. An empty optional means "keep
 * the old text", an empty string means "clear it", and callers must keep the two apart.
 */
#include "app/intake/recognised_text_editor_dialog.h"

#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/text_input_dialog.h"

#include <QPointer>
#include <QWidget>

namespace corvana {

QCoro::Task<std::optional<QString>> RecognisedTextEditorDialog::run(QString initialText, Ask ask,
                                                                    ConfirmBlank confirmBlank)
{
    QString text = initialText;
    for (;;) {
        auto asking = ask(text);
        const std::optional<QString> saved = co_await asking;
        if (!saved)
            co_return std::nullopt;
        if (!saved->trimmed().isEmpty())
            co_return saved;
        auto confirming = confirmBlank();
        const bool clear = co_await confirming;
        // The only way an empty string comes back: three typed spaces, once confirmed, are
        // answered as "".
        if (clear)
            co_return QString();
        text = *saved; // the spaces stay in the field
    }
}

QCoro::Task<std::optional<QString>> RecognisedTextEditorDialog::show(QWidget *context, QString initialText)
{
    QPointer<QWidget> guard(context);
    Ask ask = [guard](QString text) -> QCoro::Task<std::optional<QString>> {
        if (!guard)
            co_return std::nullopt;
        TextInputDialog::Options options;
        options.title = QStringLiteral("编辑识别文字");
        options.leading = {DialogFrame::bodyText(QStringLiteral("修改 AI 识别的原始文字，修改后可再次点击「AI 汇总」重新提取。"))};
        options.hint = QStringLiteral("截图中的文字内容");
        options.initialText = text;
        options.maxLines = 10;
        options.width = 520;
        // The ids given to `submit` come back as the answer's `id`, so "save" must match the
        // comparison below.
        options.actions = [](QWidget *, std::function<void(QString)> submit) {
            auto *cancel = new TextButton(QStringLiteral("取消"), [submit] { submit(QStringLiteral("cancel")); });
            auto *save = new CorvanaButton(QStringLiteral("保存"), [submit] { submit(QStringLiteral("save")); },
                                           CorvanaButtonVariant::primary, CorvanaButtonSize::small);
            cancel->setObjectName(QStringLiteral("editorCancel"));
            save->setObjectName(QStringLiteral("editorSave"));
            return QList<QWidget *>{cancel, save};
        };
        auto showing = TextInputDialog::show(guard, std::move(options));
        const std::optional<TextDialogResult> answer = co_await showing;
        // The cancel button, a dialog without an answer and a context destroyed meanwhile all end
        // the edit with no text.
        if (!guard || !answer || answer->id != u"save")
            co_return std::nullopt;
        co_return answer->text;
    };
    ConfirmBlank confirmBlank = [guard]() -> QCoro::Task<bool> {
        if (!guard)
            co_return false;
        ConfirmDialogOptions options;
        options.confirmText = QStringLiteral("确认");
        const bool confirmed = co_await showConfirmDialog(guard, QStringLiteral("保存空内容将清除该截图的识别文字，确定继续吗？"),
                                                          QStringLiteral("清空识别文字"), options);
        // A context that died during the question counts as "no"; `run` then asks again, and the
        // dead guard ends the edit without clearing anything.
        co_return confirmed && guard;
    };
    auto running = run(std::move(initialText), std::move(ask), std::move(confirmBlank));
    auto result = co_await running;
    co_return result;
}

QCoro::Task<bool> confirmScreenshotDelete(QWidget *context, bool localMode)
{
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("删除");
    options.destructive = true;
    // The texts promise different deletes, so `localMode` must match what the caller deletes
    // afterwards.
    const QString message =
        localMode ? QStringLiteral("确认删除这条截图识别记录？仅删除本条记录（不可恢复）；截图文件与已归档的跟进记录不会被删除。")
                  : QStringLiteral("确认删除这张截图？将同时删除截图文件与该截图关联的跟进记录（含归档时生成的跟进），不可恢复。");
    const bool confirmed = co_await showConfirmDialog(context, message, QStringLiteral("删除截图"), options);
    co_return confirmed;
}

} // namespace corvana
