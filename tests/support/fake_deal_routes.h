#pragma once

#include "app/core/json.h"
#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <string>

namespace corvana::test {

// The deal, sales-action and follow-up routes of the fake backend, with the
// statuses the service gives.
namespace deal_routes {

[[nodiscard]] QByteArray projectJson(const QString &id, const QString &clientId, const QString &name,
                                     const QString &stage = QStringLiteral("initial"));
[[nodiscard]] QByteArray followupJson(const QString &id, const QString &companyId,
                                      const QString &createdAt = QStringLiteral("2024-05-01T08:00:00Z"));
[[nodiscard]] Json salesActionJson(const QString &id, const QString &status = QStringLiteral("scheduled"));

void routeCompanyProjects(FakeBackend &backend, const QString &clientId, const QByteArray &body, int status = 200);
// The "by-company" answer: a JSON array of the given deals.
[[nodiscard]] QByteArray projectListJson(const QList<QByteArray> &projects);

// A follow-up attachment as the backend sends it; "created_at" left out when empty.
[[nodiscard]] Json attachmentJson(const QString &id, const QString &filename, const QString &originalFilename,
                                  const QString &downloadUrl,
                                  const QString &createdAt = QStringLiteral("2024-05-01T08:00:00Z"));
// POST /api/v1/followups/<id>/attachments and its DELETE per attachment.
void routeUploadAttachment(FakeBackend &backend, const QString &followupId, const QByteArray &body, int status = 201);
void routeDeleteAttachment(FakeBackend &backend, const QString &followupId, const QString &attachmentId,
                           int status = 200);
// GET of a stored file: its bytes as application/octet-stream, after `delayMs`.
void routeFileDownload(FakeBackend &backend, const QString &path, const QByteArray &bytes, int status = 200,
                       int delayMs = 0);
void routeCreateFollowup(FakeBackend &backend, const QByteArray &body, int status = 200);
void routeCompanyFollowups(FakeBackend &backend, const QString &companyId, const QByteArray &body, int status = 200);
// GET /api/v1/agent/sales-actions answering `total` actions in pages of 200;
// the page at `failingOffset` (when not negative) answers 500.
void routeSalesActionPages(FakeBackend &backend, int total, int failingOffset = -1);
// POST /api/v1/agent/sales-actions, …/<id>/complete and …/<id>/reschedule.
void routeCreateSalesAction(FakeBackend &backend, const QByteArray &body, int status = 200);
void routeCompleteSalesAction(FakeBackend &backend, const QString &id, const QByteArray &body, int status = 200);
void routeRescheduleSalesAction(FakeBackend &backend, const QString &id, const QByteArray &body, int status = 200);

// The action centre's reads and the weights PUT; `reply` scripts the answer
// and its status (held by a ReplyHold for a stall).
enum class ActionCentreCall {
    prepBrief,        // GET …/sales-actions/<id>/prep-brief
    dealCountdowns,   // GET …/sales-actions/deal-countdowns
    coolingRisks,     // GET …/sales-actions/cooling-risks
    getScoreWeights,  // GET /api/v1/agent/sales-action-score-settings
    saveScoreWeights, // PUT the same
    teamOverview,     // GET …/sales-actions/team-overview
    teamActivity,     // GET …/sales-actions/team-activity
};
[[nodiscard]] QString actionCentrePath(ActionCentreCall call, const QString &actionId = {});
void routeActionCentre(FakeBackend &backend, ActionCentreCall call, FakeReply reply, const QString &actionId = {});
// GET /api/v1/agent/sales-actions answering these items in one page.
void routeSalesActionList(FakeBackend &backend, const Json &items, FakeReply shape = FakeReply());
// POST …/<id>/confirm, …/<id>/skip.
void routeConfirmSalesAction(FakeBackend &backend, const QString &id, const QByteArray &body, int status = 200);
void routeSkipSalesAction(FakeBackend &backend, const QString &id, const QByteArray &body, int status = 200);

// The backend's side of "project_ref": "default": a pushed child naming it
// files the change under the client's own default deal on the server (made
// once per client); a child naming a deal id the server was never given is
// refused with "project_not_synced". What the pulls bring depends on the mode,
// what a deal change of an unknown id does on `UnknownDeal`.
class DefaultDealServer
{
public:
    enum class Mode {
        namesItsDefault, // the client naming the server's "默认商机", and that deal
        namesNoDefault,  // the pushed clients without "default_project_id" (nor counters of the device's deals)
        nullDefault,     // the same with "default_project_id": null
        echoes,          // every change as the device pushed it
    };
    // A deal change (not a create) of an id the server was never given.
    enum class UnknownDeal {
        mapsItsDefault, // with "project_ref": "default", applied to the client's default deal; else refused
        storesIt,       // stored as a deal of that id (the key is the children's only), pulled back as such
        refusesIt,      // refused with "project_not_synced", whatever it carries
    };

    explicit DefaultDealServer(FakeBackend &backend, Mode mode = Mode::namesItsDefault,
                               UnknownDeal unknown = UnknownDeal::mapsItsDefault);

    // Server deal id of the client's default, empty when none was made.
    [[nodiscard]] QString defaultOf(const QString &clientId) const { return m_defaults.value(clientId); }
    [[nodiscard]] QString defaultStageOf(const QString &clientId) const { return m_defaultStages.value(clientId); }
    // The client's deals on the server: its default and the deals stored under the device's ids.
    [[nodiscard]] int dealCount(const QString &clientId) const;
    // Every pushed change with its entity type under "entity_type".
    [[nodiscard]] const QList<Json> &pushed() const { return m_pushed; }
    // Every refused change, with its entity type and "reason".
    [[nodiscard]] const QList<Json> &refused() const { return m_refused; }
    // A push carrying the change of this id is refused as a whole (422 with the backend's body).
    void refuseChange(const QString &id) { m_refusing.insert(id); }

private:
    [[nodiscard]] Json answerPush(const Json &body);
    [[nodiscard]] Json pullPage(const QString &type) const;

    Mode m_mode;
    UnknownDeal m_unknown;
    QHash<QString, QString> m_defaults;      // client id → server default deal id
    QHash<QString, Json> m_storedDeals;      // deal id → the deal stored under an id the device made
    QHash<QString, QString> m_defaultStages; // client id → its stage
    QHash<QString, std::string> m_defaultMadeAt; // client id → when its default deal was made
    QHash<QString, Json> m_clients;          // client id → the last pushed client change
    QSet<QString> m_deals;                   // deal ids the server was given
    QSet<QString> m_refusing;                // change ids answered with 422
    QList<Json> m_pushed;
    QList<Json> m_accepted;
    QList<Json> m_refused;
};

} // namespace deal_routes
} // namespace corvana::test
