// Reading a streamed chat answer: the line reader against a bare split of the
// same bytes at LF, and the whole stream reader against that split plus the
// same JSON parse of each payload. Then the time from a chunk leaving a
// loopback gateway to its onDelta. Run by hand: build/bench/agent_llm/bench-llm_stream.

#include "app/agent/llm/clients/openai_chat_client.h"
#include "app/core/http/sse_lines.h"
#include "app/core/json.h"
#include "bench/bench_await.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace corvana;

namespace {

constexpr int rounds = 5;
constexpr qsizetype streamBytes = 1 << 20;

// Chunk events as a provider sends them: mostly short content pieces in
// Chinese and English, some reasoning, a tool call in pieces, then [DONE].
QByteArray recordedStream()
{
    const char *pieces[] = {"根据", "您的", "需求，", "我们", "建议", " the ", "quote ", "includes ", "三个", "阶段。"};
    QByteArray out;
    int i = 0;
    while (out.size() < streamBytes) {
        Json delta = Json::object();
        if (i % 50 == 7)
            delta["reasoning_content"] = "先查客户";
        else if (i % 200 == 13)
            delta["tool_calls"] = Json::array({Json{{"index", 0}, {"function", {{"arguments", "{\"q\":"}}}}});
        else
            delta["content"] = pieces[i % 10];
        Json chunk = Json::object();
        chunk["id"] = "chatcmpl-9x8y7z";
        chunk["object"] = "chat.completion.chunk";
        chunk["created"] = 1'717'000'000 + i;
        chunk["model"] = "gpt-4o-mini-2024-07-18";
        chunk["system_fingerprint"] = "fp_44709d6fcb";
        chunk["choices"] = Json::array({Json{{"index", 0}, {"delta", delta}, {"logprobs", nullptr}, {"finish_reason", nullptr}}});
        out += "data: " + json::dumpBytes(chunk) + "\n\n";
        ++i;
    }
    out += "data: [DONE]\n\n";
    return out;
}

// Cuts the stream at random sizes of 1 to 4 KB, as a socket hands it on.
std::vector<QByteArray> chunked(const QByteArray &stream)
{
    std::vector<QByteArray> out;
    auto *random = QRandomGenerator::global();
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype size = std::min<qsizetype>(1024 + random->bounded(3073), stream.size() - at);
        out.push_back(stream.mid(at, size));
        at += size;
    }
    return out;
}

// The floor: lines at LF with memchr, a partial line carried over, each line
// decoded to text as the reader hands it on.
template<typename OnLine>
void bareSplit(const std::vector<QByteArray> &chunks, OnLine onLine)
{
    QByteArray pending;
    for (const QByteArray &chunk : chunks) {
        const char *data = chunk.constData();
        const char *end = data + chunk.size();
        const char *start = data;
        while (const char *lf = static_cast<const char *>(std::memchr(start, '\n', size_t(end - start)))) {
            if (pending.isEmpty()) {
                onLine(QString::fromUtf8(start, lf - start));
            } else {
                pending.append(start, lf - start);
                onLine(QString::fromUtf8(pending));
                pending.clear();
            }
            start = lf + 1;
        }
        pending.append(start, end - start);
    }
}

template<typename Run>
double medianMs(Run run)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
    return times[rounds / 2];
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// A gateway on loopback: answers the head, then one chunk, and notes when the
// chunk went out.
class OneChunkGateway : public QTcpServer
{
public:
    QElapsedTimer clock;
    qint64 writtenNs = 0;

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        // Each write goes out at once: the figure is the client's, not Nagle's.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *request = new QByteArray;
        connect(socket, &QTcpSocket::disconnected, socket, [socket, request] {
            delete request;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            const qsizetype headEnd = request->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const qsizetype lengthAt = request->toLower().indexOf("content-length:");
            const int length = lengthAt < 0 ? 0 : request->mid(lengthAt + 15, request->indexOf('\r', lengthAt) - lengthAt - 15).trimmed().toInt();
            if (request->size() < headEnd + 4 + length)
                return;
            request->clear();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
            socket->flush();
            const QByteArray event = "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"好\"}}]}\n\ndata: [DONE]\n\n";
            writtenNs = clock.nsecsElapsed();
            socket->write(QByteArray::number(event.size(), 16) + "\r\n" + event + "\r\n0\r\n\r\n");
            socket->flush();
        });
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray stream = recordedStream();
    const std::vector<QByteArray> chunks = chunked(stream);

