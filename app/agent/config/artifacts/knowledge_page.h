#pragma once

#include "app/agent/config/artifacts/artifact.h"
#include "app/shell_api/section_page.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace corvana {

class ExperienceCardsTab;
class RawMaterialsTab;
class SegmentedTabs;

// "报告文档" until the asset library comes: the artifacts 20 at a time, one
// chat card each, optionally for one client.
class ArtifactCardsTab : public QWidget
{
    Q_OBJECT
public:
    explicit ArtifactCardsTab(std::function<void()> onOpenRawMaterials, QWidget *parent = nullptr);

    QCoro::Task<> load(bool loadMore = false);
    void setClientFilter(std::optional<QString> clientId, std::optional<QString> clientName);

    [[nodiscard]] const std::vector<Artifact> &items() const { return m_items; }
    [[nodiscard]] const std::optional<QString> &clientFilter() const { return m_clientId; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }

private:
    void rebuild();

    std::function<void()> m_onOpenRawMaterials;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyColumn = nullptr;
    std::vector<Artifact> m_items;
    qint64 m_total = 0;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_localNotice = false;
    std::optional<QString> m_error;
    std::optional<QString> m_clientId;
    std::optional<QString> m_clientName;
    quint64 m_generation = 0;
};

// The "资产" section until the knowledge page comes: "报告文档", "实战经验"
// with the number of drafts, and "素材原件"; each tab is built when first shown.
class KnowledgeStandInPage : public SectionPage
{
    Q_OBJECT
public:
    explicit KnowledgeStandInPage(QWidget *parent = nullptr);

    void refreshOnShow() override;
    void reload(bool forced) override;
    void open(const SectionRequest &request) override;

    void selectTab(int index);
    QCoro::Task<> refreshDraftCount();

    [[nodiscard]] int tabIndex() const { return m_tabIndex; }
    [[nodiscard]] SegmentedTabs *tabs() const { return m_tabs; }
    [[nodiscard]] ArtifactCardsTab *artifacts() const { return m_artifacts; }
    [[nodiscard]] ExperienceCardsTab *experience() const { return m_experience; }
    [[nodiscard]] RawMaterialsTab *rawMaterials() const { return m_raw; }

private:
    void updateLabels();
    void refreshLists();

    SegmentedTabs *m_tabs = nullptr;
    QStackedWidget *m_stack = nullptr;
    ArtifactCardsTab *m_artifacts = nullptr;
    ExperienceCardsTab *m_experience = nullptr;
    RawMaterialsTab *m_raw = nullptr;
    int m_tabIndex = 0;
    qint64 m_draftCount = 0;
};

// The map a chat artifact card reads, made from a listed artifact.
[[nodiscard]] Json artifactCardMap(const Artifact &artifact);

} // namespace corvana
