#pragma once

#include "app/agent/memory/memory_records.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace corvana {

class MemoryChip;
struct UserProfile;

// Display name and industry, those present and not empty, joined by " · ".
[[nodiscard]] QString profileSummaryText(const UserProfile &profile);

// One memory of the panel: a dot, the value (or the key), the category and
// confidence, and a close icon that deletes it.
class MemoryPanelRow : public QWidget
{
    Q_OBJECT
public:
    MemoryPanelRow(const CloudMemory &memory, std::function<void()> onDelete, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QString detail() const { return m_detail; }

private:
    QString m_text;
    QString m_detail;
};

// The workspace side panel's "记忆": the profile summary, 偏好 / 决策 / 全部
// and the memories of the chosen tab (the backend's in a cloud space, the
// device's in the local data mode), each deletable.
class AgentMemoryPanel : public QWidget
{
    Q_OBJECT
public:
    explicit AgentMemoryPanel(QWidget *parent = nullptr);

    [[nodiscard]] static int tabLimit(int tab) { return tab == 2 ? 200 : 100; }

    QCoro::Task<> load();
    QCoro::Task<> refillWindow();
    QCoro::Task<> deleteMemory(QString id);
    QCoro::Task<> loadSummary();
    void selectTab(int tab);

    [[nodiscard]] int tab() const { return m_tab; }
    [[nodiscard]] const std::vector<CloudMemory> &memories() const { return m_memories; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] const std::optional<int> &truncatedAt() const { return m_truncatedAt; }
    [[nodiscard]] const std::optional<QString> &summary() const { return m_summary; }
    [[nodiscard]] bool summaryShown() const { return m_summaryShown; }
    [[nodiscard]] QWidget *summaryRow() const { return m_summaryRow; }
    [[nodiscard]] QWidget *body() const { return m_bodyHost; }
    [[nodiscard]] QList<MemoryChip *> chips() const { return m_chips; }

private:
    QCoro::Task<std::optional<std::vector<CloudMemory>>> fetchForTab(int tab);
    void rebuild();
    void rebuildSummary();

    int m_tab = 0;
    quint64 m_generation = 0;
    std::vector<CloudMemory> m_memories;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<int> m_truncatedAt;
    std::optional<QString> m_summary;
    bool m_summaryShown = false;

    QWidget *m_summaryRow = nullptr;
    QHBoxLayout *m_summaryLine = nullptr;
    QList<MemoryChip *> m_chips;
    QWidget *m_busy = nullptr;
    QWidget *m_refresh = nullptr;
    QWidget *m_bodyHost = nullptr;
    QVBoxLayout *m_body = nullptr;
};

} // namespace corvana
