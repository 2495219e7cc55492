/*
 * Formats one-line diagnostics for provider calls and passes them to a single process-wide sink.
 * setLlmDiagSink replaces that sink, and emitLlmDiag does nothing while it is empty.
 */
#include "app/agent/llm/clients/llm_diag.h"

#include "app/agent/llm/clients/llm_text.h"

namespace corvana {

namespace {

LlmDiagSink &sinkSlot()
{
    // Created on first use, so installing a sink does not depend on the order of static
    // initialisation.
    static LlmDiagSink sink;
    return sink;
}

constexpr qsizetype kBodyLimit = 2000;

} // namespace

void setLlmDiagSink(LlmDiagSink sink)
{
    sinkSlot() = std::move(sink);
}

bool hasLlmDiagSink()
{
    return bool(sinkSlot());
}

QString llmDiagLine(const QDateTime &at, const QString &protocol, const QString &host, const QString &model,
                    std::optional<int> status, const QString &body)
{
    QString flat = body;
    // Each character is replaced singly, so a "\r\n" pair becomes two spaces.
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // QDateTime keeps milliseconds only, so no microseconds ever follow.
    const QString time = at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    return QStringLiteral("[LLM_DIAG] ") + time + QStringLiteral(" protocol=") + protocol + QStringLiteral(" host=")
        + host + QStringLiteral(" model=") + model + QStringLiteral(" status=")
        + (status ? QString::number(*status) : QStringLiteral("-")) + QStringLiteral(" body=")
        + llm::leftCharacters(flat, kBodyLimit);
}

QString maskSecret(const QString &text, const QString &secret)
{
    QString safe = text;
    // Replacing an empty search text would insert stars between all characters.
    if (!secret.isEmpty())
        safe.replace(secret, QStringLiteral("***"));
    return safe;
}

void emitLlmDiag(const QString &protocol, const QString &host, const QString &model, std::optional<int> status,
                 const QString &body, const QString &secret)
{
    const LlmDiagSink &sink = sinkSlot();
    if (!sink)
        return;
    // Masking precedes the cut: a key starting ten characters before the limit would otherwise
    // leave those ten in the line.
    sink(llmDiagLine(QDateTime::currentDateTimeUtc(), protocol, host, model, status, maskSecret(body, secret)));
}

} // namespace corvana
