#include "app/agent/models/model_catalog.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/rest.h"
#include "app/ui_kit/app_palette.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <array>

namespace corvana {

namespace {

const QString catalogPath = QStringLiteral("/api/v1/agent/models/model-providers");
const QString abilitiesPath = QStringLiteral("/api/v1/agent/models/model-abilities");

template<typename T>
std::vector<T> readCatalogItems(const std::vector<JsonReader> &items)
{
    std::vector<T> out;
    for (const JsonReader &item : items) {
        try {
            out.push_back(T::fromReader(item));
        } catch (const std::exception &e) {
            Logger::warning(QStringLiteral("跳过无法读取的条目: ") + QString::fromUtf8(e.what()),
                            QStringLiteral("ModelCatalog"));
        }
    }
    return out;
}

QCoro::Task<ModelProviderCatalog> catalogCall()
{
    const HttpResponse response = co_await ApiClient::instance().fetch(rest::deviceRequest("GET", catalogPath));
    if (response.status != 200)
        throw std::runtime_error("status " + std::to_string(response.status));
    co_return ModelProviderCatalog::fromJson(response.data);
}

QCoro::Task<std::vector<AbilityGroup>> abilitiesCall()
{
    const HttpResponse response = co_await ApiClient::instance().fetch(rest::deviceRequest("GET", abilitiesPath));
    if (response.status != 200)
        throw std::runtime_error("status " + std::to_string(response.status));
    co_return readCatalogItems<AbilityGroup>(JsonReader(response.data, QStringLiteral("model_abilities")).items());
}

struct HostGuess
{
    const char *host;
    const char *provider;
};

// Official API hosts, in the order they are tried.
constexpr std::array<HostGuess, 13> guessHosts{{
    {"api.deepseek.com", "deepseek"},
    {"dashscope.aliyuncs.com", "dashscope"},
    {"api.moonshot.cn", "moonshot"},
    {"api.minimax.chat", "minimax"},
    {"api.minimaxi.com", "minimax"},
    {"open.bigmodel.cn", "zhipu"},
    {"ark.cn-beijing.volces.com", "volcengine"},
    {"qianfan.baidubce.com", "qianfan"},
    {"api.siliconflow.cn", "siliconflow"},
    {"api.hunyuan.cloud.tencent.com", "hunyuan"},
    {"spark-api-open.xf-yun.com", "xfyun"},
    {"api.anthropic.com", "anthropic"},
    {"api.openai.com", "openai"},
}};

} // namespace

ModelProvider ModelProvider::fromReader(const JsonReader &r)
{
    if (!r.isObject())
        r.fail(nullptr, QStringLiteral("expected an object"));
    ModelProvider p;
    p.provider_code = r.optText("provider_code").value_or(QString());
    p.name = r.optText("name").value_or(QString());
    p.source = r.optText("source").value_or(QStringLiteral("custom"));
    p.protocol = r.optText("protocol").value_or(QStringLiteral("openai_chat"));
    p.default_base_url = r.optText("default_base_url").value_or(QString());
    p.base_url_required = r.optBool("base_url_required").value_or(false);
    p.available = r.optBool("available").value_or(true);
    p.description = r.optText("description");
    return p;
}

ModelProviderCatalog ModelProviderCatalog::fromJson(const Json &value)
{
    const JsonReader r = readObject(value, QStringLiteral("model_providers"));
    ModelProviderCatalog catalog;
    catalog.builtin = readCatalogItems<ModelProvider>(r.array("builtin"));
    return catalog;
}

const ModelProvider *ModelProviderCatalog::find(const QString &providerCode) const
{
    for (const ModelProvider &p : builtin)
        if (p.provider_code == providerCode)
            return &p;
    return nullptr;
}

const ModelProvider &customRelayProvider()
{
    static const ModelProvider relay = [] {
        ModelProvider p;
        p.provider_code = QString::fromLatin1(customProviderCode);
        p.name = QStringLiteral("自定义 / 中转");
        p.source = QStringLiteral("custom");
        p.protocol = QStringLiteral("openai_chat");
        p.base_url_required = true;
        p.description = QStringLiteral("任意 OpenAI 兼容端点或 Anthropic");
        return p;
    }();
    return relay;
}

QCoro::Task<std::optional<ModelProviderCatalog>> fetchModelProviderCatalog()
{
    co_return co_await guardApiCall(QStringLiteral("获取模型厂商目录"), catalogCall);
}

QCoro::Task<std::optional<std::vector<AbilityGroup>>> fetchAbilityGroups()
{
    co_return co_await guardApiCall(QStringLiteral("获取能力组定义"), abilitiesCall);
}

QColor ProviderAvatar::colorIn(const AppPalette &palette) const
{
    return role ? palette.*role : fixed;
}

ProviderAvatar providerAvatar(const QString &providerCode, const QString &displayName)
{
    ProviderAvatar avatar;
    if (displayName.isEmpty()) {
        avatar.initial = QStringLiteral("?");
    } else {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, displayName);
        const qsizetype end = finder.toNextBoundary();
        avatar.initial = displayName.left(end > 0 ? end : displayName.size());
    }
    static const QHash<QString, QColor AppPalette::*> roles = {
        {QStringLiteral("deepseek"), &AppPalette::accent},     {QStringLiteral("zhipu"), &AppPalette::accent},
        {QStringLiteral("volcengine"), &AppPalette::accent},   {QStringLiteral("moonshot"), &AppPalette::info},
        {QStringLiteral("minimax"), &AppPalette::info},        {QStringLiteral("qianfan"), &AppPalette::info},
        {QStringLiteral("siliconflow"), &AppPalette::success}, {QStringLiteral("hunyuan"), &AppPalette::success},
        {QStringLiteral("openai"), &AppPalette::success},      {QStringLiteral("xfyun"), &AppPalette::warning},
        {QStringLiteral("anthropic"), &AppPalette::danger},
    };
    if (providerCode == QLatin1String("dashscope") || providerCode == QLatin1String("quillrelay"))
        avatar.fixed = QColor(0x8B, 0x5C, 0xF6);
    else
        avatar.role = roles.value(providerCode, &AppPalette::textTertiary);
    return avatar;
}

