#pragma once

#include "app/agent/assets/artifact.h"
#include "app/agent/assets/artifact_files.h"
#include "app/ui_kit/app_palette.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace corvana {

class FormDropdown;
class LazyCardList;
class SearchInput;
class StyledLabel;
class ToggleChip;

namespace artifacts {
// The asset library's size part: empty below 1 byte, then B, KB, MB (one
// decimal) and GB (two decimals).
[[nodiscard]] QString formatStorageSize(qint64 bytes);
} // namespace artifacts

// The colour role of a row's status bar.
[[nodiscard]] QColor AppPalette::*artifactStatusColor(const QString &status);
// "草稿", "已渲染", "失败", "已归档"; any other status as it is.
[[nodiscard]] QString artifactListStatusLabel(const QString &status);

struct ArtifactMenuItem
{
    QString action;
    QString label;
};

// "报告文档": the user's artifacts 20 at a time with endless scrolling, the
// filters, the cloud storage line and every row's actions.
class ArtifactListTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int pageSize = 20;
    static constexpr int searchDelayMs = 400;
    static constexpr int nextPageDistance = 200;

    explicit ArtifactListTab(std::function<void()> onOpenRawMaterials, QWidget *parent = nullptr);
    ~ArtifactListTab() override;

    QCoro::Task<> load(bool loadMore = false);
    void setClientFilter(std::optional<QString> clientId, std::optional<QString> clientName);
    void setKindFilter(std::optional<QString> kind);
    void setStatusFilter(std::optional<QString> status);
    void setTemplatesOnly(bool value);

    [[nodiscard]] static std::vector<ArtifactMenuItem> menuItems(const Artifact &artifact);
    QCoro::Task<> onMenuAction(Artifact artifact, QString action);
    QCoro::Task<> saveFile(QString id, QString format, QString title);
    QCoro::Task<> previewHtml(QString id);
    QCoro::Task<bool> openFile(QString id, QString format);
    QCoro::Task<> toggleTemplate(QString id, bool value);
    QCoro::Task<> share(QString id);
    QCoro::Task<> unshare(QString id);
    QCoro::Task<> archive(QString id);
    QCoro::Task<> remove(QString id);
    // A next page's answer applied: new ids appended, the total taken.
    void appendPage(const ArtifactPage &page);
    // Where a scroll came to rest: the next page when near the end.
    void scrollRested();
    // The more-actions menu of one row, anchored below `anchor`.
    void openRowMenu(const Artifact &artifact, QWidget *anchor);

    // The save panel of every save (tests give their own).
    void setSavePanel(ArtifactSavePanel panel) { m_savePanel = std::move(panel); }

    [[nodiscard]] const std::vector<Artifact> &items() const { return m_items; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isLoadingMore() const { return m_loadingMore; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_errorText; }
    [[nodiscard]] bool isLocalMode() const { return m_localMode; }
    [[nodiscard]] const std::optional<QString> &clientFilter() const { return m_clientId; }
    [[nodiscard]] const QSet<QString> &busyKeys() const { return m_busy; }
    [[nodiscard]] QString storageText() const;
    [[nodiscard]] bool anyFilter() const;
    [[nodiscard]] SearchInput *searchInput() const { return m_search; }
    [[nodiscard]] FormDropdown *kindMenu() const { return m_kindMenu; }
    [[nodiscard]] FormDropdown *statusMenu() const { return m_statusMenu; }
    [[nodiscard]] ToggleChip *templateChip() const { return m_templateChip; }
    [[nodiscard]] QWidget *clientChip() const { return m_clientChip; }
    [[nodiscard]] LazyCardList *list() const { return m_list; }
    [[nodiscard]] QWidget *bodyView() const;
    [[nodiscard]] QTimer *searchTimer() const { return m_searchTimer; }
    [[nodiscard]] QTimer *scrollRestTimer() const { return m_scrollRest; }
    [[nodiscard]] QWidget *header() const { return m_header; }

private:
    void refresh();
    void refreshFilterBar();
    void refreshList();
    void freshLoad();
    [[nodiscard]] QWidget *buildRow(const Artifact &artifact, QWidget *parent);

    std::function<void()> m_onOpenRawMaterials;
    ArtifactSavePanel m_savePanel;
    std::vector<Artifact> m_items;
    qint64 m_total = 0;
    bool m_loading = true;
    bool m_loadingMore = false;
    std::optional<QString> m_errorText;
    bool m_localMode = false;
    std::optional<QString> m_kind;
    std::optional<QString> m_status;
    bool m_templatesOnly = false;
    std::optional<QString> m_clientId;
    std::optional<QString> m_clientName;
    double m_usedMb = 0;
    qint64 m_storageCount = 0;
    bool m_storageLoaded = false;
    bool m_storageFailed = false;
    quint64 m_generation = 0;
    QSet<QString> m_busy;

    QWidget *m_header = nullptr;
    StyledLabel *m_storage = nullptr;
    SearchInput *m_search = nullptr;
    FormDropdown *m_kindMenu = nullptr;
    FormDropdown *m_statusMenu = nullptr;
    ToggleChip *m_templateChip = nullptr;
    QWidget *m_clientChip = nullptr;
    StyledLabel *m_clientChipText = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_busyView = nullptr;
    QWidget *m_localView = nullptr;
    QWidget *m_errorHost = nullptr;
    QVBoxLayout *m_errorColumn = nullptr;
    LazyCardList *m_list = nullptr;
    QWidget *m_emptyHost = nullptr;
    QVBoxLayout *m_emptyColumn = nullptr;
    QTimer *m_searchTimer = nullptr;
    QTimer *m_scrollRest = nullptr;
    bool m_footerShown = false;
};

} // namespace corvana
