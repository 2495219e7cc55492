#pragma once

#include "app/agent/llm/clients/llm_client.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <initializer_list>
#include <optional>

namespace corvana::test {

// The LlmException a call threw, or none when it threw nothing or another error.
inline std::optional<LlmException> llmFailureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const LlmException &error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
    return std::nullopt;
}

// A list of texts from UTF-8 literals.
inline QStringList texts(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

inline Json userMessages(const QString &text = QStringLiteral("你好"))
{
    return Json::array({Json{{"role", "user"}, {"content", json::toStd(text)}}});
}

// Calls as {"name", "arguments"} pairs, to compare in one line.
inline QString callsJson(const std::vector<LlmToolCall> &calls)
{
    Json out = Json::array();
    for (const auto &call : calls)
        out.push_back(Json{{"name", json::toStd(call.name)}, {"arguments", call.arguments}});
    return json::dump(out);
}

} // namespace corvana::test

Q_DECLARE_METATYPE(corvana::Json)
