#pragma once

#include "app/ui_kit/clickable.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/toast.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"

#include <QList>
#include <QStringList>
#include <QUrlQuery>

namespace corvana::test {

// The "offset" of every request to `path`, in order.
inline QList<int> requestedOffsets(const FakeBackend &backend, const QString &path)
{
    QList<int> out;
    for (const RecordedRequest &r : backend.requestsTo(path))
        out << QUrlQuery(r.url).queryItemValue(QStringLiteral("offset")).toInt();
    return out;
}

// Presses the control named `objectName` of the dialog on top, once it shows.
inline bool pressDialogControl(const QString &objectName)
{
    const auto find = [&objectName]() -> Clickable * {
        DialogRoute *route = DialogRoute::topmost();
        return route ? route->findChild<Clickable *>(objectName) : nullptr;
    };
    if (!waitUntil([&] { return find() != nullptr; }))
        return false;
    find()->activate();
    return true;
}

// The messages of the toasts raised over `window`.
inline QStringList raisedToasts(QWidget *window)
{
    QStringList out;
    for (ToastView *toast : window->findChildren<ToastView *>())
        out << toast->message();
    return out;
}

} // namespace corvana::test