QString maskApiKey(const QString &key)
{
    if (key.isEmpty())
        return {};
    if (key.size() <= 8)
        return QStringLiteral("****");
    return key.left(3) + QStringLiteral("****") + key.right(4);
}

const std::vector<RecommendedModel> &recommendedModels()
{
    static const std::vector<RecommendedModel> table{
        {"dashscope", u"阿里百炼", "qwen3.7-max", u"通义千问 Max（旗舰 · 搜索+思考+视觉）",
         "https://dashscope.aliyuncs.com/compatible-mode/v1", true, true, true, true, u"最强推理 + 多模态理解 + 原生联网搜索",
         true},
        {"dashscope", u"阿里百炼", "qwen3.7-flash", u"通义千问 Flash（轻量 · 搜索+FC）",
         "https://dashscope.aliyuncs.com/compatible-mode/v1", true, false, true, false, u"高性价比，支持搜索与工具调用，无视觉",
         false},
        {"deepseek", u"DeepSeek", "deepseek-v4", u"DeepSeek V4（旗舰 · 搜索+深度思考）", "https://api.deepseek.com/v1", true,
         true, true, false, u"最强代码/推理，1M 上下文，原生联网", true},
        {"deepseek", u"DeepSeek", "deepseek-v4-flash", u"DeepSeek V4 Flash（轻量 · 高速）", "https://api.deepseek.com/v1",
         false, false, true, false, u"极速响应，适合日常对话与简单任务", false},
        {"volcengine", u"火山方舟", "doubao-seed-2-0-pro-260215", u"豆包 Pro（旗舰 · 搜索+视觉）",
         "https://ark.cn-beijing.volces.com/api/v3", true, false, true, true, u"多模态旗舰，原生联网搜索，长上下文", true},
        {"volcengine", u"火山方舟", "doubao-seed-2-0-lite-260215", u"豆包 Lite（轻量 · 低成本）",
         "https://ark.cn-beijing.volces.com/api/v3", false, false, true, false, u"轻量高速，Function Calling 友好", false},
        {"zhipu", u"智谱 AI", "glm-5.3", u"GLM-5.3（旗舰 · 思考+FC）", "https://open.bigmodel.cn/api/coding/paas/v4", false,
         true, true, false, u"深度推理，代码能力强", true},
        {"zhipu", u"智谱 AI", "glm-5.3-flash", u"GLM-5.3 Flash（轻量 · 免费）", "https://open.bigmodel.cn/api/coding/paas/v4",
         false, false, true, false, u"免费额度充足，适合开发测试", false},
        {"minimax", u"MiniMax", "MiniMax-M3", u"MiniMax M3（旗舰 · 视觉+长文本）", "https://api.minimax.chat/v1", false, false,
         true, true, u"原生多模态，1M 上下文", true},
        {"minimax", u"MiniMax", "MiniMax-M2.5", u"MiniMax M2.5（轻量 · 高性价比）", "https://api.minimax.chat/v1", false, false,
         true, false, u"平衡性能与成本", false},
        {"moonshot", u"Moonshot AI", "kimi-latest", u"Kimi 最新版（旗舰 · 长文本+搜索）", "https://api.moonshot.cn/v1", true,
         true, true, false, u"超长上下文（2M），原生联网搜索", true},
        {"moonshot", u"Moonshot AI", "kimi-flash", u"Kimi Flash（轻量 · 快速）", "https://api.moonshot.cn/v1", false, false,
         true, false, u"高速响应，成本低", false},
    };
    return table;
}

