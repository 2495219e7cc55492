#pragma once

#include "app/agent/skills/local_skill.h"
#include "app/agent/skills/market_catalogue.h"
#include "app/agent/skills/skill_detail_dialog.h"
#include "app/agent/skills/skill_widgets.h"
#include "app/core/json.h"
#include "app/shell_api/section_page.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace corvana {

class BusyRing;
class CorvanaButton;
class SearchInput;
class SegmentedTabs;
class SkillCardGrid;
class StyledLabel;
class TintedNote;

// "Skills 技能": the registered and cloud skills by group and search, the
// market, the installs and group management. A load that fails with nothing on
// screen shows the error with "重试"; a reload keeps what is shown with a busy
// ring, and an older load's answer is dropped. Operation failures are toasts.
class SkillSettingsPage : public SectionPage
{
    Q_OBJECT
public:
    explicit SkillSettingsPage(bool embedded, QWidget *parent = nullptr);
    ~SkillSettingsPage() override;

    // The page open now, if any.
    [[nodiscard]] static SkillSettingsPage *current();
    [[nodiscard]] static bool installedTabRequested();

    void refreshOnShow() override;
    void reload(bool forced) override;
    void open(const SectionRequest &request) override;

    QCoro::Task<> reloadSkills();

    QCoro::Task<bool> toggleSkill(SkillCardItem item, bool enabled);
    QCoro::Task<bool> deleteSkill(SkillCardItem item);
    QCoro::Task<> openSkillFolder(QString id);
    QCoro::Task<> setSkillGroup(QString id, QString group);
    QCoro::Task<> createSkillGroup();
    QCoro::Task<> deleteSkillGroup(QString name);
    QCoro::Task<> installSkillFromDirectory();
    QCoro::Task<> installSkillFromGit();
    QCoro::Task<> installMarketSkill(MarketSkill entry);
    void openWebKeySettings();
    // The navigation's tab choice: installed when asked for, else the market.
    void showTabForNavigation();

    void setTab(int tab);
    void setSearchText(const QString &text);
    void selectGroup(const QString &group);
    void selectCategory(const QString &category);

    [[nodiscard]] bool isEmbedded() const { return m_embedded; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] std::optional<QString> errorText() const { return m_error; }
    [[nodiscard]] bool isNotLoggedIn() const { return m_notLoggedIn; }
    [[nodiscard]] bool mayManage() const;
    [[nodiscard]] bool isCloudAgentMode() const;
    [[nodiscard]] int tab() const { return m_tab; }
    [[nodiscard]] QString selectedGroup() const { return m_selectedGroup; }
    [[nodiscard]] QString marketCategory() const { return m_category; }
    [[nodiscard]] const QList<LocalSkill> &localSkills() const { return m_local; }
    [[nodiscard]] const QList<Json> &cloudSkills() const { return m_cloud; }
    [[nodiscard]] const QStringList &groups() const { return m_groups; }
    [[nodiscard]] QList<SkillCardItem> visibleInstalledItems() const;
    [[nodiscard]] QList<MarketSkill> visibleMarketEntries() const;
    // The centred message of the tab shown now (empty while cards show).
    [[nodiscard]] QString emptyMessage() const;
    // Whether a stored group with no skill in it (deletable chip).
    [[nodiscard]] bool isDeletableGroup(const QString &name) const;

