/*
 * Cuts a classification out of a model's free-form answer and normalises it, so that a caller
 * finds all three keys with a known type even if the model left some out.
 */
#include "app/agent/engine/routing/intent_answer.h"

namespace corvana {

std::optional<Json> parseIntentAnswer(const QString &text)
{
    const qsizetype open = text.indexOf(u'{');
    const qsizetype close = text.lastIndexOf(u'}');
    // A missing brace gives -1 and also ends here. Two separate objects in one answer give a span
    // that doesn't parse.
    if (open < 0 || open >= close)
        return std::nullopt;
    const auto decoded = json::parse(text.mid(open, close - open + 1));
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    const Json &object = *decoded;

    // Stays null when the intent is absent or not a string.
    Json intent = nullptr;
    if (object.contains("intent") && object["intent"].is_string())
        intent = object["intent"];
    double confidence = 0.0;
    if (object.contains("confidence")) {
        const Json &value = object["confidence"];
        if (value.is_number()) {
            confidence = value.get<double>();
        } else if (value.is_string()) {
            // Numbers sent as text are accepted: " 0.8 " gives 0.8, "high" gives 0.0. No range is
            // enforced.
            bool ok = false;
            const double parsed = json::toQString(value.get<std::string>()).trimmed().toDouble(&ok);
            confidence = ok ? parsed : 0.0;
        }
    }
    Json extract = Json::object();
    if (object.contains("extract") && object["extract"].is_object())
        extract = object["extract"];
    return Json{{"intent", intent}, {"confidence", confidence}, {"extract", extract}};
}

} // namespace corvana