std::vector<RecommendedModel> recommendedModelsFor(const QString &providerCode)
{
    std::vector<RecommendedModel> out;
    for (const RecommendedModel &m : recommendedModels())
        if (providerCode == QLatin1String(m.provider_code))
            out.push_back(m);
    return out;
}

std::optional<QString> guessProvider(const QString &apiKey, const QString &baseUrl)
{
    const QString key = apiKey.trimmed();
    if (key.startsWith(QLatin1String("sk-ant-")))
        return QStringLiteral("anthropic");
    if (key.startsWith(QLatin1String("sk-or-")))
        return std::nullopt;
    const QString url = baseUrl.trimmed().toLower();
    if (url.isEmpty())
        return std::nullopt;
    for (const HostGuess &entry : guessHosts)
        if (url.contains(QLatin1String(entry.host)))
            return QString::fromLatin1(entry.provider);
    return std::nullopt;
}

bool inferModelCapability(const QString &modelName)
{
    static const QRegularExpression media(QStringLiteral("omni|gpt-4o-audio|audio|realtime|gemini"));
    static const QRegularExpression vision(QStringLiteral(
        "(?:^|[-_.])vl[-_.0-9]|vision|glm-4v|glm-4\\.|qvq|4o(?!-audio)|internvl|llava|minicpm-v|deepseek-vl"));
    const QString name = modelName.toLower();
    return media.match(name).hasMatch() || vision.match(name).hasMatch();
}

AbilityGroup AbilityGroup::fromReader(const JsonReader &r)
{
    if (!r.isObject())
        r.fail(nullptr, QStringLiteral("expected an object"));
    AbilityGroup g;
    g.group = r.optText("group").value_or(QString());
    g.name = r.optText("name").value_or(QString());
    g.description = r.optText("description").value_or(QString());
    g.requires_ = r.optText("requires");
    g.platform_model = r.optText("platform_model");
    return g;
}

} // namespace corvana
