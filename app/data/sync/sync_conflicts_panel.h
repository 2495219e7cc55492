#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"

#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace corvana {

class CorvanaButton;

[[nodiscard]] QString conflictEntityLabel(const QString &entityType);
[[nodiscard]] QString conflictDisplayName(const QString &entityType, const Json &change, const QString &entityId);
[[nodiscard]] QString conflictTitle(const LocalSyncConflictData &conflict);
[[nodiscard]] QString formatConflictTime(const DateTime &time);

// The settings card "同步冲突": the stored conflicts and, per entity, keeping
// this device's version or the cloud's. Read again on every show and after
// every sync run. One action per entity at a time; a failed read shows the
// error view with "重新加载".
class SyncConflictsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit SyncConflictsPanel(QWidget *parent = nullptr);

    QCoro::Task<> reload();
    QCoro::Task<> keepMine(LocalSyncConflictData conflict);
    QCoro::Task<> takeCloud(LocalSyncConflictData conflict);

    [[nodiscard]] bool isBusy(const LocalSyncConflictData &conflict) const;
    [[nodiscard]] const std::optional<std::vector<LocalSyncConflictData>> &conflicts() const { return m_conflicts; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_error; }
    // Shows a list without reading it (screenshots, tests).
    void setConflicts(std::vector<LocalSyncConflictData> conflicts);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    [[nodiscard]] static QString keyOf(const LocalSyncConflictData &conflict);
    void setBusy(const QString &key, bool busy);

    std::optional<std::vector<LocalSyncConflictData>> m_conflicts;
    std::optional<QString> m_error;
    QSet<QString> m_busy;
    quint64 m_loadGeneration = 0;
    QVBoxLayout *m_content = nullptr;
};

} // namespace corvana
