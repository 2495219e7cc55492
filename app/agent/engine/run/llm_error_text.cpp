/*
 * Turns the raw failure text of a model call into the Chinese sentence shown to the user.
 * llmErrorText takes the status that statusCodeFromErrorText finds, then tests one category after
 * another, and the first match decides. Some categories return a fixed sentence, while others pass
 * the raw message through appendRawError, which masks the secret and shortens the text.
 */
#include "app/agent/engine/run/llm_error_text.h"

#include "app/agent/engine/engine_text.h"
#include "app/agent/llm/clients/llm_diag.h"
#include "app/core/ecma_regex.h"

namespace corvana {

namespace {

constexpr qsizetype kDetailLimit = 300;

// A plain, case-sensitive substring search: "Bad Request" is found, "bad request" is not.
bool containsAnyOf(const QString &text, std::initializer_list<const char16_t *> needles)
{
    for (const char16_t *needle : needles)
        if (text.contains(QStringView(needle)))
            return true;
    return false;
}

} // namespace

const EcmaRegex &errorStatusPattern()
{
    static const EcmaRegex pattern(u"error\\s*\\((\\d{3})\\)|error\\s+(\\d{3})");
    return pattern;
}

std::optional<int> statusCodeFromErrorText(const QString &text)
{
    const QRegularExpressionMatch match = errorStatusPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // A group that took no part in the match starts at -1. "error (429)" fills group 1, while
    // "error 503" leaves it at -1 and the digits are in group 2.
    const QString digits = match.capturedStart(1) >= 0 ? match.captured(1) : match.captured(2);
    return digits.toInt();
}

QString appendRawError(const QString &message, const QString &raw, const QString &secret)
{
    static const EcmaRegex whiteSpace(u"\\s+");
    // Masking comes before the white space is collapsed and the text is cut. Done later, a secret
    // holding white space or lying across the limit would no longer match as a whole.
    const QString cleaned = trimWhiteSpace(whiteSpace.replaceAll(maskSecret(raw, secret), QStringLiteral(" ")));
    if (cleaned.isEmpty())
        return message;
    return message + QStringLiteral("\n\n[原始错误] ") + engine::leftUnits(cleaned, kDetailLimit);
}

bool mentionsImageContent(const QString &raw)
{
    return containsAnyOf(raw, {u"image", u"content parts"});
}

QString llmErrorText(const QString &message, const QString &secret)
{
    // The status complements the substring tests below: "error 404" is recognised only through it,
    // and "HTTP (404)" only through the substring.
    const std::optional<int> status = statusCodeFromErrorText(message);
    const auto withDetail = [&](const QString &text) { return appendRawError(text, message, secret); };

    if (containsAnyOf(message, {u"NOT_CONFIGURED", u"未配置"}))
        return QStringLiteral("AI 服务尚未配置，请在设置中检查 API 密钥和模型配置。");
    if (containsAnyOf(message, {u"频率超限", u"(429)"}) || status == 429)
        return withDetail(QStringLiteral("AI 调用频率超限，请稍后重试。"));
    if (containsAnyOf(message, {u"(400)", u"Bad Request"}) || status == 400) {
        // Image wording counts only inside the 400 branch, so a 429 that mentions an image is
        // still reported as a rate limit.
        if (mentionsImageContent(message))
            return withDetail(QStringLiteral("图片消息被模型拒绝，请确认模型支持视觉或压缩图片。"));
        return withDetail(QStringLiteral("请求被模型服务拒绝（400），请检查模型配置或稍后重试。"));
    }
    if (message.contains(u"(401)") || status == 401)
        return withDetail(QStringLiteral("AI 密钥无效或访问被拒绝，请检查 API 配置。"));
    if (message.contains(u"(403)") || status == 403)
        return withDetail(QStringLiteral("AI 访问被拒绝，请检查 API 权限配置。"));
    if (message.contains(u"(404)") || status == 404)
        return withDetail(QStringLiteral("AI 模型不存在，请检查管理后台模型名称配置。"));
    if (containsAnyOf(message, {u"(402)", u"Payment Required", u"积分不足"}) || status == 402)
        return withDetail(QStringLiteral("积分不足，请前往「会员中心」充值或升级套餐后重试。"));
    // Tested after the status codes, so "error (429): timeout" is a rate limit. Lowering the case
    // lets "Timeout" match too.
    if (message.contains(u"超时") || message.toLower().contains(u"timeout"))
        return QStringLiteral("AI 响应超时，请简化问题或稍后重试。");
    if (containsAnyOf(message, {u"连接失败", u"ConnectError"}))
        return QStringLiteral("AI 服务网络连接失败，请检查网络后重试。");
    if (message.contains(u"服务端错误"))
        return withDetail(QStringLiteral("AI 服务端异常，请稍后重试。"));
    if (containsAnyOf(message, {u"CALL_ERROR", u"未知的 AI Provider"}))
        return QStringLiteral("AI 服务配置异常（供应商未注册或密钥无效），请联系管理员检查模型配置。");
    return QStringLiteral("AI 服务调用失败，请稍后重试。");
}

} // namespace corvana
