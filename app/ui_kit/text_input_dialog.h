#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace corvana {

// What the dialog closed with: the submitted id (none when it was closed
// without one: close icon, backdrop, Escape) and the field's text at that moment.
struct TextDialogResult
{
    std::optional<QString> id;
    QString text;
};

// A dialog frame around one text field, with caller-built views above and below
// and an action row built around `submit`. It owns its field.
class TextInputDialog
{
public:
    using ActionsBuilder = std::function<QList<QWidget *>(QWidget *context, std::function<void(QString id)> submit)>;

    struct Options
    {
        QString title{};
        QList<QWidget *> leading{};
        QList<QWidget *> trailing{};
        QString label{};
        ActionsBuilder actions{};
        QString hint{};
        QString initialText{};
        bool obscure = false;
        bool autofocus = true;
        bool compact = false;
        int maxLines = 1;
        std::optional<int> width{};
    };

    // None only when the dialog went away without closing (its window was destroyed).
    static QCoro::Task<std::optional<TextDialogResult>> show(QWidget *context, Options options);
};

// Masked for keys, several lines for pasted text. A dismissal outside answers a
// result without id, the same as the close control: callers treat both as cancel.
using SecretInputDialog = TextInputDialog;

} // namespace corvana
