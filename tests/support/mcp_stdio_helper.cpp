// A local MCP server for the client's tests: one JSON-RPC message per line
// on stdin and stdout. Modes by argument:
//   --log-lines       a line of log text before every answer
//   --exit-after N    exit after answering N requests
//   --never-answer    read everything, answer nothing
//   --id-as-text      answer every request but "initialize" with its id as text
//   --ignore-sigterm  stay alive on SIGTERM
// Tools: "echo" (its "text"), "fail" (isError), "error" (an error answer),
// "hang" (no answer), "env" (the environment, one variable a line),
// "junk" (a 4 KiB line without JSON before its answer).
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

extern char **environ;

namespace {

using nlohmann::json;

json answer(const json &request)
{
    const std::string method = request.value("method", "");
    if (method == "initialize")
        return {{"protocolVersion", "2025-06-18"}, {"capabilities", json::object()},
                {"serverInfo", {{"name", "helper"}, {"version", "1"}}}};
    if (method == "tools/list")
        return {{"tools", json::array({
                     {{"name", "echo"}, {"description", "Echo a text"},
                      {"inputSchema", {{"type", "object"}, {"properties", {{"text", {{"type", "string"}}}}}}}},
                     {{"name", "env"}},
                     {{"name", ""}},
                 })}};
    return json();
}

} // namespace

int main(int argc, char **argv)
{
    bool logLines = false;
    bool neverAnswer = false;
    bool idAsText = false;
    int exitAfter = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--log-lines")
            logLines = true;
        else if (arg == "--never-answer")
            neverAnswer = true;
        else if (arg == "--id-as-text")
            idAsText = true;
        else if (arg == "--ignore-sigterm")
            std::signal(SIGTERM, SIG_IGN);
        else if (arg == "--exit-after" && i + 1 < argc)
            exitAfter = std::atoi(argv[++i]);
    }
    int answered = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        const json request = json::parse(line, nullptr, false);
        if (request.is_discarded() || !request.contains("id") || neverAnswer)
            continue;
        const std::string method = request.value("method", "");
        json out = {{"jsonrpc", "2.0"}, {"id", request["id"]}};
        if (idAsText && method != "initialize")
            out["id"] = std::to_string(request["id"].get<long long>());
        if (method == "tools/call") {
            const std::string name = request["params"].value("name", "");
            const json args = request["params"].value("arguments", json::object());
            if (name == "hang")
                continue;
            if (name == "error") {
                out["error"] = {{"code", -32000}, {"message", "boom"}};
            } else if (name == "fail") {
                out["result"] = {{"content", json::array({{{"type", "text"}, {"text", "bad input"}}})}, {"isError", true}};
            } else if (name == "env") {
                std::string text;
                for (char **e = environ; *e; ++e)
                    text += std::string(*e) + "\n";
                out["result"] = {{"content", json::array({{{"type", "text"}, {"text", text}}})}};
            } else {
                if (name == "junk")
                    std::cout << std::string(4096, 'x') << '\n';
                out["result"] = {{"content", json::array({{{"type", "text"}, {"text", args.value("text", "")}}})}};
            }
        } else {
            out["result"] = answer(request);
        }
        if (logLines)
            std::cout << "helper: handling " << method << '\n';
        std::cout << out.dump() << '\n' << std::flush;
        if (exitAfter >= 0 && ++answered >= exitAfter)
            return 3;
    }
    return 0;
}
