#pragma once

#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvana::test {

// A stateful backend for the client list's maintenance: clients that
// DELETE /api/v1/clients/{id} moves into the recycle bin, and the bin's list
// (limit/offset), restore, purge and clear; merge preview, merge and export
// answer what a test sets. Every call answers 200 as the service does, unless
// a test refuses it.
class FakeClientMaintenance
{
public:
    explicit FakeClientMaintenance(FakeBackend &backend);

    // A client the list shows (filtered by "search" on the name) and a delete moves into the bin.
    void addClient(const QString &id, const QString &name);
    // An entry already in the bin; `extra` keys are merged into its JSON.
    void addBinEntry(const QString &id, const QString &name, const QJsonObject &extra = {});
    // Answers every delete of this client with `status` (the client stays).
    void refuseDelete(const QString &id, int status = 500);
    // The bin list's answer status (200 = the state); an other status answers {"detail": ...}.
    void setBinListStatus(int status) { m_state->binListStatus = status; }
    // The status of restore, purge and clear (200 by default; 204 sends no body).
    void setBinWriteStatus(int status) { m_state->binWriteStatus = status; }
    // GET /api/v1/clients/merge/preview and POST /api/v1/clients/merge.
    void routePreview(const QByteArray &body, int status = 200);
    void routeMerge(const QByteArray &body, int status = 200);
    // GET /api/v1/clients/export: these bytes with this status.
    void routeExport(const QByteArray &bytes, int status = 200);

    [[nodiscard]] QStringList clientIds() const;
    [[nodiscard]] QStringList binIds() const;

    static inline const QString binPath = QStringLiteral("/api/v1/clients/recycle-bin");
    static inline const QString previewPath = QStringLiteral("/api/v1/clients/merge/preview");
    static inline const QString mergePath = QStringLiteral("/api/v1/clients/merge");
    static inline const QString exportPath = QStringLiteral("/api/v1/clients/export");

private:
    struct Item
    {
        QString id;
        QString name;
        QJsonObject extra;
    };
    struct State
    {
        QList<Item> clients;
        QList<Item> bin;
        QHash<QString, int> refused;
        int binListStatus = 200;
        int binWriteStatus = 200;
    };
    static void routeBinEntry(FakeBackend &backend, std::shared_ptr<State> state, const QString &id);
    static void routeClientDelete(FakeBackend &backend, std::shared_ptr<State> state, const QString &id);

    FakeBackend &m_backend;
    std::shared_ptr<State> m_state;
};

} // namespace corvana::test
