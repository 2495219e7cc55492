#include "app/agent/engine/run/resource_text.h"

#include <QFile>
#include <QHash>

namespace corvana {

QString resourceText(const QString &path)
{
    static QHash<QString, QString> texts;
    if (const auto it = texts.constFind(path); it != texts.cend())
        return *it;
    QFile file(path);
    const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    texts.insert(path, text);
    return text;
}

} // namespace corvana
