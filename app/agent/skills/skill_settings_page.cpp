/*
 * Shows the installed and market skills as cards and carries out what the user does with them.
 * reloadSkills reads the store and the cloud list, finishLoad derives the groups, rebuildCards
 * makes one card per skill and applyView decides which panes, chips and cards are visible.
 * Searching, filtering and tab changes need applyView alone; changed data must go through
 * rebuildCards first. Actions write to the store or the cloud and then reload, so cards are not
 * edited in place. Coroutines hold a QPointer to the page and test it after waiting, since the
 * page may have been closed.
 */
#include "app/agent/skills/skill_settings_page.h"

#include "app/account/data_mode.h"
#include "app/account/enterprise_console.h"
#include "app/agent/skills/cloud_skills.h"
#include "app/agent/skills/skill_command_prompt.h"
#include "app/agent/skills/skill_detail_dialog.h"
#include "app/agent/skills/skill_installer.h"
#include "app/agent/skills/skill_store.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/mode_changes.h"
#include "app/core/revision_notifier.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_input_dialog.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/tinted_note.h"
#include "app/ui_kit/toast.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace corvana {

namespace {

const QString kSkillSettingsTag = QStringLiteral("SkillSettings");
const QString kSkillLoadFailed = QStringLiteral("加载失败，请重试");
const QString kUngroupedLabel = QStringLiteral("未分组");
const QString kAllLabel = QStringLiteral("全部");
constexpr int kSkillCardMaxWidth = 480;
constexpr int kSkillCardGap = 16;

// The page built last, or null. Code without a pointer to the page, such as
// showInstalledSkillsTab, finds it here; the QPointer empties itself when the page is destroyed.
QPointer<SkillSettingsPage> &currentSkillsPage()
{
    static QPointer<SkillSettingsPage> page;
    return page;
}

// A wish for the installed tab made while no page existed. showTabForNavigation uses it up when a
// page is navigated to.
bool &installedTabPending()
{
    static bool pending = false;
    return pending;
}

// Takes a palette role instead of a colour, so the colour is looked up in whichever palette the
// label hands to the style function.
StyledLabel *skillsPageText(const QString &text, int size, int weight, QColor AppPalette::*role)
{
    return new StyledLabel(text, [size, weight, role](const AppPalette &p) { return textStyle(size, weight, p.*role); });
}

void clearSkillsLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The chip may be inside its own click: delete from the event loop.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// A centred glyph and text.
QWidget *centredSkillsMessage(Glyph glyph, StyledLabel **text, const QString &name)
{
    // The caller gets the box back and the label through text, so that applyView can change the
    // wording later without searching for it.
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 40, 0, 40);
    column->setSpacing(10);
    column->addWidget(new GlyphMark(glyph, 36, [](const AppPalette &p) { return p.textTertiary; }), 0,
                      Qt::AlignHCenter);
    *text = skillsPageText(QString(), 14, 400, &AppPalette::textSecondary);
    (*text)->setAlignment(Qt::AlignCenter);
    (*text)->setWordWrap(true);
    // The full width: a wrapped text held to its hint width would be cut.
    column->addWidget(*text);
    column->addStretch();
    return box;
}

// With a resizable widget the content takes the viewport's width, which is what SkillCardGrid
// works its columns out from. The scroll area owns the content from here on.
QScrollArea *skillsScroll(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// The detail dialog's callbacks outlive neither the page nor themselves: each
// runs through the page only while it is there.
QCoro::Task<bool> toggleThroughPage(QPointer<SkillSettingsPage> page, SkillCardItem item, bool on)
{
    // A free coroutine taking its arguments by value, because they then live in the coroutine
    // frame. A lambda that was itself a coroutine would lose its captures once the lambda is
    // destroyed, even while it still waits.
    if (!page)
        co_return false;
    const bool ok = co_await page->toggleSkill(std::move(item), on);
    co_return ok;
}

QCoro::Task<bool> deleteThroughPage(QPointer<SkillSettingsPage> page, SkillCardItem item)
{
    // A closed page counts as not deleted.
    if (!page)
        co_return false;
    const bool deleted = co_await page->deleteSkill(std::move(item));
    co_return deleted;
}

} // namespace

// With a page the tab changes now and an older wish is dropped, so it cannot redirect a later
// navigation. Without one the wish is kept for the page to come.
void showInstalledSkillsTab()
{
    if (SkillSettingsPage *page = currentSkillsPage()) {
        page->setTab(0);
        installedTabPending() = false;
        return;
    }
    installedTabPending() = true;
}

// Lays out cards of one fixed height in as many columns as the width asks for. setCards hands over
// the full set and hides it; setShown then picks and orders the visible ones, so filtering does
// not rebuild any card.
SkillCardGrid::SkillCardGrid(int cardHeight, QWidget *parent)
    : QWidget(parent)
    , m_cardHeight(cardHeight)
{
    // Layouts ask heightForWidth only when the size policy says the height depends on the width.
    // Without this flag the grid would not get the height its rows need.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SkillCardGrid::setCards(const QList<QWidget *> &cards)
{
    // A pressed card button holds the focus: hidden, it would hand the focus
    // on from card to card, and the scroll area would scroll to each of them.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        setFocus(Qt::OtherFocusReason);
    // Deleted from the event loop, since the set may be replaced from inside a click on one of
    // these cards.
    for (QWidget *old : std::as_const(m_cards)) {
        old->hide();
        old->deleteLater();
    }
    m_cards = cards;
    // The new cards stay hidden until setShown names them, so a call to setCards has to be
    // followed by one to setShown.
    for (QWidget *card : cards) {
        card->setParent(this);
        card->hide();
    }
    // The old pointers are about to dangle, and a resize before the next setShown would make place
    // use them.
    m_shown.clear();
    updateGeometry();
}

// Expects cards from the last setCards call: it shows and places them but does not give them a
// parent.
void SkillCardGrid::setShown(const QList<QWidget *> &shown)
{
    const QSet<QWidget *> keep(shown.cbegin(), shown.cend());
    for (QWidget *card : std::as_const(m_cards))
        if (!keep.contains(card))
            card->hide();
    m_shown = shown;
    // Placed before they are shown, so no card appears for a moment at its old position.
    place();
    for (QWidget *card : std::as_const(m_shown))
        card->show();
    updateGeometry();
}

// Rounds width / 496 up, 496 being a full card and its gap, so cards shrink before a column is
// given up. Width 496 gives (496 + 495) / 496 = 1 column, width 497 gives 992 / 496 = 2. The lower
// bound of 1 covers width 0 and keeps the divisions elsewhere valid.
int SkillCardGrid::columnsFor(int width) const
{
    return std::max(1, (width + kSkillCardGap + kSkillCardMaxWidth - 1) / (kSkillCardMaxWidth + kSkillCardGap));
}

int SkillCardGrid::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    // Rounds up, so a last row that is not full counts: 5 cards in 2 columns give (5 + 1) / 2 = 3
    // rows.
    const int rows = int((m_shown.size() + columns - 1) / columns);
    // There is one gap fewer than rows. No rows must be handled apart, as the formula would give
    // -16.
    return rows == 0 ? 0 : rows * m_cardHeight + (rows - 1) * kSkillCardGap;
}

