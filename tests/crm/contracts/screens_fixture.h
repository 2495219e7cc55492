#pragma once

#include "app/ui_kit/dialog_frame.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/fake_contract_routes.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>

namespace corvana::test {

// The widget of type W in the dialog on top, if one shows.
template <typename W>
W *topmostIn()
{
    DialogRoute *route = DialogRoute::topmost();
    if (!route)
        return nullptr;
    if (auto *w = qobject_cast<W *>(route->content()))
        return w;
    return route->findChild<W *>();
}

// The message of the "提示" alert on screen, empty without one.
inline QString alertMessage()
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == u"formAlertMessage" && w->isVisible())
            if (auto *label = qobject_cast<QLabel *>(w)) {
                QString text = label->text(); // the frame's body text is rich text
                text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
                return text;
            }
    return {};
}

// Closes the alert on screen through its "确定".
inline void closeAlert()
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == u"formAlertOk" && w->isVisible())
            if (auto *c = qobject_cast<Clickable *>(w)) {
                c->activate();
                break;
            }
    QTest::qWait(20);
}

inline void addContact(SyncFixture &fx, const QString &id, const QString &clientId, const QString &name)
{
    LocalContactsCompanion row;
    row.set(LocalContactsTable::id, id)
        .set(LocalContactsTable::clientId, std::optional<QString>(clientId))
        .set(LocalContactsTable::name, name)
        .set(LocalContactsTable::createdAt, DateTime::local(2024, 5, 1, 9));
    fx.insert(row);
}

} // namespace corvana::test
