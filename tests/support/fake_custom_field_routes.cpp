/*
 * Offers two ways to fake the custom field calls. The free functions register answers that
 * remember nothing: they send a given body or echo the request. CustomFieldSet instead keeps a
 * list of definitions that its create, update and delete handlers change and its list handler
 * reads. Those handlers hold the state weakly, so once it is released the list is empty, a create
 * answers 500, and updates and deletes answer 404. Both ways use the same paths and the same JSON
 * builder.
 */
#include "tests/support/fake_custom_field_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvana::test::custom_field_routes {

namespace {

// The stored definition a write answers with: the request's name and type.
FakeReply echoDefinition(const RecordedRequest &request, const QString &id, int status)
{
    // A body that is not a JSON object parses to an empty one, which leaves name and type empty
    // instead of failing.
    const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
    DefinitionFields fields;
    fields.id = id;
    fields.fieldName = sent.value(QStringLiteral("field_name")).toString();
    fields.fieldType = sent.value(QStringLiteral("field_type")).toString();
    const QJsonValue options = sent.value(QStringLiteral("field_options"));
    // The options are kept as JSON text. Without an array the text is "null", not empty, so that
    // definitionJson still writes the key.
    fields.fieldOptions = options.isArray() ? QJsonDocument(options.toArray()).toJson(QJsonDocument::Compact)
                                            : QByteArray("null");
    return FakeReply::json(definitionJson(fields), status);
}

} // namespace

QString definitionPath(const QString &id)
{
    return definitionsPath + QLatin1Char('/') + id;
}

QString valuePath(const QString &clientId, const QString &fieldId)
{
    return QStringLiteral("/api/v1/clients/") + clientId + QStringLiteral("/custom-fields/") + fieldId;
}

QByteArray definitionJson(const DefinitionFields &f)
{
    QByteArray json = "{\"id\":\"" + f.id.toUtf8() + "\",\"field_name\":\"" + f.fieldName.toUtf8()
        + "\",\"field_type\":\"" + f.fieldType.toUtf8() + "\"";
    // Empty options mean that the key is absent, which differs from the text "null", which sends
    // an explicit null.
    if (!f.fieldOptions.isEmpty())
        json += ",\"field_options\":" + f.fieldOptions;
    // Both timestamps come from createdAt, so an update never shows a later "updated_at".
    json += ",\"display_order\":" + QByteArray::number(f.displayOrder)
        + ",\"is_active\":" + (f.isActive ? "true" : "false") + ",\"created_at\":\"" + f.createdAt.toUtf8()
        + "\",\"updated_at\":\"" + f.createdAt.toUtf8() + "\"}";
    return json;
}

QByteArray definitionListJson(const QList<QByteArray> &definitions)
{
    return '[' + definitions.join(',') + ']';
}

void routeList(FakeBackend &backend, const QList<QByteArray> &definitions, int status)
{
    backend.route("GET", definitionsPath, FakeReply::json(definitionListJson(definitions), status));
}

void routeCreate(FakeBackend &backend, int status, const QByteArray &body)
{
    // An empty body selects the echo, always with the id cf-new; a given body is sent unchanged.
    // Status and body are captured by value because the handler runs after this function has
    // returned.
    backend.route("POST", definitionsPath, [status, body](const RecordedRequest &request) {
        return body.isEmpty() ? echoDefinition(request, QStringLiteral("cf-new"), status)
                              : FakeReply::json(body, status);
    });
}

void routeUpdate(FakeBackend &backend, const QString &id, int status, const QByteArray &body)
{
    backend.route("PUT", definitionPath(id), [id, status, body](const RecordedRequest &request) {
        return body.isEmpty() ? echoDefinition(request, id, status) : FakeReply::json(body, status);
    });
}

void routeDelete(FakeBackend &backend, const QString &id, int status)
{
    backend.route("DELETE", definitionPath(id), FakeReply::json(status == 204 ? QByteArray() : "{}", status));
}

void routeSetValue(FakeBackend &backend, const QString &clientId, const QString &fieldId, int status)
{
    // The sent value is not looked at or stored; the answer depends on the status alone.
    backend.route("PUT", valuePath(clientId, fieldId),
                  FakeReply::json(status == 204 ? QByteArray() : "{\"success\":true}", status));
}

