#pragma once

#include "app/core/json.h"
#include "tests/support/fake_backend.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace corvana::test {

// A client's follow-up list on the fake backend, paged by "skip" and "limit"
// (newest first), filtered by "project_id" and "include_null_project" as the
// service does. A server cap cuts every page to at most that many; an endless
// list makes up new follow-ups for any offset.
class FollowupPageServer
{
public:
    FollowupPageServer(FakeBackend &backend, QString companyId);

    // `count` follow-ups "<prefix><n>", one minute apart, the newest first.
    void fill(int count, const std::optional<QString> &projectId = std::nullopt,
              const QString &prefix = QStringLiteral("f"));
    void setItems(QList<Json> items)
    {
        m_items = std::move(items);
        m_matches.reset();
    }
    // The list to change in place: the next page matches it again.
    [[nodiscard]] QList<Json> &items()
    {
        m_matches.reset();
        return m_items;
    }
    void setServerCap(std::optional<int> cap) { m_cap = cap; }
    void setEndless(bool endless) { m_endless = endless; }
    void setStatus(int status) { m_status = status; }
    void setDelayMs(int ms) { m_delayMs = ms; }

    // (skip, limit) of every page asked for, in order.
    [[nodiscard]] const QList<QPair<int, int>> &pagesAsked() const { return m_asked; }
    void clearAsked() { m_asked.clear(); }

    [[nodiscard]] static Json followup(const QString &id, const QString &companyId, const std::optional<QString> &projectId,
                                       int minutesAgo);

private:
    // The positions in the list that one filter matches, kept until the list
    // changes: like a server's index, a page costs its own items, not a walk
    // over every item before its offset.
    struct Matches
    {
        QString projectId;
        bool withoutProject = false;
        QList<qsizetype> at;
    };
    [[nodiscard]] const QList<qsizetype> &matching(const QString &projectId, bool withoutProject);

    QString m_companyId;
    QList<Json> m_items;
    std::optional<Matches> m_matches;
    QList<QPair<int, int>> m_asked;
    std::optional<int> m_cap;
    bool m_endless = false;
    int m_status = 200;
    int m_delayMs = 0;
};

} // namespace corvana::test
