#pragma once

#include "app/agent/assets/artifact_files.h"
#include "app/core/json.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace corvana {

// The workspace side panel's files of the selected partner: 50 at a time
// with "加载更多", kept as the artifacts' JSON maps, each with its preview,
// download and delete. A next page that finds the server's list shifted
// reloads the pages shown so far.
class SessionFilesPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int pageSize = 50;

    SessionFilesPanel(QString partnerId, int refreshCounter, std::function<void(qint64)> onTotalChanged,
                      QWidget *parent = nullptr);

    // The workspace's rebuild: another partner or counter reloads.
    void setInputs(QString partnerId, int refreshCounter);

    QCoro::Task<> load();
    QCoro::Task<> loadMore();
    QCoro::Task<> openFile(QString id, QString format);
    QCoro::Task<> saveFile(QString id, QString format, QString title);
    QCoro::Task<> remove(QString id);

    // `list` followed by each new item whose "id" was not seen yet.
    [[nodiscard]] static std::vector<Json> mergeById(const std::vector<Json> &list, const std::vector<Json> &items);

    void setSavePanel(ArtifactSavePanel panel) { m_savePanel = std::move(panel); }

    [[nodiscard]] const std::vector<Json> &items() const { return m_items; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool hasError() const { return m_error; }
    [[nodiscard]] bool isLoadingMore() const { return m_loadingMore; }
    [[nodiscard]] bool loadMoreFailed() const { return m_loadMoreFailed; }
    [[nodiscard]] const std::optional<QString> &lastPartnerId() const { return m_lastPartnerId; }
    [[nodiscard]] int lastCounter() const { return m_lastCounter; }
    [[nodiscard]] const QSet<QString> &busyIds() const { return m_busy; }
    [[nodiscard]] QWidget *body() const { return m_body; }
    [[nodiscard]] QWidget *footer() const { return m_footer; }

private:
    struct LoadStamp
    {
        quint64 generation = 0;
        QString partnerId;
        int counter = 0;
    };
    [[nodiscard]] LoadStamp stamp();
    [[nodiscard]] bool isStale(const LoadStamp &stamp) const;
    QCoro::Task<bool> resync(int target, LoadStamp stamp);
    QCoro::Task<bool> openNow(QString id, QString format);
    void rebuild();
    [[nodiscard]] QWidget *buildRow(const Json &item);
    [[nodiscard]] QWidget *buildFooter();

    QString m_partnerId;
    int m_refreshCounter = 0;
    std::function<void(qint64)> m_onTotalChanged;
    ArtifactSavePanel m_savePanel;
    std::vector<Json> m_items;
    qint64 m_total = 0;
    bool m_loading = true;
    bool m_error = false;
    bool m_loadingMore = false;
    bool m_loadMoreFailed = false;
    std::optional<QString> m_lastPartnerId;
    int m_lastCounter = -1;
    quint64 m_generation = 0;
    QSet<QString> m_busy;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_footer = nullptr;
};

} // namespace corvana