CustomFieldSet::CustomFieldSet(FakeBackend &backend, QList<DefinitionFields> initial)
    : m_state(std::make_shared<State>())
{
    m_state->definitions = std::move(initial);
    // The handlers get a weak pointer so that routes left in the backend do not keep the
    // definitions alive.
    std::weak_ptr<State> weak = m_state;
    backend.route("GET", definitionsPath, [weak](const RecordedRequest &) {
        QList<QByteArray> list;
        if (const auto state = weak.lock()) {
            for (const DefinitionFields &d : state->definitions)
                list.append(definitionJson(d));
        }
        return FakeReply::json(definitionListJson(list));
    });
    backend.route("POST", definitionsPath, [&backend, weak](const RecordedRequest &request) {
        const auto state = weak.lock();
        if (!state)
            return FakeReply::json("{}", 500);
        const QString name = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("field_name")).toString();
        for (const DefinitionFields &d : state->definitions) {
            // Names are compared without outer spaces and case, so " Budget " and "budget" clash
            // and the create answers 409 before an id is used up.
            if (d.fieldName.trimmed().toLower() == name.trimmed().toLower())
                return FakeReply::json(R"({"detail":"字段名称已存在"})", 409);
        }
        // The counter only goes up, so the id of a deleted definition is not given out again, as
        // it could be if ids came from the list size.
        const QString id = QStringLiteral("cf-s%1").arg(state->nextId++);
        const FakeReply reply = echoDefinition(request, id, 200);
        DefinitionFields added;
        // The stored definition is read back from the reply, so later lists show the name and type
        // the create answered with.
        const QJsonObject sent = QJsonDocument::fromJson(reply.body).object();
        added.id = id;
        added.fieldName = sent.value(QStringLiteral("field_name")).toString();
        added.fieldType = sent.value(QStringLiteral("field_type")).toString();
        const QJsonValue options = sent.value(QStringLiteral("field_options"));
        // A null becomes empty here, so the create reply has "field_options":null while later
        // lists leave the key out.
        added.fieldOptions = options.isArray() ? QJsonDocument(options.toArray()).toJson(QJsonDocument::Compact)
                                               : QByteArray();
        state->definitions.append(added);
        routeId(backend, weak, id);
        return reply;
    });
    // Initial definitions need their update and delete routes now; created ones get theirs in the
    // POST handler.
    for (const DefinitionFields &d : m_state->definitions)
        routeId(backend, m_state, d.id);
}

QStringList CustomFieldSet::names() const
{
    QStringList out;
    for (const DefinitionFields &d : m_state->definitions)
        out.append(d.fieldName);
    return out;
}

void CustomFieldSet::routeId(FakeBackend &backend, const std::weak_ptr<State> &weak, const QString &id)
{
    // The position is searched for on each request, since earlier deletes may have moved the
    // entry. A released state and an unknown id both give -1.
    auto indexOf = [weak, id]() -> qsizetype {
        const auto state = weak.lock();
        if (!state)
            return -1;
        for (qsizetype i = 0; i < state->definitions.size(); ++i) {
            if (state->definitions.at(i).id == id)
                return i;
        }
        return -1;
    };
    backend.route("PUT", definitionPath(id), [weak, id, indexOf](const RecordedRequest &request) {
        const qsizetype at = indexOf();
        const auto state = weak.lock();
        if (at < 0 || !state)
            return FakeReply::json(R"({"detail":"自定义字段不存在"})", 404);
        // This reference points into the list, so the state locked above must stay held until the
        // reply is built; the lock inside indexOf has already ended.
        DefinitionFields &d = state->definitions[at];
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        // Name and type are overwritten on every update, so a request has to send both; a missing
        // key stores an empty string.
        d.fieldName = sent.value(QStringLiteral("field_name")).toString();
        d.fieldType = sent.value(QStringLiteral("field_type")).toString();
        // Without "field_options" the stored options stay.
        if (sent.contains(QStringLiteral("field_options"))) {
            const QJsonValue options = sent.value(QStringLiteral("field_options"));
            // An explicit null, or anything else that is not an array, clears the stored options.
            d.fieldOptions = options.isArray() ? QJsonDocument(options.toArray()).toJson(QJsonDocument::Compact)
                                               : QByteArray();
        }
        return FakeReply::json(definitionJson(d));
    });
    backend.route("DELETE", definitionPath(id), [weak, indexOf](const RecordedRequest &) {
        const qsizetype at = indexOf();
        const auto state = weak.lock();
        if (at < 0 || !state)
            return FakeReply::json(R"({"detail":"自定义字段不存在"})", 404);
        state->definitions.removeAt(at);
        return FakeReply::json(QByteArray(), 204);
    });
}

} // namespace corvana::test::custom_field_routes
