#pragma once

#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvana::test {

// The client custom-field routes of the fake backend, answering as the real
// service does (200 with the definition or the list).
namespace custom_field_routes {

inline const QString definitionsPath = QStringLiteral("/api/v1/clients/custom-fields");
// Paths as the fake backend records them: decoded.
[[nodiscard]] QString definitionPath(const QString &id);
[[nodiscard]] QString valuePath(const QString &clientId, const QString &fieldId);

struct DefinitionFields
{
    QString id = QStringLiteral("cf-1");
    QString fieldName = QStringLiteral("客户来源");
    QString fieldType = QStringLiteral("select");
    QByteArray fieldOptions = R"(["电话咨询","官网"])"; // raw JSON; empty leaves the key out
    int displayOrder = 1;
    bool isActive = true;
    QString createdAt = QStringLiteral("2025-03-17T09:30:00Z");
};

[[nodiscard]] QByteArray definitionJson(const DefinitionFields &fields = {});
[[nodiscard]] QByteArray definitionListJson(const QList<QByteArray> &definitions);

void routeList(FakeBackend &backend, const QList<QByteArray> &definitions, int status = 200);
// `body` empty answers the definition of the request's name and type.
void routeCreate(FakeBackend &backend, int status = 200, const QByteArray &body = {});
void routeUpdate(FakeBackend &backend, const QString &id, int status = 200, const QByteArray &body = {});
void routeDelete(FakeBackend &backend, const QString &id, int status = 200);
void routeSetValue(FakeBackend &backend, const QString &clientId, const QString &fieldId,
                   int status = 200);

// A set of definitions kept across calls: create appends (409 {"detail"} for a
// name taken ignoring case), update changes one, delete removes it (404 for an
// id the set does not hold), and the list follows. A route set later with the
// functions above overrides one call kind.
class CustomFieldSet
{
public:
    explicit CustomFieldSet(FakeBackend &backend, QList<DefinitionFields> initial = {});

    [[nodiscard]] QList<DefinitionFields> definitions() const { return m_state->definitions; }
    [[nodiscard]] QStringList names() const;

private:
    struct State
    {
        QList<DefinitionFields> definitions;
        int nextId = 1;
    };
    static void routeId(FakeBackend &backend, const std::weak_ptr<State> &weak, const QString &id);

    std::shared_ptr<State> m_state;
};

} // namespace custom_field_routes
} // namespace corvana::test
