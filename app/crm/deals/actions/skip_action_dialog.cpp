/*
 * Asks for one line of text under two buttons and turns the way the dialog is left into an
 * optional string. Only the confirm button writes the shared result, so the cancel button, the
 * close icon and a dismissal all leave it empty. A caller can therefore tell a confirmed blank
 * reason (an empty string) from no answer at all.
 */
#include "app/crm/deals/actions/skip_action_dialog.h"

#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"

#include <QPointer>

#include <memory>

namespace corvana {

QCoro::Task<std::optional<QString>> SkipActionDialog::show(QWidget *context)
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    auto result = std::make_shared<std::optional<QString>>();

    FormTextField::Options field;
    field.hint = QStringLiteral("填写跳过原因（可选）");
    field.maxLength = maxReasonLength;
    field.autofocus = true;
    auto *reason = new FormTextField(std::move(field));
    QPointer<FormTextField> reasonGuard(reason);

    auto close = [guard] {
        if (guard && !guard->isFinished())
            guard->finish(0);
    };
    auto confirm = [guard, reasonGuard, result] {
        if (!guard || guard->isFinished())
            return;
        *result = reasonGuard ? reasonGuard->text().trimmed() : QString();
        // Comes after the result is written, because finishing the route lets the awaiting
        // coroutine go on and read it.
        guard->finish(1);
    };
    DialogFrame::Options frame;
    frame.title = QStringLiteral("跳过行动");
    frame.content = reason;
    frame.onClose = close;
    frame.actions = {new CorvanaButton(QStringLiteral("取消"), close, CorvanaButtonVariant::secondary),
                     new CorvanaButton(QStringLiteral("确认跳过"), confirm, CorvanaButtonVariant::primary)};
    route->setContent(new DialogFrame(std::move(frame)));
    route->setOnDismiss(close);
    route->present();
    co_await route->answer();
    co_return *result;
}

} // namespace corvana
