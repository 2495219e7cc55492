/*
 * Serves one client's follow-up list page by page from an in-memory list. The handler set up in
 * the constructor logs the request, then answers with the scripted failure, made-up items or a
 * slice of the positions that matching returns. Those positions are cached for the last filter, so
 * whatever changes the list must also reset m_matches.
 */
#include "tests/support/fake_followup_pages.h"

#include <QDateTime>
#include <QTimeZone>

namespace corvana::test {

Json FollowupPageServer::followup(const QString &id, const QString &companyId, const std::optional<QString> &projectId,
                                  int minutesAgo)
{
    // A fixed base keeps the timestamps the same on each run: minutesAgo 90 gives
    // 2024-06-01T10:30:00Z.
    static const QDateTime base(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    Json f = Json::object();
    f["id"] = json::toStd(id);
    f["company_id"] = json::toStd(companyId);
    f["project_id"] = projectId ? Json(json::toStd(*projectId)) : Json(nullptr);
    f["summary"] = json::toStd(QStringLiteral("跟进 ") + id);
    f["source"] = "manual";
    f["created_at"] = json::toStd(base.addSecs(-60LL * minutesAgo).toString(Qt::ISODate));
    return f;
}

FollowupPageServer::FollowupPageServer(FakeBackend &backend, QString companyId)
    : m_companyId(std::move(companyId))
{
    backend.route("GET", QStringLiteral("/api/v1/clients/") + m_companyId + QStringLiteral("/followups"),
                  [this](const RecordedRequest &r) {
                      const int skip = r.query(QStringLiteral("skip")).toInt();
                      const int limit = r.query(QStringLiteral("limit")).toInt();
                      // Logged before the status check, so pagesAsked() includes requests that
                      // were answered with a failure.
                      m_asked.append({skip, limit});
                      if (m_status != 200) {
                          FakeReply failed = FakeReply::json(R"({"detail":"boom"})", m_status);
                          failed.delayMs = m_delayMs;
                          return failed;
                      }
                      const int take = m_cap ? std::min(limit, *m_cap) : limit;
                      Json page = Json::array();
                      if (m_endless) {
                          for (int i = skip; i < skip + take; ++i)
                              page.push_back(followup(QStringLiteral("e%1").arg(i), m_companyId, std::nullopt, i));
                      } else {
                          const QList<qsizetype> &at = matching(r.query(QStringLiteral("project_id")),
                                                                r.query(QStringLiteral("include_null_project")) == u"true");
                          // The offset counts matching items, not list positions. With 45 matches,
                          // skip 40 and take 20 give the last five, and a skip past the end gives
                          // an empty page.
                          for (qsizetype i = skip; i < std::min<qsizetype>(at.size(), qsizetype(skip) + take); ++i)
                              page.push_back(m_items.at(at.at(i)));
                      }
                      FakeReply reply = FakeReply::json(json::dumpBytes(page));
                      reply.delayMs = m_delayMs;
                      return reply;
                  });
}

const QList<qsizetype> &FollowupPageServer::matching(const QString &projectId, bool withoutProject)
{
    if (m_matches && m_matches->projectId == projectId && m_matches->withoutProject == withoutProject)
        return m_matches->at;
    Matches matches{projectId, withoutProject, {}};
    const std::string wanted = json::toStd(projectId);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const Json &item = m_items.at(i);
        const auto at = item.find("project_id");
        const bool none = at == item.end() || at->is_null();
        // An empty projectId matches everything. Otherwise an item without a project matches only
        // when withoutProject is set, in addition to the items of the wanted project.
        if (projectId.isEmpty() || (none && withoutProject)
            || (!none && at->is_string() && at->get_ref<const std::string &>() == wanted))
            matches.at.append(i);
    }
    m_matches = std::move(matches);
    return m_matches->at;
}

// Numbering and age continue from the current size: fill(3) then fill(2) yields f0 to f4, with f4
// the oldest, so the list stays newest first across calls.
void FollowupPageServer::fill(int count, const std::optional<QString> &projectId, const QString &prefix)
{
    const int start = int(m_items.size());
    for (int i = 0; i < count; ++i)
        m_items.append(followup(prefix + QString::number(start + i), m_companyId, projectId, start + i));
    m_matches.reset();
}

} // namespace corvana::test
