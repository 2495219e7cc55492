#include "tests/support/fake_custom_field_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvana::test::custom_field_routes {

namespace {

// The stored definition a write answers with: the request's name and type.
FakeReply echoDefinition(const RecordedRequest &request, const QString &id, int status)
{
    const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
    DefinitionFields fields;
    fields.id = id;
    fields.fieldName = sent.value(QStringLiteral("field_name")).toString();
    fields.fieldType = sent.value(QStringLiteral("field_type")).toString();
    const QJsonValue options = sent.value(QStringLiteral("field_options"));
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
    if (!f.fieldOptions.isEmpty())
        json += ",\"field_options\":" + f.fieldOptions;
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
    backend.route("PUT", valuePath(clientId, fieldId),
                  FakeReply::json(status == 204 ? QByteArray() : "{\"success\":true}", status));
}

} // namespace corvana::test::custom_field_routes
