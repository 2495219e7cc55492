/*
 * Builds a dialog around one text field, presents it and suspends until its route is answered.
 * Every way of closing goes through closeWith(), which stores the id and the text in a result
 * shared with the waiting coroutine.
 */
#include "app/ui_kit/text_input_dialog.h"

#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"

#include <QVBoxLayout>

#include <memory>

namespace corvana {

QCoro::Task<std::optional<TextDialogResult>> TextInputDialog::show(QWidget *context, Options options)
{
    auto *route = new DialogRoute(context);
    // The callbacks may be called after the dialog is gone, so they hold guarded pointers and a
    // share of the result, not references into this coroutine.
    QPointer<DialogRoute> guard(route);
    auto result = std::make_shared<std::optional<TextDialogResult>>();

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (QWidget *w : std::as_const(options.leading))
        column->addWidget(w);
    FormTextField::Options fieldOptions;
    fieldOptions.label = options.label;
    fieldOptions.hint = options.hint;
    fieldOptions.text = options.initialText;
    fieldOptions.obscure = options.obscure;
    fieldOptions.autofocus = options.autofocus;
    fieldOptions.compact = options.compact;
    fieldOptions.maxLines = options.maxLines;
    auto *field = new FormTextField(std::move(fieldOptions), body);
    QPointer<FormTextField> fieldGuard(field);
    column->addWidget(field);
    for (QWidget *w : std::as_const(options.trailing))
        column->addWidget(w);

    auto closeWith = [guard, fieldGuard, result](std::optional<QString> id) {
        // The first close wins; a second submit or dismissal leaves the stored result alone.
        if (!guard || guard->isFinished())
            return;
        *result = TextDialogResult{std::move(id), fieldGuard ? fieldGuard->text() : QString()};
        // The result is written first, because finishing the route lets the coroutine go on and
        // read it.
        guard->finish(1);
    };
    auto submit = [closeWith](QString id) { closeWith(std::move(id)); };
    auto close = [closeWith] { closeWith(std::nullopt); };

    DialogFrame::Options frame;
    frame.title = options.title;
    frame.content = body;
    frame.width = options.width;
    frame.onClose = close;
    if (options.actions)
        frame.actions = options.actions(route, submit);
    route->setContent(new DialogFrame(std::move(frame)));
    route->setOnDismiss(close);
    route->present();
    co_await route->answer();
    // Still empty if the wait ended without closeWith() having stored anything.
    co_return *result;
}

} // namespace corvana