    [[nodiscard]] SearchInput *searchInput() const { return m_search; }
    [[nodiscard]] SegmentedTabs *tabs() const { return m_tabs; }
    [[nodiscard]] CorvanaButton *installMenuButton() const { return m_installMenu; }
    [[nodiscard]] CorvanaButton *newGroupButton() const { return m_newGroup; }
    [[nodiscard]] CorvanaButton *retryButton() const { return m_retry; }
    [[nodiscard]] CorvanaButton *consoleButton() const { return m_console; }
    [[nodiscard]] BusyRing *reloadRing() const { return m_reloadRing; }
    [[nodiscard]] QWidget *teamNotice() const { return m_teamNotice; }
    [[nodiscard]] TintedNote *cloudAgentNotice() const { return m_cloudNotice; }
    [[nodiscard]] QWidget *groupChipRow() const { return m_groupChipRow; }
    [[nodiscard]] QList<SkillFilterChip *> groupChips() const;
    [[nodiscard]] QList<SkillFilterChip *> categoryChips() const;
    [[nodiscard]] InstalledSkillCard *installedCard(const QString &id) const;
    [[nodiscard]] MarketSkillCard *marketCard(const QString &id) const;
    // The detail dialog's settings for an installed item or a market entry.
    [[nodiscard]] SkillDetailConfig detailFor(const SkillCardItem &item);
    [[nodiscard]] SkillDetailConfig detailFor(const MarketSkill &entry);

private:
    void applyView();
    void rebuildCards();
    void rebuildChips();
    void finishLoad(quint64 generation);
    [[nodiscard]] std::optional<LocalSkill> localSkill(const QString &id) const;
    void showInstallOutcome(const std::optional<LocalSkill> &skill, const QString &failure);
    QCoro::Task<> installFromFolderPath(QString folder);
    void openDetail(SkillDetailConfig config);

    bool m_embedded;
    bool m_loading = true;
    bool m_loadedOnce = false;
    std::optional<QString> m_error;
    bool m_notLoggedIn = false;
    QList<Json> m_cloud;
    QList<LocalSkill> m_local;
    QStringList m_storedGroups;
    QStringList m_groups;
    int m_tab = 0;
    QString m_searchText;
    QString m_selectedGroup;
    QString m_category = QStringLiteral("全部");
    quint64 m_generation = 0;

    SearchInput *m_search = nullptr;
    CorvanaButton *m_installMenu = nullptr;
    CorvanaButton *m_newGroup = nullptr;
    BusyRing *m_reloadRing = nullptr;
    SegmentedTabs *m_tabs = nullptr;
    TintedNote *m_cloudNotice = nullptr;
    BusyRing *m_loadingRing = nullptr;
    QWidget *m_errorBox = nullptr;
    CorvanaButton *m_retry = nullptr;
    QWidget *m_installedPane = nullptr;
    QWidget *m_teamNotice = nullptr;
    StyledLabel *m_teamNoticeText = nullptr;
    CorvanaButton *m_console = nullptr;
    QWidget *m_groupChipRow = nullptr;
    QScrollArea *m_installedScroll = nullptr;
    SkillCardGrid *m_installedGrid = nullptr;
    QWidget *m_installedEmpty = nullptr;
    StyledLabel *m_installedEmptyText = nullptr;
    QWidget *m_marketPane = nullptr;
    QWidget *m_categoryRow = nullptr;
    QScrollArea *m_marketScroll = nullptr;
    SkillCardGrid *m_marketGrid = nullptr;
    QWidget *m_marketEmpty = nullptr;
    StyledLabel *m_marketEmptyText = nullptr;
    QHash<QString, InstalledSkillCard *> m_installedCards;
    QHash<QString, MarketSkillCard *> m_marketCards;
};

// Switches an open skills page to its installed tab, else asks the next
// navigation to the skills section to show it.
void showInstalledSkillsTab();

// Lays cards out in columns at most 480 wide, 16 apart; only the shown ones.
class SkillCardGrid : public QWidget
{
    Q_OBJECT
public:
    SkillCardGrid(int cardHeight, QWidget *parent = nullptr);

    // The grid owns the cards; the ones not shown are hidden.
    void setCards(const QList<QWidget *> &cards);
    void setShown(const QList<QWidget *> &shown);
    [[nodiscard]] const QList<QWidget *> &shown() const { return m_shown; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    [[nodiscard]] int columnsFor(int width) const;

    int m_cardHeight;
    QList<QWidget *> m_cards;
    QList<QWidget *> m_shown;
};

} // namespace corvana
