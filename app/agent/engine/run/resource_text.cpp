/*
 * Reads bundled files from Qt's resource system through a process-wide cache, with test overrides
 * laid over it. One mutex guards both maps; resourceText asks the overrides first, then the kept
 * texts, and only then opens the file. resourceJsonObject builds on it, parses anew on each call
 * and turns each failure into a BundleAssetError.
 */
#include "app/agent/engine/run/resource_text.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace corvana {

namespace {

struct ResourceCache
{
    QMutex mutex;
    // A stored none means the file could not be opened; an absent key means nobody has asked yet.
    QHash<QString, std::optional<QString>> texts;
    QHash<QString, std::optional<QString>> overrides;
};

ResourceCache &cache()
{
    static ResourceCache instance;
    return instance;
}

} // namespace

BundleAssetError::BundleAssetError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

std::optional<QString> resourceText(const QString &path)
{
    ResourceCache &c = cache();
    // Held through the file read too, so two threads cannot load one path twice.
    QMutexLocker lock(&c.mutex);
    if (const auto it = c.overrides.constFind(path); it != c.overrides.cend())
        return *it;
    if (const auto it = c.texts.constFind(path); it != c.texts.cend())
        return *it;
    QFile file(QStringLiteral(":/") + path);
    std::optional<QString> text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    // Bundled resources never change while the program runs, a missing one included.
    c.texts.insert(path, text);
    return text;
}

Json resourceJsonObject(const QString &path)
{
    const auto text = resourceText(path);
    if (!text)
        throw BundleAssetError(QStringLiteral("资源不存在: ") + path);
    auto value = json::parse(*text);
    if (!value)
        throw BundleAssetError(QStringLiteral("资源不是有效的 JSON: ") + path);
    if (!value->is_object())
        throw BundleAssetError(QStringLiteral("资源不是 JSON 对象: ") + path);
    return std::move(*value);
}

void overrideResourceTextForTests(const QString &path, std::optional<QString> text)
{
    ResourceCache &c = cache();
    QMutexLocker lock(&c.mutex);
    c.overrides.insert(path, std::move(text));
}

void clearResourceTextOverrides()
{
    ResourceCache &c = cache();
    QMutexLocker lock(&c.mutex);
    // The kept texts stay, so the bundled text answers again.
    c.overrides.clear();
}

} // namespace corvana
