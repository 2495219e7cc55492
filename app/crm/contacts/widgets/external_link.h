#pragma once

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace corvana {

// What the system says handles a URL scheme: the handler's desktop file (empty
// when none is named), or none when it could not be asked (no xdg-mime).
using SchemeHandlerRunner = std::function<QCoro::Task<std::optional<QString>>(QString scheme)>;
// Replaceable so tests never start a process; an empty runner restores the default.
void setSchemeHandlerRunner(SchemeHandlerRunner runner);
// `xdg-mime query default x-scheme-handler/<scheme>`, at most 2 s.
QCoro::Task<std::optional<QString>> querySchemeHandler(QString scheme);

// Asks the system to open the link in an outside application; only http,
// https, mailto and tel links are handed on, any other one counts as not
// opened. Qt's opener on
// Linux answers true as soon as it could start xdg-open, so for tel: and
// mailto: the handler is asked first and none named counts as not opened.
// When it is not opened (or opening raised, logged as "打开外部链接失败"
// under "ClientDetail") and the context is still shown, an error toast titled
// "无法打开" says `failureText`. Answers whether it was opened.
QCoro::Task<bool> openExternalLink(QWidget *context, QUrl link, QString failureText);

// The "tel" link of a phone and the "mailto" link of an address, both trimmed.
[[nodiscard]] QUrl dialPhone(const QString &phone);
[[nodiscard]] QUrl mailTo(const QString &email);

} // namespace corvana
