#pragma once

#include "app/agent/mcp/mcp_waiter.h"
#include "app/core/http/byte_lines.h"
#include "app/core/http/http_types.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkReply;

namespace corvana {

class HttpClient;

struct McpStreamLimits
{
    std::chrono::milliseconds headerTimeout{30'000};
    std::chrono::milliseconds silenceTimeout{30'000}; // 0: a stream may stay silent
    qint64 maxBytes = 16 * 1024 * 1024;                // 0: no limit on the whole body
    qint64 maxLine = 16 * 1024 * 1024; // a longer line is dropped whole, also on an endless stream
};

// One request to an MCP server whose answer is read as it arrives: whole
// (body()) or line by line (lines()). Carries only the headers it is given,
// never the backend session's. The reply is aborted when this is destroyed.
class McpStreamReply : public QObject
{
    Q_OBJECT
public:
    McpStreamReply(std::shared_ptr<HttpClient> http, const QByteArray &method, const QUrl &url,
                   const HttpHeaders &headers, const QByteArray &body, McpStreamLimits limits,
                   QObject *parent = nullptr);
    ~McpStreamReply() override;

    [[nodiscard]] bool headersArrived() const { return m_status > 0; }
    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] QByteArray header(const QByteArray &name) const;
    [[nodiscard]] bool isEventStream() const;
    [[nodiscard]] bool isEnded() const { return m_ended; }
    // Empty when the answer arrived whole (or the stream ended cleanly).
    [[nodiscard]] const QString &errorText() const { return m_error; }
    [[nodiscard]] bool timedOut() const { return m_timedOut; }

    // In line mode each chunk goes to lines() and nothing is kept in body().
    void setLineMode(bool on);
    [[nodiscard]] QList<QByteArray> takeLines();
    [[nodiscard]] const QByteArray &body() const { return m_body; }
    void abort();
    // Woken with every change; what coroutines wait on (a signal may fire twice per wait).
    [[nodiscard]] McpWakeups &wakeups() { return m_wakeups; }

Q_SIGNALS:
    // Headers, data or the end arrived.
    void changed();

private:
    void onData();
    void finish(const QString &error, bool timedOut = false);
    void notify();

    std::shared_ptr<HttpClient> m_http; // outlives the reply
    QNetworkReply *m_reply = nullptr;
    McpStreamLimits m_limits;
    QTimer m_timer;
    int m_status = 0;
    bool m_ended = false;
    bool m_timedOut = false;
    bool m_lineMode = false;
    qint64 m_received = 0;
    QByteArray m_body;
    ByteLineSplitter m_splitter;
    QList<QByteArray> m_lines;
    QString m_error;
    McpWakeups m_wakeups;
};

} // namespace corvana
