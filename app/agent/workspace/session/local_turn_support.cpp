/*
 * Turns the tool name and JSON arguments of a local write into one line of Chinese text for the
 * user. The arguments are read as optional texts, the first usable one wins, and the tool name
 * picks the sentence built around it. No state is kept, so the result depends on the arguments
 * alone.
 */
#include "app/agent/workspace/session/local_turn_support.h"

namespace corvana {

namespace {

// Arguments that are not an object count as having no values, so the preview still gets its fixed
// wording.
std::optional<QString> previewArgText(const Json &args, const char *key)
{
    return args.is_object() ? json::stringAt(args, key) : std::nullopt;
}

} // namespace

QString firstNonBlank(const std::optional<QString> &a, const std::optional<QString> &b,
                      const std::optional<QString> &c)
{
    for (const auto *value : {&a, &b, &c}) {
        if (*value && !(*value)->trimmed().isEmpty())
            return (*value)->trimmed();
    }
    return {};
}

// With save_followup, client_name "A" and content " x ", name is "A" and detail is "x", which
// gives 为「A」创建跟进记录：x. A tool without a sentence of its own is shown by its raw name.
QString localWritePreviewText(const QString &tool, const Json &args)
{
    const QString name = firstNonBlank(previewArgText(args, "client_name"), previewArgText(args, "company_name"),
                                       previewArgText(args, "name"));
    const QString detail = firstNonBlank(previewArgText(args, "summary"), previewArgText(args, "content"), previewArgText(args, "notes"));
    const QString tail = detail.isEmpty() ? QString() : QStringLiteral("：") + detail;
    if (tool == u"save_followup")
        return QStringLiteral("为「") + name + QStringLiteral("」创建跟进记录") + tail;
    if (tool == u"save_client")
        return QStringLiteral("新建客户「") + name + QStringLiteral("」") + tail;
    if (tool == u"update_client")
        return QStringLiteral("更新客户「") + name + QStringLiteral("」的信息") + tail;
    if (tool == u"save_memory") {
        QString text = QStringLiteral("保存记忆");
        const auto key = previewArgText(args, "key");
        if (key && !key->isEmpty())
            text += QStringLiteral("「") + *key + QStringLiteral("」");
        const QString value = firstNonBlank(previewArgText(args, "value"), previewArgText(args, "content"));
        if (!value.isEmpty())
            text += QStringLiteral("：") + value;
        return text;
    }
    if (tool.isEmpty())
        return QStringLiteral("本地写操作（未指定工具，执行将失败并提示）");
    QString text = QStringLiteral("执行 ") + tool;
    if (!name.isEmpty())
        text += QStringLiteral("（") + name + QStringLiteral("）");
    return text + tail;
}

} // namespace corvana
