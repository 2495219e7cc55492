#include "app/agent/llm/clients/llm_text.h"

#include "app/core/api_errors.h"

#include <QStringDecoder>

namespace corvana::llm {

QString leftCharacters(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return text;
    qsizetype units = 0;
    for (qsizetype seen = 0; seen < count && units < text.size(); ++seen)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return text.left(units);
}

const Json &valueAt(const Json &object, const char *key)
{
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

QString textOf(const Json &value)
{
    if (value.is_null())
        return {};
    return json::textOf(value);
}

QString textAt(const Json &object, const char *key)
{
    return textOf(valueAt(object, key));
}

QString decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FormatError("answer is not valid UTF-8");
    return text;
}

Json decodeJson(const QString &text)
{
    auto parsed = json::parse(text);
    if (!parsed)
        throw FormatError("answer is not valid JSON");
    return std::move(*parsed);
}

} // namespace corvana::llm
