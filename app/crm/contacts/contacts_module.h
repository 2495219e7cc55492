#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

class QWidget;

namespace corvana {

class ShellRegistry;
struct PageRequest;

// The stand-in client page of a "/client" request, with a column beside the
// contacts when `side` gives one (client id, route arguments).
using ClientPageSide = std::function<QWidget *(const QString &clientId, const QVariantMap &arguments)>;
QWidget *buildClientStandInPage(const PageRequest &request, QString *error, const ClientPageSide &side = {});

// The contacts area: the client page ("/client", the contacts column until the
// full client page exists) and the client list's open action.
void registerContactsInto(ShellRegistry &registry);

} // namespace corvana