    // (1) Line reader against the bare split.
    qsizetype lines = 0;
    const double bareLines = medianMs([&] { bareSplit(chunks, [&](const QString &line) { lines += line.size(); }); });
    const double readerLines = medianMs([&] {
        SseLineReader reader;
        const SseLineReader::LineCallback count = [&](const QString &line) {
            lines += line.size();
            return true;
        };
        for (const QByteArray &chunk : chunks)
            reader.feed(chunk, count);
        reader.finish(count);
    });

    // (2) Stream reader against the split plus the same parse of each payload.
    size_t parsed = 0;
    const double bareParse = medianMs([&] {
        bareSplit(chunks, [&](const QString &line) {
            if (!line.startsWith(QLatin1String("data: ")) || line == QLatin1String("data: [DONE]"))
                return;
            parsed += json::parse(line.mid(6)).has_value();
        });
    });
    qsizetype deltas = 0;
    const double readerParse = medianMs([&] {
        ChatStreamReader reader([&](const QString &piece) { deltas += piece.size(); }, {});
        for (const QByteArray &chunk : chunks)
            if (!reader.feed(chunk))
                break;
        reader.finish();
        (void)reader.result();
    });

    // What a reader holds once the stream has passed: its texts, not the stream.
    const size_t heapBefore = heapInUse();
    qsizetype contentUnits = 0;
    size_t held = 0;
    {
        ChatStreamReader reader([](const QString &) {}, [](const QString &) {});
        for (const QByteArray &chunk : chunks)
            reader.feed(chunk);
        held = heapInUse() - heapBefore;
        contentUnits = reader.result().content.value_or(QString()).size();
    }

    // First token through a loopback gateway: chunk written → onDelta.
    OneChunkGateway gateway;
    gateway.listen(QHostAddress::LocalHost, 0);
    gateway.clock.start();
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::number(gateway.serverPort());
    OpenAiChatClient client(LlmEndpointConfig{base, QStringLiteral("token"), QStringLiteral("auto")},
                            QStringLiteral("/chat/completions/stream"));
    std::vector<double> latencies;
    for (int i = 0; i < rounds + 1; ++i) {
        qint64 deltaNs = 0;
        LlmChatRequest request(64, Json::array({Json{{"role", "user"}, {"content", "你好"}}}));
        request.onDelta = [&](const QString &) {
            if (deltaNs == 0)
                deltaNs = gateway.clock.nsecsElapsed();
        };
        (void)bench::await(client.chat(request));
        if (i > 0) // the first call also opens the connection
            latencies.push_back(double(deltaNs - gateway.writtenNs) / 1e6);
    }
    std::nth_element(latencies.begin(), latencies.begin() + rounds / 2, latencies.end());

    std::printf("stream: %.2f MB in %zu chunks of 1-4 KB, %zu payloads\n", double(stream.size()) / 1e6, chunks.size(),
                parsed / rounds);
    std::printf("(1) SseLineReader %.2f ms, bare LF split %.2f ms: %.2fx (goal <= 1.2x)\n", readerLines, bareLines,
                readerLines / bareLines);
    std::printf("(2) ChatStreamReader %.2f ms, split + JSON parse %.2f ms: %.2fx (goal <= 1.2x)\n", readerParse, bareParse,
                readerParse / bareParse);
    std::printf("    held after the stream: %.1f KB heap for %.1f KB of text (UTF-16), stream %.1f KB\n",
                double(held) / 1024, double(contentUnits) * 2 / 1024, double(stream.size()) / 1024);
    std::printf("first token via loopback gateway: median %.3f ms (chunk written -> onDelta)\n", latencies[rounds / 2]);
    return (lines > 0 && deltas > 0) ? 0 : 1;
}
