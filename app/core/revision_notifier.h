#pragma once

#include <QObject>

namespace corvana {

// A counter that screens bump after a change and others listen to, so that
// every view of the same records reloads without knowing who changed them.
class RevisionNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] quint64 revision() const { return m_revision; }
    void bump()
    {
        ++m_revision;
        Q_EMIT changed(m_revision);
    }

Q_SIGNALS:
    void changed(quint64 revision);

private:
    quint64 m_revision = 0;
};

} // namespace corvana
