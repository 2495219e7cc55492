#pragma once

#include "app/core/json.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace corvana {

class ApiClient;
class ImportBatchRepository;

// "导入历史": past imports 20 a page, newest first, with the rollback of a
// recent one (cloud spaces only). A failed later page keeps the shown list.
class ImportHistoryPage : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString deviceId{};
        std::shared_ptr<ImportBatchRepository> repository{}; // importBatchRepository() when null
        ApiClient *api = nullptr;
        std::function<void()> close{};
    };
    static constexpr int pageSize = 20;

    explicit ImportHistoryPage(Options options, QWidget *parent = nullptr);

    QCoro::Task<> loadPage();
    QCoro::Task<> rollback(QString batchId);
    void goToPage(int page);

    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] bool loadFailed() const { return m_loadFailed; }
    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] bool hasMore() const { return m_hasMore; }
    [[nodiscard]] const std::vector<Json> &items() const { return m_items; }
    [[nodiscard]] const std::optional<QString> &rollingBackId() const { return m_rollingBackId; }

Q_SIGNALS:
    void changed();

private:
    void render();
    [[nodiscard]] QWidget *batchCard(const Json &batch, QWidget *parent);

    Options m_options;
    std::shared_ptr<ImportBatchRepository> m_repository;
    bool m_isLoading = true;
    bool m_loadFailed = false;
    int m_page = 1;
    int m_lastLoadedPage = 1;
    bool m_hasMore = false;
    std::vector<Json> m_items;
    std::optional<QString> m_rollingBackId;
    QVBoxLayout *m_body = nullptr;
};

// The status badge's text and colour name ("success", "error", "muted").
[[nodiscard]] std::pair<QString, QString> importStatusBadge(const QString &status);

} // namespace corvana
