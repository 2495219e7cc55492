#pragma once

#include "app/core/json.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

namespace corvana {

// What a host lookup answered: its addresses in lookup order, or the socket
// layer's failure text.
struct HostLookup
{
    QList<QHostAddress> addresses;
    std::optional<QString> error;
};

// How the fetch finds and judges addresses. The defaults look names up with
// the system resolver and refuse every private and reserved address; tests on
// loopback put their own in.
struct WebFetchOptions
{
    std::function<QCoro::Task<HostLookup>(QString host)> resolve;
    std::function<bool(const QHostAddress &)> isBlocked;
    std::chrono::milliseconds stepTimeout{15'000};
    std::chrono::milliseconds addressTimeout{5'000};
    // A body that trickles in stops here with what has arrived.
    std::chrono::milliseconds bodyTimeout{30'000};
};

struct WebPage
{
    QString finalUrl;
    QString title;
    QString text;
};

struct PageText
{
    QString title;
    QString text;
};

// On the raw bytes: anything but 4 or 16 bytes is refused, as are loopback,
// private, link-local, carrier-grade NAT, benchmark, multicast and reserved
// ranges, also inside IPv4-compatible, mapped, NAT64 and 6to4 forms.
[[nodiscard]] bool isBlockedAddress(const QByteArray &raw);
[[nodiscard]] bool isBlockedAddress(const QHostAddress &address);
[[nodiscard]] QByteArray addressBytes(const QHostAddress &address);

// The system resolver: an address literal answers itself.
QCoro::Task<HostLookup> lookUpHost(QString host);

// Title and plain text of a page (scripts, styles and tags gone, six entities decoded).
[[nodiscard]] PageText pageToText(const QString &page);
[[nodiscard]] QString decodeEntities(QString text);

// Successful results by requested URL: 20 entries, 900 s each, oldest out first.
[[nodiscard]] std::optional<QString> webFetchCacheGet(const QString &url);
void webFetchCachePut(const QString &url, const QString &result);
void clearWebFetchCache();

// The agent's "web_fetch" tool: one http(s) page as title, final address and
// plain text. The model chooses the URL, so every host is looked up and
// refused when any of its addresses is private or reserved, connections go
// only to the addresses that passed (https too, the certificate checked
// against the host name), and every redirect is vetted again. Never throws:
// every outcome is a text for the model.
class WebFetchTool
{
public:
    static constexpr int maxRedirects = 3;
    static constexpr qsizetype maxBodyBytes = 524'288;
    static constexpr qsizetype maxTextChars = 6000;

    explicit WebFetchTool(WebFetchOptions options = {});

    // The function the model is offered: name, description, parameters.
    [[nodiscard]] static Json definition();

    QCoro::Task<QString> call(Json arguments);
    // The page, or the error text.
    QCoro::Task<std::variant<WebPage, QString>> fetchPage(QString url);
    // The host's addresses, or the error text.
    QCoro::Task<std::variant<QList<QHostAddress>, QString>> resolveAndVet(QString host);

private:
    WebFetchOptions m_options;
};

} // namespace corvana
