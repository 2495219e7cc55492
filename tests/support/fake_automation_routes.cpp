#include "tests/support/fake_automation_routes.h"


namespace corvana::test::automation_routes {

namespace {

const QString kBase = QStringLiteral("/api/v1/agent/automations");

FakeReply automationReply(const Json &body, int status, int delayMs)
{
    FakeReply reply = FakeReply::json(json::dumpBytes(body), status);
    reply.delayMs = delayMs;
    return reply;
}

FakeReply automationError(const FakeAutomations &state, int status)
{
    FakeReply reply = FakeReply::json(state.errorBody, status);
    reply.delayMs = state.delayMs;
    return reply;
}

} // namespace

Json automationJson(const QString &id, const QString &name, bool enabled, const QString &scheduleType)
{
    Json a = Json::object();
    a["id"] = json::toStd(id);
    a["name"] = json::toStd(name);
    a["prompt"] = json::toStd(name + QStringLiteral("：整理今天的客户与跟进"));
    a["schedule_type"] = json::toStd(scheduleType);
    if (scheduleType == QStringLiteral("cron"))
        a["cron_expression"] = "0 9 * * *";
    else
        a["run_at"] = "2030-03-01T01:00:00.000Z";
    a["timezone"] = "Asia/Shanghai";
    a["enabled"] = enabled;
    a["next_run_at"] = nullptr;
    a["last_run_at"] = nullptr;
    return a;
}

std::shared_ptr<FakeAutomations> FakeAutomations::install(FakeBackend &backend, QList<Json> automations,
                                                          const QStringList &extraIds)
{
    auto state = std::make_shared<FakeAutomations>();
    state->m_self = state;
    state->automations = std::move(automations);
    std::weak_ptr<FakeAutomations> weak = state;
    backend.route("GET", kBase, [weak](const RecordedRequest &) {
        const auto s = weak.lock();
        if (!s)
            return FakeReply::json("[]");
        if (s->listBody) {
            FakeReply reply = FakeReply::json(*s->listBody, s->listStatus);
            reply.delayMs = s->delayMs;
            return reply;
        }
        if (s->listStatus >= 400)
            return automationError(*s, s->listStatus);
        if (s->listStatus == 204)
            return FakeReply::json(QByteArray(), 204);
        Json list = Json::array();
        for (const Json &a : s->automations)
            list.push_back(a);
        return automationReply(list, s->listStatus, s->delayMs);
    });
    const auto create = [weak](const Json &record, int status) {
        const auto s = weak.lock();
        if (!s)
            return FakeReply::json("{}", 500);
        if (status >= 400)
            return automationError(*s, status);
        if (s->createBody) {
            FakeReply reply = FakeReply::json(*s->createBody, status);
            reply.delayMs = s->delayMs;
            return reply;
        }
        s->automations.prepend(record);
        return automationReply(record, status, s->delayMs);
    };
    backend.route("POST", kBase, [weak, create](const RecordedRequest &request) {
        const auto s = weak.lock();
        if (!s)
            return FakeReply::json("{}", 500);
        const QString id = QStringLiteral("created-%1").arg(++s->createdCount);
        Json record = json::parse(request.body).value_or(Json::object());
        record["id"] = json::toStd(id);
        record["next_run_at"] = nullptr;
        record["last_run_at"] = nullptr;
        return create(record, s->createStatus);
    });
    for (const QString &key : {QStringLiteral("morning_brief"), QStringLiteral("weekly_report"),
                               QStringLiteral("followup_reminder")}) {
        backend.route("POST", kBase + QStringLiteral("/presets/") + key, [weak, create, key](const RecordedRequest &) {
            const auto s = weak.lock();
            if (!s)
                return FakeReply::json("{}", 500);
            const QString id = QStringLiteral("created-%1").arg(++s->createdCount);
            const QString name = key == QStringLiteral("morning_brief")   ? QStringLiteral("每日简报")
                                 : key == QStringLiteral("weekly_report") ? QStringLiteral("周报生成")
                                                                          : QStringLiteral("跟进提醒");
            return create(automationJson(id, name), s->presetStatus);
        });
    }
    QStringList ids = extraIds;
    for (const Json &a : state->automations)
        ids.append(json::stringAt(a, "id").value_or(QString()));
    for (int i = 1; i <= 6; ++i)
        ids.append(QStringLiteral("created-%1").arg(i));
    ids.removeDuplicates();
    for (const QString &id : ids)
        state->routeId(backend, id);
    return state;
}

void FakeAutomations::routeId(FakeBackend &backend, const QString &id)
{
    std::weak_ptr<FakeAutomations> weak = m_self;
    const QString path = kBase + QLatin1Char('/') + id;
    backend.route("PUT", path, [weak, id](const RecordedRequest &request) {
        const auto s = weak.lock();
        if (!s)
            return FakeReply::json("{}", 500);
        if (s->updateStatus >= 400)
            return automationError(*s, s->updateStatus);
        const Json body = json::parse(request.body).value_or(Json::object());
        for (Json &a : s->automations) {
            if (json::stringAt(a, "id").value_or(QString()) != id)
                continue;
            for (auto it = body.begin(); it != body.end(); ++it)
                a[it.key()] = it.value();
            return automationReply(a, s->updateStatus, s->delayMs);
        }
        return FakeReply::json(R"({"detail":"自动任务不存在"})", 404);
    });
    backend.route("DELETE", path, [weak, id](const RecordedRequest &) {
        const auto s = weak.lock();
        if (!s)
            return FakeReply::json("{}", 500);
        if (s->deleteStatus >= 400)
            return automationError(*s, s->deleteStatus);
        for (int i = 0; i < s->automations.size(); ++i) {
            if (json::stringAt(s->automations.at(i), "id").value_or(QString()) == id) {
                s->automations.removeAt(i);
                break;
            }
        }
        FakeReply reply = FakeReply::json(s->deleteStatus == 204 ? QByteArray() : QByteArray("{}"), s->deleteStatus);
        reply.delayMs = s->delayMs;
        return reply;
    });
    backend.route("POST", path + QStringLiteral("/run"), [weak](const RecordedRequest &) {
        const auto s = weak.lock();
        if (!s)
            return FakeReply::json("{}", 500);
        if (s->runStatus >= 400)
            return automationError(*s, s->runStatus);
        if (s->runAnswer)
            return automationReply(*s->runAnswer, s->runStatus, s->delayMs);
        Json answer = Json::object();
        if (s->runWithId) {
            answer["accepted"] = true;
            answer["run_id"] = "run-1";
        } else {
            answer["ok"] = true;
        }
        return automationReply(answer, s->runStatus, s->delayMs);
    });
    backend.route("GET", path + QStringLiteral("/runs"), [weak](const RecordedRequest &) {
        const auto s = weak.lock();
        if (!s)
            return FakeReply::json("[]");
        if (s->runsStatus >= 400)
            return automationError(*s, s->runsStatus);
        Json list = Json::array();
        for (const Json &run : s->runs)
            list.push_back(run);
        return automationReply(list, s->runsStatus, s->delayMs);
    });
    backend.route("GET", path + QStringLiteral("/runs/run-1"), [weak](const RecordedRequest &) {
        const auto s = weak.lock();
        if (!s || s->runStates.isEmpty())
            return FakeReply::json(R"({"status":"running"})");
        const std::optional<Json> next = s->runStates.size() > 1 ? s->runStates.takeFirst() : s->runStates.first();
        if (!next)
            return FakeReply::json(R"({"detail":"unavailable"})", 503);
        return automationReply(*next, 200, s->delayMs);
    });
}

} // namespace corvana::test::automation_routes