QSize SkillCardGrid::sizeHint() const
{
    // Before the first layout the width is 0, so the height is worked out for a single full-width
    // card.
    return {kSkillCardMaxWidth, heightForWidth(width() > 0 ? width() : kSkillCardMaxWidth)};
}

void SkillCardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void SkillCardGrid::place()
{
    const int columns = columnsFor(width());
    // Shares out what the gaps leave, up to the full card width. At width 1000 there are 3 columns
    // of (1000 - 32) / 3 = 322; at 992 there are 2, where 488 is cut to 480 and the rest stays
    // free on the right.
    const int cardWidth = std::min(kSkillCardMaxWidth, (width() - (columns - 1) * kSkillCardGap) / columns);
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        // Fills row by row: with 3 columns, card 4 goes to row 1, column 1.
        const int row = int(i / columns);
        const int col = int(i % columns);
        m_shown[i]->setGeometry(col * (cardWidth + kSkillCardGap), row * (m_cardHeight + kSkillCardGap), cardWidth,
                                m_cardHeight);
    }
}

SkillSettingsPage *SkillSettingsPage::current()
{
    return currentSkillsPage();
}

bool SkillSettingsPage::installedTabRequested()
{
    return installedTabPending();
}

SkillSettingsPage::SkillSettingsPage(bool embedded, QWidget *parent)
    : SectionPage(parent)
    , m_embedded(embedded)
{
    setObjectName(QStringLiteral("skillSettingsPage"));
    // A later page takes the place of an earlier one, which is why the destructor checks before it
    // clears this.
    currentSkillsPage() = this;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 0);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new GlyphMark(Glyph::sparkle, 22, [](const AppPalette &p) { return p.accent; }));
    header->addWidget(skillsPageText(QStringLiteral("Skills 技能"), 22, 800, &AppPalette::textPrimary));
    m_reloadRing = new BusyRing(16);
    m_reloadRing->setObjectName(QStringLiteral("skillsReloadRing"));
    header->addWidget(m_reloadRing);
    header->addStretch();
    m_search = new SearchInput(QStringLiteral("搜索技能..."), 36, [this](const QString &text) { setSearchText(text); });
    m_search->setFixedWidth(300);
    header->addWidget(m_search);
    m_installMenu = new CorvanaButton(QStringLiteral("本地安装"), {}, CorvanaButtonVariant::secondary,
                                      CorvanaButtonSize::small);
    m_installMenu->setObjectName(QStringLiteral("skillsInstallMenu"));
    m_installMenu->setIcon(glyphIcon(Glyph::add));
    m_installMenu->setToolTip(QStringLiteral("本地安装"));
    m_installMenu->setOnPressed([this] {
        MenuEntry folder;
        folder.value = QStringLiteral("directory");
        folder.label = QStringLiteral("从本地目录安装");
        folder.icon = glyphIcon(Glyph::folder);
        MenuEntry git;
        git.value = QStringLiteral("git");
        git.label = QStringLiteral("从 Git URL 安装");
        git.icon = glyphIcon(Glyph::globe);
        // The menu answers later, when the page may be gone, so its callback tests this pointer
        // instead of relying on the captured this.
        QPointer<SkillSettingsPage> self(this);
        showAnchoredMenu(m_installMenu, {folder, git}, [self](const QVariant &value) {
            if (!self)
                return;
            if (value.toString() == u"directory") {
                auto installing = self->installSkillFromDirectory();
                Q_UNUSED(installing);
            } else {
                auto installing = self->installSkillFromGit();
                Q_UNUSED(installing);
            }
        });
    });
    header->addWidget(m_installMenu);
    m_newGroup = new CorvanaButton(QStringLiteral("新建分组"), [this] {
        auto creating = createSkillGroup();
        Q_UNUSED(creating);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    m_newGroup->setObjectName(QStringLiteral("skillsNewGroup"));
    m_newGroup->setIcon(glyphIcon(Glyph::folder));
    header->addWidget(m_newGroup);
    column->addLayout(header);

    m_tabs = new SegmentedTabs({QStringLiteral("已安装"), QStringLiteral("市场")}, 0, [this](int index) { setTab(index); });
    m_tabs->setObjectName(QStringLiteral("skillsTabs"));
    column->addWidget(m_tabs, 0, Qt::AlignLeft);

    m_cloudNotice = new TintedNote(
        Glyph::infoOutline,
        QStringLiteral("当前对话走云端 Agent：本地导入或从市场安装的技能，仅在个人空间的本机直连模式对话中生效；"
                       "云端对话使用企业后台配置的技能。"),
        &AppPalette::info);
    m_cloudNotice->setObjectName(QStringLiteral("skillsCloudAgentNotice"));
    column->addWidget(m_cloudNotice);

    m_loadingRing = new BusyRing(28);
    m_loadingRing->setObjectName(QStringLiteral("skillsLoading"));
    column->addWidget(m_loadingRing, 0, Qt::AlignCenter);

    m_errorBox = new QWidget;
    m_errorBox->setObjectName(QStringLiteral("skillsError"));
    auto *errorColumn = new QVBoxLayout(m_errorBox);
    errorColumn->setSpacing(10);
    errorColumn->addStretch();
    errorColumn->addWidget(new GlyphMark(Glyph::cloudOff, 40, [](const AppPalette &p) { return p.textTertiary; }), 0,
                           Qt::AlignHCenter);
    errorColumn->addWidget(skillsPageText(kSkillLoadFailed, 14, 500, &AppPalette::textSecondary), 0, Qt::AlignHCenter);
    m_retry = new CorvanaButton(QStringLiteral("重试"), [this] {
        auto loading = reloadSkills();
        Q_UNUSED(loading);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    m_retry->setObjectName(QStringLiteral("skillsRetry"));
    errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch();
    column->addWidget(m_errorBox, 1);

    // Installed tab.
    m_installedPane = new QWidget;
    auto *installed = new QVBoxLayout(m_installedPane);
    installed->setContentsMargins(0, 0, 0, 0);
    installed->setSpacing(12);
    m_teamNotice = new QWidget;
    m_teamNotice->setObjectName(QStringLiteral("skillsTeamNotice"));
    auto *noticeRow = new QHBoxLayout(m_teamNotice);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(10);
    noticeRow->addWidget(new GlyphMark(Glyph::company, 16, [](const AppPalette &p) { return p.info; }));
    m_teamNoticeText = skillsPageText(QString(), 13, 400, &AppPalette::textSecondary);
    m_teamNoticeText->setObjectName(QStringLiteral("skillsTeamNoticeText"));
    noticeRow->addWidget(m_teamNoticeText, 1);
    m_console = new CorvanaButton(QStringLiteral("打开企业后台"), [this] {
        auto opening = openEnterpriseConsole(this, QStringLiteral("/enterprise/skills"));
        Q_UNUSED(opening);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    m_console->setObjectName(QStringLiteral("skillsOpenConsole"));
    noticeRow->addWidget(m_console);
    installed->addWidget(m_teamNotice);
    m_groupChipRow = new QWidget;
    m_groupChipRow->setObjectName(QStringLiteral("skillsGroupChips"));
    // A layout constructed with a widget installs itself there, so no pointer is kept;
    // rebuildChips reaches it through layout().
    new ChipFlowLayout(m_groupChipRow, 8);
    installed->addWidget(m_groupChipRow);
    m_installedGrid = new SkillCardGrid(InstalledSkillCard::cardHeight);
    m_installedScroll = skillsScroll(m_installedGrid);
    installed->addWidget(m_installedScroll, 1);
    m_installedEmpty = centredSkillsMessage(Glyph::puzzle, &m_installedEmptyText, QStringLiteral("skillsInstalledEmpty"));
    installed->addWidget(m_installedEmpty, 1);
    column->addWidget(m_installedPane, 1);

    // Market tab.
    m_marketPane = new QWidget;
    auto *market = new QVBoxLayout(m_marketPane);
    market->setContentsMargins(0, 0, 0, 0);
    market->setSpacing(12);
    m_categoryRow = new QWidget;
    m_categoryRow->setObjectName(QStringLiteral("skillsCategoryChips"));
    new ChipFlowLayout(m_categoryRow, 8);
    market->addWidget(m_categoryRow);
    m_marketGrid = new SkillCardGrid(MarketSkillCard::cardHeight);
    m_marketScroll = skillsScroll(m_marketGrid);
    market->addWidget(m_marketScroll, 1);
    m_marketEmpty = centredSkillsMessage(Glyph::searchOff, &m_marketEmptyText, QStringLiteral("skillsMarketEmpty"));
    market->addWidget(m_marketEmpty, 1);
    column->addWidget(m_marketPane, 1);

    // Nothing is loaded yet, so this hides both panes and the error box and sets the header for
    // the starting tab.
    applyView();
    // The local-only badges and the notice follow where conversations run.
    connect(&modeChanged(), &RevisionNotifier::changed, this, [this] {
        // Before the first load there are no cards to renew, and the load will build them for the
        // mode in force by then.
        if (!m_loadedOnce)
            return;
        // The local-only badge and the rights are fixed when a card is built, so new cards are
        // needed; applyView alone would show the old ones.
        rebuildCards();
        applyView();
    });
    // A page built before the entered space is in place loads once it is.
    whenSpaceApplied(this, [this] {
        auto loading = reloadSkills();
        Q_UNUSED(loading);
    });
}

SkillSettingsPage::~SkillSettingsPage()
{
    // A newer page may already have registered itself, and its entry must survive the end of the
    // older one.
    if (currentSkillsPage() == this)
        currentSkillsPage() = nullptr;
}

void SkillSettingsPage::refreshOnShow()
{
    auto loading = reloadSkills();
    Q_UNUSED(loading);
}

// The argument makes no difference: every request reads everything again.
void SkillSettingsPage::reload(bool)
{
    auto loading = reloadSkills();
    Q_UNUSED(loading);
}

void SkillSettingsPage::open(const SectionRequest &request)
{
    if (request.target == section_target::skillsNavigation)
        showTabForNavigation();
}

// Navigation opens the market tab unless the installed tab was asked for beforehand. The wish is
// good for one navigation and is cleared here.
void SkillSettingsPage::showTabForNavigation()
{
    setTab(installedTabPending() ? 0 : 1);
    installedTabPending() = false;
}

bool SkillSettingsPage::mayManage() const
{
    return canManageSharedResources();
}

bool SkillSettingsPage::isCloudAgentMode() const
{
    return !shouldUseLocalAgent();
}

// Reads cloud and local skills and shows them. Several calls may overlap; the number taken from
// m_generation lets the latest one win. What is on screen stays visible during a reload, with the
// small ring in the header.
QCoro::Task<> SkillSettingsPage::reloadSkills()
{
    QPointer<SkillSettingsPage> self(this);
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    applyView();
    SkillStore &store = SkillStore::instance();
    bool failed = false;
    try {
        const bool loggedIn = ApiClient::instance().isLoggedIn();
        m_notLoggedIn = !loggedIn;
        if (!loggedIn) {
            // Signed out, the cache is emptied too, because the slash list and the picker read it
            // and would go on offering cloud skills. Local skills and groups are still shown.
            store.saveCloudSkillsCache({});
            m_local = store.loadLocalSkills();
            m_storedGroups = store.loadSkillGroups();
            finishLoad(generation);
            co_return;
        }
        auto fetching = fetchCloudSkills();
        const std::optional<QList<Json>> cloud = co_await fetching;
        // self comes first, since the number can only be read from a living page. A load that was
        // overtaken changes nothing, not even m_loading, which now belongs to the newer one.
        if (!self || generation != self->m_generation)
            co_return; // closed, or a newer load started
        if (!cloud) {
            failed = true;
        } else {
            // The cache, read by the picker, gets the enabled skills, while m_cloud keeps the full
            // answer so that switched-off ones still have a card to switch them on with.
            store.saveCloudSkillsCache(enabledCloudSkills(*cloud));
            self->m_cloud = *cloud;
            self->m_local = store.loadLocalSkills();
            self->m_storedGroups = store.loadSkillGroups();
            self->finishLoad(generation);
            co_return;
        }
    } catch (...) {
        // Also reached when the store throws, so a local read error is reported the same way as a
        // failed fetch.
        Logger::error(QStringLiteral("加载 Skill 失败"), kSkillSettingsTag, describeException(std::current_exception()));
        failed = true;
    }
    if (!failed || !self || generation != self->m_generation)
        co_return;
    self->m_loading = false;
    // The error pane is for a page that has nothing to show yet. After one successful load the old
    // cards stay and a toast tells of the failure.
    if (self->m_loadedOnce) {
        // What is shown stays usable; the failure is said once.
        showErrorToast(self, kSkillLoadFailed);
    } else {
        self->m_error = kSkillLoadFailed;
    }
    self->applyView();
}

// Runs once m_local, m_cloud and m_storedGroups have been set. The order inside matters as well:
// cards have to exist before applyView picks the visible ones.
void SkillSettingsPage::finishLoad(quint64 generation)
{
    if (generation != m_generation)
        return;
    // Groups come from the stored names and from the skills themselves, so a group that only a
    // skill mentions gets a chip too. Stored B, A with skills in C and A become A, B, C.
    QStringList groups = m_storedGroups;
    for (const LocalSkill &skill : std::as_const(m_local))
        if (!skill.group.isEmpty())
            groups.append(skill.group);
    groups.removeDuplicates();
    std::sort(groups.begin(), groups.end(), [](const QString &a, const QString &b) { return a < b; });
    m_groups = groups;
    m_loading = false;
    m_loadedOnce = true;
    m_error.reset();
    rebuildCards();
    applyView();
}

// Searches the list of the last load, not the store, so a change shows up here after the next
// reload.
std::optional<LocalSkill> SkillSettingsPage::localSkill(const QString &id) const
{
    for (const LocalSkill &skill : m_local)
        if (skill.id == id)
            return skill;
    return std::nullopt;
}

// Applies group and search together, both on the last loaded data. Cloud skills are left out while
// signed out, even if m_cloud still holds some from before.
QList<SkillCardItem> SkillSettingsPage::visibleInstalledItems() const
{
    QList<SkillCardItem> items;
    for (const LocalSkill &skill : m_local)
        items.append(SkillCardItem::fromLocal(skill));
    if (!m_notLoggedIn)
        for (const Json &cloud : m_cloud)
            items.append(SkillCardItem::fromCloud(cloud));
    // Group membership is looked up by id among the installed skills. A cloud skill that is not
    // found there has an empty group and so falls under the ungrouped chip.
    QHash<QString, QString> groupOf;
    for (const LocalSkill &skill : m_local)
        groupOf.insert(skill.id, skill.group);
    const QString q = m_searchText.trimmed().toLower();
    QList<SkillCardItem> out;
    for (const SkillCardItem &item : std::as_const(items)) {
        if (!m_selectedGroup.isEmpty()) {
            const QString group = groupOf.value(item.id);
            // The ungrouped chip is a label, not a stored group: it passes items with an empty
            // group. With any other selection the names must be equal.
            if (m_selectedGroup == kUngroupedLabel ? !group.isEmpty() : group != m_selectedGroup)
                continue;
        }
        if (!q.isEmpty() && !item.name.toLower().contains(q) && !item.description.toLower().contains(q))
            continue;
        out.append(item);
    }
    return out;
}

// Unlike the installed list, the market search also looks at the command, so an entry can be found
// by what one types to run it.
QList<MarketSkill> SkillSettingsPage::visibleMarketEntries() const
{
    const QString q = m_searchText.trimmed().toLower();
    QList<MarketSkill> out;
    for (const MarketSkill &entry : marketSkillCatalogue()) {
        if (m_category != kAllLabel && entry.category != m_category)
            continue;
        if (!q.isEmpty() && !entry.name.toLower().contains(q) && !entry.description.toLower().contains(q)
            && !entry.command.toLower().contains(q))
            continue;
        out.append(entry);
    }
    return out;
}

// Empty while the current tab has something to show. Otherwise the narrowest reason wins: first
// the search, then the group or category, and last that there are no skills, worded by whether the
// user may install any.
QString SkillSettingsPage::emptyMessage() const
{
    if (m_tab == 1) {
        if (!visibleMarketEntries().isEmpty())
            return {};
        if (!m_searchText.trimmed().isEmpty())
            return QStringLiteral("没有匹配「") + m_searchText + QStringLiteral("」的市场技能");
        return QStringLiteral("该分类下暂无技能");
    }
    if (!visibleInstalledItems().isEmpty())
        return {};
    if (!m_searchText.isEmpty())
        return QStringLiteral("没有匹配「") + m_searchText + QStringLiteral("」的技能");
    if (!m_local.isEmpty() && m_selectedGroup == kUngroupedLabel)
        return QStringLiteral("「未分组」下暂无技能");
    if (!m_local.isEmpty() && !m_selectedGroup.isEmpty())
        return QStringLiteral("分组「") + m_selectedGroup + QStringLiteral("」下暂无技能");
    if (mayManage())
        return QStringLiteral("暂无技能：点击右上角「本地安装」导入，或到「市场」页签安装");
    return QStringLiteral("暂无技能（当前空间内仅所有者 / 管理员可安装）");
}

// A group that exists only because a skill names it has no stored entry to remove, and one still
// in use would come back from its skills at the next load. Both are refused.
bool SkillSettingsPage::isDeletableGroup(const QString &name) const
{
    if (!m_storedGroups.contains(name))
        return false;
    return std::none_of(m_local.cbegin(), m_local.cend(), [&name](const LocalSkill &s) { return s.group == name; });
}

void SkillSettingsPage::setTab(int tab)
{
    m_tab = tab == 1 ? 1 : 0;
    // setSelectedIndex is skipped when the bar already agrees, as it does when the call came from
    // the bar. m_tab is set first, so a callback from the bar finds the new value.
    if (m_tabs->selectedIndex() != m_tab)
        m_tabs->setSelectedIndex(m_tab);
    applyView();
}

void SkillSettingsPage::setSearchText(const QString &text)
{
    m_searchText = text;
    // The same guard for the search field: text typed by the user arrives here from the field and
    // is not written back, which could move the cursor.
    if (m_search->text() != text)
        m_search->setText(text);
    applyView();
}

void SkillSettingsPage::selectGroup(const QString &group)
{
    m_selectedGroup = group;
    applyView();
}

void SkillSettingsPage::selectCategory(const QString &category)
{
    m_category = category;
    applyView();
}

// Makes cards for all skills regardless of search, group and tab; applyView chooses among them
// afterwards. Rights and mode are read once, so they are the same for the whole set.
void SkillSettingsPage::rebuildCards()
{
    const bool manage = mayManage();
    const bool cloudAgent = isCloudAgentMode();
    QPointer<SkillSettingsPage> self(this);
    QList<QWidget *> installed;
    // Emptied before setCards deletes the old cards, so the map does not keep pointers to them.
    m_installedCards.clear();
    QList<SkillCardItem> items;
    for (const LocalSkill &skill : std::as_const(m_local))
        items.append(SkillCardItem::fromLocal(skill));
    if (!m_notLoggedIn)
        for (const Json &cloud : std::as_const(m_cloud))
            items.append(SkillCardItem::fromCloud(cloud));
    for (const SkillCardItem &item : std::as_const(items)) {
        auto *card = new InstalledSkillCard(
            item, manage,
            [self, item](bool on) {
                if (!self)
                    return;
                auto toggling = self->toggleSkill(item, on);
                Q_UNUSED(toggling);
            },
            [self, item] {
                if (self)
                    self->openDetail(self->detailFor(item));
            },
            cloudAgent && item.source != u"cloud");
        // A cloud skill may share an id with a registered one: the first card keeps the key.
        const QString key = item.source == u"cloud" ? QStringLiteral("cloud:") + item.id : item.id;
        m_installedCards.insert(key, card);
        installed.append(card);
    }
    m_installedGrid->setCards(installed);

    QList<QWidget *> market;
    m_marketCards.clear();
    for (const MarketSkill &entry : marketSkillCatalogue()) {
        MarketSkillCard::Inputs in;
        in.entry = entry;
        // Installed means registered under the catalogue id, whether switched on or off.
        in.installed = localSkill(entry.id).has_value();
        in.needsWeb = entry.needsWebSearch;
        in.onWebKey = [self] {
            if (self)
                self->openWebKeySettings();
        };
        // Without onInstall the card has nothing to run for an entry that is already there or that
        // the user may not add.
        if (!in.installed && manage) {
            in.onInstall = [self, entry] {
                if (!self)
                    return;
                auto installing = self->installMarketSkill(entry);
                Q_UNUSED(installing);
            };
        }
        in.onOpen = [self, entry] {
            if (self)
                self->openDetail(self->detailFor(entry));
        };
        in.mayManage = manage;
        in.cloudAgent = cloudAgent;
        auto *card = new MarketSkillCard(std::move(in));
        m_marketCards.insert(entry.id, card);
        market.append(card);
    }
    m_marketGrid->setCards(market);
}

// Rebuilds both chip rows on every applyView, because the selected look, the group list and
// whether a group can be deleted are set when a chip is made.
void SkillSettingsPage::rebuildChips()
{
    clearSkillsLayout(m_groupChipRow->layout());
    QPointer<SkillSettingsPage> self(this);
    // Returns the click handler for one group, holding its own copy of the name, as the loop
    // variable is gone when the chip is pressed. The empty string stands for all groups.
    auto select = [self](const QString &group) {
        return [self, group] {
            if (self)
                self->selectGroup(group);
        };
    };
    m_groupChipRow->layout()->addWidget(new SkillFilterChip(kAllLabel, m_selectedGroup.isEmpty(), select(QString())));
    m_groupChipRow->layout()->addWidget(
        new SkillFilterChip(kUngroupedLabel, m_selectedGroup == kUngroupedLabel, select(kUngroupedLabel)));
    for (const QString &group : std::as_const(m_groups)) {
        std::function<void()> remove;
        // remove stays empty for a group in use, so its chip offers neither deletion nor the
        // tooltip about it.
        if (isDeletableGroup(group)) {
            remove = [self, group] {
                if (!self)
                    return;
                auto deleting = self->deleteSkillGroup(group);
                Q_UNUSED(deleting);
            };
        }
        auto *chip = new SkillFilterChip(group, m_selectedGroup == group, select(group), remove, remove);
        if (remove)
            chip->setToolTip(QStringLiteral("空分组：长按或右键可删除"));
        m_groupChipRow->layout()->addWidget(chip);
    }

    clearSkillsLayout(m_categoryRow->layout());
    // Categories keep the order of their first appearance in the catalogue, after the chip for
    // all.
    QStringList categories{kAllLabel};
    for (const MarketSkill &entry : marketSkillCatalogue())
        if (!categories.contains(entry.category))
            categories.append(entry.category);
    for (const QString &category : std::as_const(categories)) {
        m_categoryRow->layout()->addWidget(new SkillFilterChip(category, category == m_category, [self, category] {
            if (self)
                self->selectCategory(category);
        }));
    }
}

QList<SkillFilterChip *> SkillSettingsPage::groupChips() const
{
    QList<SkillFilterChip *> out;
    for (int i = 0; i < m_groupChipRow->layout()->count(); ++i)
        if (auto *chip = qobject_cast<SkillFilterChip *>(m_groupChipRow->layout()->itemAt(i)->widget()))
            out.append(chip);
    return out;
}

QList<SkillFilterChip *> SkillSettingsPage::categoryChips() const
{
    QList<SkillFilterChip *> out;
    for (int i = 0; i < m_categoryRow->layout()->count(); ++i)
        if (auto *chip = qobject_cast<SkillFilterChip *>(m_categoryRow->layout()->itemAt(i)->widget()))
            out.append(chip);
    return out;
}

InstalledSkillCard *SkillSettingsPage::installedCard(const QString &id) const
{
    InstalledSkillCard *card = m_installedCards.value(id);
    // Cloud cards are stored with a prefix. The bare id is tried first, so for "x" the installed
    // skill's card wins and "cloud:x" is the second choice.
    return card ? card : m_installedCards.value(QStringLiteral("cloud:") + id);
}

MarketSkillCard *SkillSettingsPage::marketCard(const QString &id) const
{
    return m_marketCards.value(id);
}

// Sets the visibility of everything on the page from the current state and can be called at any
// time, also before the first load. It reads nothing from the store and makes no cards.
void SkillSettingsPage::applyView()
{
    const bool manage = mayManage();
    const bool installedTab = m_tab == 0;
    // Both loading states depend on m_loadedOnce: before it the page shows the large ring or the
    // error box, after it the body stays and the header ring turns.
    const bool showError = m_error.has_value() && !m_loadedOnce;
    const bool showBody = m_loadedOnce;
    m_search->lineEdit()->setPlaceholderText(installedTab ? QStringLiteral("搜索技能...") : QStringLiteral("搜索市场技能..."));
    m_installMenu->setVisible(installedTab && manage);
    m_newGroup->setVisible(installedTab && manage);
    m_reloadRing->setVisible(m_loading && m_loadedOnce);
    m_cloudNotice->setVisible(isCloudAgentMode());
    m_loadingRing->setVisible(m_loading && !m_loadedOnce);
    m_errorBox->setVisible(showError && !m_loading);
    m_installedPane->setVisible(showBody && installedTab);
    m_marketPane->setVisible(showBody && !installedTab);
    // Without a finished load there are no groups or cards, so the chips and grids are left
    // untouched.
    if (!showBody)
        return;
    rebuildChips();

    if (installedTab) {
        const QList<SkillCardItem> items = visibleInstalledItems();
        QList<QWidget *> shown;
        for (const SkillCardItem &item : items) {
            // Must be built the same way as in rebuildCards, or the card is not found and the
            // skill stays hidden.
            const QString key = item.source == u"cloud" ? QStringLiteral("cloud:") + item.id : item.id;
            if (InstalledSkillCard *card = m_installedCards.value(key))
                shown.append(card);
        }
        m_installedGrid->setShown(shown);
        const bool any = !items.isEmpty();
        const bool team = !m_notLoggedIn && isEnterpriseSpace();
        m_teamNoticeText->setText(manage ? QStringLiteral("当前为企业空间：也可在企业后台做组织级治理")
                                         : QStringLiteral("企业成员只读：组织级 Skill 请在企业后台由管理员配置"));
        m_teamNotice->setVisible(any && team);
        // The chips stay when a chosen group is empty, as they are the way back to the other
        // groups. They go when a search finds nothing, or when there are no installed skills to
        // group.
        m_groupChipRow->setVisible(!m_local.isEmpty() && (any || m_searchText.isEmpty()));
        m_installedScroll->setVisible(any);
        m_installedEmpty->setVisible(!any);
        m_installedEmptyText->setText(emptyMessage());
    } else {
        const QList<MarketSkill> entries = visibleMarketEntries();
        QList<QWidget *> shown;
        for (const MarketSkill &entry : entries)
            if (MarketSkillCard *card = m_marketCards.value(entry.id))
                shown.append(card);
        m_marketGrid->setShown(shown);
        m_marketScroll->setVisible(!entries.isEmpty());
        m_marketEmpty->setVisible(entries.isEmpty());
        m_marketEmptyText->setText(emptyMessage());
    }
}

// Fills the dialog's config from the card item. Callbacks are set according to the rights and the
// source: a cloud skill gets the switch, but no group change, deletion or folder, which concern
// installed skills.
SkillDetailConfig SkillSettingsPage::detailFor(const SkillCardItem &item)
{
    const bool manage = mayManage();
    const bool cloud = item.source == u"cloud";
    QPointer<SkillSettingsPage> self(this);
    SkillDetailConfig config;
    config.name = item.name;
    config.description = item.description;
    config.icon = item.icon;
    config.source = item.source;
    config.enabled = item.enabled;
    config.files = item.files;
    // The item has no command to show, so it is taken from the loaded skill of the same id. If
    // none is found the command stays empty.
    if (!cloud)
        if (const auto skill = localSkill(item.id))
            config.command = skill->command;
    config.group = item.group;
    config.groups = m_groups;
    if (manage && !cloud) {
        // The id is captured by value, as the dialog may call back long after this function has
        // returned.
        config.onGroupChanged = [self, id = item.id](const QString &group) {
            if (!self)
                return;
            auto storing = self->setSkillGroup(id, group);
            Q_UNUSED(storing);
        };
        config.onDelete = [self, item] { return deleteThroughPage(self, item); };
    }
    if (!cloud) {
        config.onOpenFolder = [self, id = item.id] {
            if (!self)
                return;
            auto opening = self->openSkillFolder(id);
            Q_UNUSED(opening);
        };
    }
    if (manage)
        config.onToggle = [self, item](bool on) { return toggleThroughPage(self, item, on); };
    return config;
}

// Covers two cases. An installed entry shows its registered state and files and gets the callbacks
// for them; one that is not installed is a preview from the catalogue.
SkillDetailConfig SkillSettingsPage::detailFor(const MarketSkill &entry)
{
    const bool manage = mayManage();
    const std::optional<LocalSkill> skill = localSkill(entry.id);
    QPointer<SkillSettingsPage> self(this);
    SkillDetailConfig config;
    config.name = entry.name;
    config.description = entry.description;
    config.icon = entry.icon;
    config.command = entry.command;
    config.source = skill ? QStringLiteral("marketplace") : QStringLiteral("market-preview");
    config.enabled = skill ? skill->enabled : false;
    // An installed skill shows its own files, which need not match the catalogue. The preview has
    // one file, made from the entry's text.
    if (skill)
        config.files = skill->files;
    else
        config.files.insert(QStringLiteral("SKILL.md"), entry.skillMarkdown);
    config.needsWebSearch = entry.needsWebSearch;
    config.onWebKey = [self] {
        if (self)
            self->openWebKeySettings();
    };
    config.group = skill ? skill->group : entry.category;
    config.groups = m_groups;
    if (skill) {
        SkillCardItem item = SkillCardItem::fromLocal(*skill);
        // Any source other than "cloud" makes toggleSkill work on the store, so this label keeps
        // the switch local.
        item.source = QStringLiteral("marketplace");
        if (manage) {
            config.onGroupChanged = [self, id = entry.id](const QString &group) {
                if (!self)
                    return;
                auto storing = self->setSkillGroup(id, group);
                Q_UNUSED(storing);
            };
            config.onToggle = [self, item](bool on) { return toggleThroughPage(self, item, on); };
            config.onDelete = [self, item] { return deleteThroughPage(self, item); };
        }
        config.onOpenFolder = [self, id = entry.id] {
            if (!self)
                return;
            auto opening = self->openSkillFolder(id);
            Q_UNUSED(opening);
        };
    }
    return config;
}

// The dialog runs on its own; results come back through the callbacks in config, so the task is
// not awaited.
void SkillSettingsPage::openDetail(SkillDetailConfig config)
{
    auto showing = SkillDetailDialog::open(this, std::move(config));
    Q_UNUSED(showing);
}

// Returns whether the switch took effect, which the detail dialog gets back through
// toggleThroughPage. An installed skill is changed in the store, a cloud skill by a request.
QCoro::Task<bool> SkillSettingsPage::toggleSkill(SkillCardItem item, bool enabled)
{
    QPointer<SkillSettingsPage> self(this);
    const QString done = enabled ? QStringLiteral("已启用") : QStringLiteral("已禁用");
    if (item.source != u"cloud") {
        SkillStore &store = SkillStore::instance();
        std::optional<LocalSkill> found;
        // Reads the store again, because item was copied when the card or dialog was built.
        // Writing that state back could undo a newer change, or bring back a skill that has been
        // deleted.
        for (const LocalSkill &skill : store.loadLocalSkills())
            if (skill.id == item.id)
                found = skill;
        if (!found) {
            showErrorToast(this, QStringLiteral("操作失败：技能已不存在"));
            co_return false;
        }
        store.upsertLocalSkill(found->withEnabled(enabled));
        showSuccessToast(this, done);
        co_await reloadSkills();
        co_return true;
    }
    auto switching = setCloudSkillEnabled(item.id, enabled);
    const std::optional<Json> answer = co_await switching;
    // The request went out even if the page has closed, so the result is still reported
    // truthfully; only the toast and the reload are dropped.
    if (!self)
        co_return answer.has_value();
    if (!answer) {
        showErrorToast(self, QStringLiteral("操作失败：云端技能未能切换，请稍后重试"));
        // Reloading after a failure rebuilds the cards from the actual state, whatever the pressed
        // switch shows at that moment.
        co_await self->reloadSkills();
        co_return false;
    }
    showSuccessToast(self, done);
    co_await self->reloadSkills();
    co_return true;
}

// Asks first. False covers a refusal, a closed page and a failed removal; true means the skill is
// gone from the store.
QCoro::Task<bool> SkillSettingsPage::deleteSkill(SkillCardItem item)
{
    QPointer<SkillSettingsPage> self(this);
    auto confirming = confirmActionDialog(this, QStringLiteral("删除 Skill"),
                                          QStringLiteral("确定删除「") + item.name + QStringLiteral("」吗？"),
                                          QStringLiteral("删除"));
    const bool confirmed = co_await confirming;
    if (!self || !confirmed)
        co_return false;
    // Removal may throw, and the reason is shown to the user. Returning here leaves the cards as
    // they were.
    try {
        SkillStore::instance().removeLocalSkill(item.id);
    } catch (const std::exception &error) {
        showErrorToast(self, QStringLiteral("删除失败：") + QString::fromUtf8(error.what()));
        co_return false;
    }
    showSuccessToast(self, QStringLiteral("已删除"));
    co_await self->reloadSkills();
    co_return true;
}

QCoro::Task<> SkillSettingsPage::openSkillFolder(QString id)
{
    QPointer<SkillSettingsPage> self(this);
    auto revealing = SkillStore::instance().revealSkillFolder(id);
    const std::optional<QString> failure = co_await revealing;
    // A value is the text of a failure; nothing means that the folder was opened and there is
    // nothing to report.
    if (self && failure)
        showErrorToast(self, *failure);
}

// Changes the stored skill, not the loaded copy. An id that is no longer stored is passed over
// silently, without a reload.
QCoro::Task<> SkillSettingsPage::setSkillGroup(QString id, QString group)
{
    SkillStore &store = SkillStore::instance();
    for (const LocalSkill &skill : store.loadLocalSkills()) {
        if (skill.id == id) {
            store.upsertLocalSkill(skill.withGroup(group));
            co_await reloadSkills();
            // Ends the loop after the write, so no second skill is touched.
            co_return;
        }
    }
}

// Creates an empty group and selects it. A group is stored by name on its own, which lets it exist
// before any skill belongs to it.
QCoro::Task<> SkillSettingsPage::createSkillGroup()
{
    QPointer<SkillSettingsPage> self(this);
    TextInputDialog::Options options;
    options.title = QStringLiteral("新建分组");
    options.label = QStringLiteral("分组名称");
    options.hint = QStringLiteral("如：重点客户技能 / 日常提效");
    options.width = 440;
    options.actions = [](QWidget *route, std::function<void(QString)> submit) {
        auto *cancel = new CorvanaButton(QStringLiteral("取消"), [submit] { submit(QStringLiteral("cancel")); },
                                         CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
        // The button may be pressed while the dialog is going away, so the field is looked up at
        // the click and through a guarded pointer.
        QPointer<QWidget> routeGuard(route);
        auto *create = new CorvanaButton(QStringLiteral("创建"), [submit, routeGuard] {
            // "|" separates the stored names: such a name would read back as two.
            FormTextField *field = routeGuard ? routeGuard->findChild<FormTextField *>() : nullptr;
            if (field && field->text().contains(QLatin1Char('|'))) {
                field->setError(kSkillGroupPipeRefusal);
                // Returns without submit, so the dialog stays open and the name can be corrected.
                return;
            }
            submit(QStringLiteral("create"));
        }, CorvanaButtonVariant::primary, CorvanaButtonSize::small);
        cancel->setObjectName(QStringLiteral("skillGroupCancel"));
        create->setObjectName(QStringLiteral("skillGroupCreate"));
        return QList<QWidget *>{cancel, create};
    };
    auto asking = TextInputDialog::show(this, std::move(options));
    const std::optional<TextDialogResult> answer = co_await asking;
    // The ids are those passed to submit above. A dialog closed without a button gives no answer
    // and ends here as well.
    if (!self || !answer || answer->id != u"create")
        co_return;
    const QString name = answer->text.trimmed();
    if (name.isEmpty())
        co_return;
    // A returned text is the reason why the store did not take the name. It is shown, and the
    // selection stays as it was.
    if (const std::optional<QString> refusal = SkillStore::instance().addSkillGroup(name)) {
        showErrorToast(self, *refusal);
        co_return;
    }
    co_await self->reloadSkills();
    if (!self)
        co_return;
    // Selected after the reload, when the new name is in m_groups and has a chip that can appear
    // as chosen.
    self->selectGroup(name);
    showSuccessToast(self, QStringLiteral("已创建分组——在技能详情中设置归属"));
}

// Meant for groups that isDeletableGroup accepts: the stored name is removed, while skills are not
// changed here.
QCoro::Task<> SkillSettingsPage::deleteSkillGroup(QString name)
{
    QPointer<SkillSettingsPage> self(this);
    auto confirming = confirmActionDialog(this, QStringLiteral("删除分组"),
                                          QStringLiteral("确定删除空分组「") + name + QStringLiteral("」吗？"),
                                          QStringLiteral("删除"));
    const bool confirmed = co_await confirming;
    if (!self || !confirmed)
        co_return;
    SkillStore::instance().removeSkillGroup(name);
    // Otherwise the filter would stay on a name that no longer has a chip, and the list would look
    // empty without a visible cause.
    if (self->m_selectedGroup == name)
        self->m_selectedGroup.clear();
    co_await self->reloadSkills();
    if (self)
        showSuccessToast(self, QStringLiteral("已删除分组「") + name + QStringLiteral("」"));
}

// The common end of folder and Git installations. A skill means success and starts a reload, so
// its card appears; otherwise failure holds the text.
void SkillSettingsPage::showInstallOutcome(const std::optional<LocalSkill> &skill, const QString &failure)
{
    if (skill) {
        showSuccessToast(this, QStringLiteral("已安装「") + skill->name + QStringLiteral("」"));
        auto loading = reloadSkills();
        Q_UNUSED(loading);
        return;
    }
    // A cancelled prompt is the user's own choice: nothing to say.
    if (!failure.isEmpty() && failure != kSkillInstallCancelled)
        showErrorToast(this, failure);
}

QCoro::Task<> SkillSettingsPage::installSkillFromDirectory()
{
    FilePickerRequest request;
    request.purpose = QStringLiteral("skill_folder");
    request.title = QStringLiteral("选择技能文件夹");
    const QString folder = pickFolderToOpen(this, request);
    // An empty path means that no folder was chosen.
    if (folder.isEmpty())
        co_return;
    co_await installFromFolderPath(folder);
}

// Separate from the folder picker, so a path that is already known can be installed directly.
QCoro::Task<> SkillSettingsPage::installFromFolderPath(QString folder)
{
    QPointer<SkillSettingsPage> self(this);
    SkillInstallResult result;
    try {
        auto installing = installFolderSkill(folder, skillCommandPromptFor(this));
        result = co_await installing;
    } catch (const std::exception &error) {
        // Turns an exception into the failure text, so that showInstallOutcome handles it like a
        // failure reported by the installer.
        result.failure = QString::fromUtf8(error.what());
    }
    if (self)
        self->showInstallOutcome(result.skill, result.failure);
}

QCoro::Task<> SkillSettingsPage::installSkillFromGit()
{
    QPointer<SkillSettingsPage> self(this);
    TextInputDialog::Options options;
    options.title = QStringLiteral("从 Git URL 安装");
    options.label = QStringLiteral("Git 仓库 URL");
    options.hint = QStringLiteral("https://github.com/example/skill-repo.git");
    options.width = 520;
    auto *note = new StyledLabel(QStringLiteral("将浅克隆仓库并查找 SKILL.md（支持仓库根或单层子目录）"),
                                 [](const AppPalette &p) { return textStyle(12, 400, p.textTertiary); });
    note->setWordWrap(true);
    // The note goes into the dialog's trailing widgets and so tells what will be searched before
    // the user confirms.
    options.trailing = {note};
    options.actions = [](QWidget *, std::function<void(QString)> submit) {
        auto *cancel = new CorvanaButton(QStringLiteral("取消"), [submit] { submit(QStringLiteral("cancel")); },
                                         CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
        auto *install = new CorvanaButton(QStringLiteral("安装"), [submit] { submit(QStringLiteral("install")); },
                                          CorvanaButtonVariant::primary, CorvanaButtonSize::small);
        install->setObjectName(QStringLiteral("gitInstallConfirm"));
        return QList<QWidget *>{cancel, install};
    };
    auto asking = TextInputDialog::show(this, std::move(options));
    const std::optional<TextDialogResult> answer = co_await asking;
    if (!self || !answer || answer->id != u"install")
        co_return;
    const QString url = answer->text.trimmed();
    if (url.isEmpty())
        co_return;
    // Cloning can take a while with nothing else to see, so the user is told before it starts.
    showInfoToast(self, QStringLiteral("正在克隆仓库（最长 60 秒）..."));
    auto installing = installGitSkill(url, skillCommandPromptFor(self));
    const SkillInstallResult result = co_await installing;
    if (self)
        self->showInstallOutcome(result.skill, result.failure);
}

// The same helper as in the picker, with this page's log tag. A reload after success turns the
// market card into an installed one and adds the skill to the other tab.
QCoro::Task<> SkillSettingsPage::installMarketSkill(MarketSkill entry)
{
    QPointer<SkillSettingsPage> self(this);
    std::function<void(std::exception_ptr)> logFailure = [](std::exception_ptr failure) {
        Logger::error(QStringLiteral("安装市场技能失败"), kSkillSettingsTag, describeException(failure));
    };
    auto installing = installMarketSkillOn(this, entry, logFailure);
    const bool installed = co_await installing;
    if (installed && self)
        co_await self->reloadSkills();
}

// Uses the shell's navigation when there is one and otherwise says where the key is set. Unlike in
// the picker, nothing needs to be closed.
void SkillSettingsPage::openWebKeySettings()
{
    if (const auto &openMcp = DesktopShellBridge::instance().openMcp) {
        openMcp();
        return;
    }
    showInfoToast(this, QStringLiteral("请到「插件（MCP）」页配置联网搜索（Tavily）API Key"));
}

} // namespace corvana

#include "moc_skill_settings_page.cpp"
