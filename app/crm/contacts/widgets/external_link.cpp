/*
 * Opens web, mail and telephone links through the system and tells the user when that fails.
 * openExternalLink() refuses other schemes, asks for tel and mailto whether the desktop has a
 * handler, and only then calls openExternalUrl(). The question goes to the function set by
 * setSchemeHandlerRunner(), or to xdg-mime when none is set.
 */
#include "app/crm/contacts/widgets/external_link.h"

#include "app/account/device_flow.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/ui_kit/toast.h"

#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <qcoro/qcoroprocess.h>

#include <chrono>
#include <memory>

namespace corvana {

namespace {

SchemeHandlerRunner &runner()
{
    static SchemeHandlerRunner value;
    return value;
}

QUrl linkOf(const QString &scheme, const QString &path)
{
    QUrl url;
    url.setScheme(scheme);
    // setPath() reads the text as decoded, so a "#" in a phone number stays in the path instead of
    // starting a fragment.
    url.setPath(path.trimmed());
    return url;
}

bool needsHandlerCheck(const QUrl &link)
{
    return link.scheme() == QStringLiteral("tel") || link.scheme() == QStringLiteral("mailto");
}

// Links come from synced, imported and AI-read records: only web, mail and
// telephone links reach the system opener, never file:, smb: or our own scheme.
bool isOpenableScheme(const QUrl &link)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                     QStringLiteral("tel")};
    return link.isValid() && schemes.contains(link.scheme().toLower());
}

} // namespace

void setSchemeHandlerRunner(SchemeHandlerRunner value)
{
    runner() = std::move(value);
}

// No value means the question could not be answered, an empty text that no handler was named,
// other text is the handler. Starting and finishing may take up to 2 s each.
QCoro::Task<std::optional<QString>> querySchemeHandler(QString scheme)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (program.isEmpty())
        co_return std::nullopt;
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments({QStringLiteral("query"), QStringLiteral("default"),
                           QStringLiteral("x-scheme-handler/") + scheme});
    auto wrapped = qCoro(process.get());
    auto started = wrapped.start(QIODevice::ReadOnly, std::chrono::seconds(2));
    if (!co_await started)
        co_return std::nullopt;
    auto finished = wrapped.waitForFinished(std::chrono::seconds(2));
    if (!co_await finished) {
        // Gives the killed process a moment to end before its QProcess is destroyed on return.
        process->kill();
        process->waitForFinished(100);
        co_return std::nullopt;
    }
    co_return QString::fromUtf8(process->readAllStandardOutput()).trimmed();
}

QCoro::Task<bool> openExternalLink(QWidget *context, QUrl link, QString failureText)
{
    QPointer<QWidget> guard(context);
    bool opened = false;
    try {
        if (isOpenableScheme(link)) {
            std::optional<QString> handler;
            if (needsHandlerCheck(link)) {
                auto ask = runner() ? runner()(link.scheme()) : querySchemeHandler(link.scheme());
                handler = co_await ask;
            }
            // An unanswered question still lets the link through: no value opens it, "" does not.
            opened = (!handler || !handler->isEmpty()) && openExternalUrl(link);
        }
    } catch (...) {
        Logger::error(QStringLiteral("打开外部链接失败"), QStringLiteral("ClientDetail"),
                      describeException(std::current_exception()));
        opened = false;
    }
    // A refused scheme, a missing handler, a failed opening and an exception all end in this
    // toast, provided the context is still on screen.
    if (!opened && guard && guard->isVisible()) {
        ErrorToastOptions options;
        options.title = QStringLiteral("无法打开");
        showErrorToast(guard, failureText, options);
    }
    co_return opened;
}

QUrl dialPhone(const QString &phone)
{
    return linkOf(QStringLiteral("tel"), phone);
}

QUrl mailTo(const QString &email)
{
    return linkOf(QStringLiteral("mailto"), email);
}

} // namespace corvana
