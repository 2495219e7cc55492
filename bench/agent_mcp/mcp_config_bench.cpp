// Reading a pasted configuration of 500 servers with headers and env (about
// 1 MB): parseMcpServersJson, validateMcpEntry on every entry and
// mergeEditedEntry of every entry against a connector with secrets, against
// the floor of one nlohmann::ordered_json parse of the same text and a walk
// over its members. Goal: the median within 1.5x of the floor's.

#include "app/agent/mcp/mcp_config_json.h"
#include "bench/bench_median.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int serverCount = 500;
constexpr int rounds = 9;

// The text is the same on every call. Even indexes give 250 entries with a url and 19 headers, odd
// ones 250 entries with a command, args and 23 env values, so both shapes weigh equally in the
// timings.
QString pastedConfig()
{
    corvana::Json servers = corvana::Json::object();
    for (int i = 0; i < serverCount; ++i) {
        corvana::Json server = corvana::Json::object();
        if (i % 2 == 0) {
            server["url"] = "https://server-" + std::to_string(i) + ".example/mcp";
            corvana::Json headers = corvana::Json::object();
            // Only even indexes get here, so the letter steps a, c, e up to y and starts again at
            // index 26.
            headers["Authorization"] = "Bearer sk-" + std::string(40, char('a' + i % 26));
            for (int h = 0; h < 18; ++h)
                headers["X-Header-" + std::to_string(h)] = std::string(60, char('a' + h));
            server["headers"] = headers;
        } else {
            server["command"] = "npx";
            server["args"] = corvana::Json::array({"-y", "@scope/server-" + std::to_string(i), "--flag"});
            corvana::Json env = corvana::Json::object();
            env["SERVICE_API_KEY"] = std::string(48, 'k');
            for (int e = 0; e < 22; ++e)
                env["SETTING_" + std::to_string(e)] = std::string(64, char('A' + e));
            server["env"] = env;
        }
        servers["server-" + std::to_string(i)] = server;
    }
    corvana::Json root = corvana::Json::object();
    root["mcpServers"] = servers;
    // The two-space indent adds whitespace that the floor's parse has to read as well.
    return corvana::json::dump(root, 2);
}

// The step runs inline, so lambdas may capture locals by reference. The clock is monotonic, so a
// change of system time can't distort a sample.
template<typename F>
double millis(F step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString text = pastedConfig();
    // One connector serves for every merge. Its header name matches the Authorization header of
    // the even entries, and its env key the SERVICE_API_KEY of the odd ones.
    corvana::McpEditedConnector previous;
    previous.id = QStringLiteral("c1");
    previous.name = QStringLiteral("server-0");
    previous.authType = QStringLiteral("api_key");
    previous.local = true;
    previous.authConfig["api_key"] = "sk-old";
    previous.authConfig["header_name"] = "Authorization";
    previous.authConfig["prefix"] = "Bearer";
    previous.authConfig["env"] = corvana::Json::object({{"SERVICE_API_KEY", "old"}});

    std::vector<double> floor;
    std::vector<double> ours;
    // Both timed steps add to this sum and it is printed at the end, so the compiler can't drop
    // their work as unused.
    std::size_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        // Floor and measured code alternate within a round, so a slow spell of the machine tends
        // to touch both. The UTF-8 conversion is timed too, as both sides start from the same
        // QString.
        floor.push_back(millis([&] {
            const QByteArray bytes = text.toUtf8();
            const corvana::Json parsed = corvana::Json::parse(bytes.begin(), bytes.end());
            // The walk stops at each server's direct members: headers or env count as one member.
            // An even entry adds 3 + 7 + 1 = 11, an odd one 7 + 4 + 3 + 1 = 15.
            for (const auto &server : parsed["mcpServers"].items())
                for (const auto &member : server.value().items())
                    sink += member.key().size() + (member.value().is_string() ? 1 : 0);
        }));
        ours.push_back(millis([&] {
            const QList<corvana::Json> entries = corvana::parseMcpServersJson(text);
            for (const corvana::Json &entry : entries) {
                // The result is only counted; every entry goes on to the merge whatever validation
                // returns.
                sink += corvana::validateMcpEntry(entry) ? 1 : 0;
                sink += std::size_t(corvana::mergeEditedEntry(entry, previous).name.size());
            }
        }));
    }
    const double floorMs = corvana::bench::median(floor);
    const double oursMs = corvana::bench::median(ours);
    std::printf("config text: %.2f MB, %d servers\n", double(text.toUtf8().size()) / 1e6, serverCount);
    std::printf("floor (parse + walk): %.2f ms\n", floorMs);
    std::printf("parse + validate + merge: %.2f ms (%.2fx, goal <= 1.5x)\n", oursMs, oursMs / floorMs);
    std::printf("(%zu)\n", sink % 10);
    // A missed goal shows only in the printed ratio, not in the exit code.
    return 0;
}
