/*
 * Declares a page that owns a tab bar and a stack, and keeps a pointer to each tab that stays null
 * until selectTab builds it. Callers of the accessors must allow for that null.
 */
#pragma once

#include "app/shell_api/section_page.h"

#include <QSet>

#include <qcoro/qcorotask.h>

class QStackedWidget;

namespace corvana {

class ArtifactListTab;
class ExperienceCardsTab;
class RawMaterialsTab;
class SegmentedTabs;

// The "资产" section: "报告文档", "实战经验" with the number of drafts, and
// "素材原件"; each tab is built when first shown and then kept.
class KnowledgePage : public SectionPage
{
    Q_OBJECT
public:
    explicit KnowledgePage(QWidget *parent = nullptr);

    void refreshOnShow() override;
    void reload(bool forced) override;
    void open(const SectionRequest &request) override;

    void selectTab(int index);
    QCoro::Task<> refreshDraftCount();

    [[nodiscard]] int tabIndex() const { return m_tabIndex; }
    [[nodiscard]] SegmentedTabs *tabs() const { return m_tabs; }
    // Set by the constructor, which selects tab 0; the next two accessors return null until tab 1
    // or 2 is first selected.
    [[nodiscard]] ArtifactListTab *artifacts() const { return m_artifacts; }
    [[nodiscard]] ExperienceCardsTab *experience() const { return m_experience; }
    [[nodiscard]] RawMaterialsTab *rawMaterials() const { return m_raw; }
    [[nodiscard]] const QSet<int> &visitedTabs() const { return m_visited; }
    [[nodiscard]] qint64 draftCount() const { return m_draftCount; }

private:
    void updateLabels();
    void refreshAll();

    SegmentedTabs *m_tabs = nullptr;
    QStackedWidget *m_stack = nullptr;
    ArtifactListTab *m_artifacts = nullptr;
    ExperienceCardsTab *m_experience = nullptr;
    RawMaterialsTab *m_raw = nullptr;
    int m_tabIndex = 0;
    // Indexes selected so far; it grows and is not cleared, and holds 0 from construction on.
    QSet<int> m_visited;
    // Last known number of drafts; a failed count leaves it as it was.
    qint64 m_draftCount = 0;
};

} // namespace corvana
