/*
 * Shows the stored artifacts as a filtered, paged list and runs the actions on each row. Filter
 * setters, the search delay and the scroll delay all lead to load(), which writes the results into
 * members and calls refresh(); refresh() then picks the one page of the stacked body that fits
 * that state. m_generation ties an answer to its request, so a newer load makes older answers
 * void. Row buttons and the row menu start coroutines that call the repository and, after a
 * change, load again. After an await, code checks a QPointer before touching the tab, which may
 * have closed meanwhile.
 */
#include "app/agent/assets/artifact_list_tab.h"

#include "app/agent/assets/artifact_repository.h"
#include "app/agent/assets/asset_views.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/lazy_card_list.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toggle_switch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kListTag = QStringLiteral("ArtifactListTab");
// Shared by the two ways a load fails, an empty answer and an exception, so the user reads the
// same text for both.
const QString kListLoadFailed = QStringLiteral("加载失败，请稍后重试");

// The row's thin bar in its status colour.
class ArtifactStatusStripe : public QWidget
{
public:
    // Takes a pointer to a palette member, not a colour. The colour is looked up at each paint, so
    // the stripe follows the palette in force without being rebuilt.
    ArtifactStatusStripe(QColor AppPalette::*role, QWidget *parent)
        : QWidget(parent)
        , m_role(role)
    {
        setFixedWidth(4);
    }
    [[nodiscard]] QColor color() const { return AppPalette::of(this).*m_role; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color());
        p.drawRoundedRect(rect(), 2, 2);
    }

private:
    QColor AppPalette::*m_role;
};

// The client filter's chip: a tinted pill with its remove button.
class ClientFilterPill : public QWidget
{
public:
    explicit ClientFilterPill(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(palette.accent, 0.35), 1));
        p.setBrush(withAlpha(palette.accent, 0.12));
        // The half-pixel inset puts the centre of the 1 px outline on pixel centres, so it is
        // neither cut off at the widget's edge nor smeared over two pixels. A radius of half the
        // height makes the ends full semicircles.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
};

// The filter menu shows these in this order. The raw values go into the query unchanged;
// artifactKindLabel() supplies the text the user sees.
QStringList listKinds()
{
    return {QStringLiteral("weekly_report"), QStringLiteral("funnel_snapshot"), QStringLiteral("daily_report"),
            QStringLiteral("monthly_report"), QStringLiteral("client_analysis"), QStringLiteral("followup_review"),
            QStringLiteral("task_note"), QStringLiteral("clients_export"), QStringLiteral("report_docx"),
            QStringLiteral("report_sheet"), QStringLiteral("free_pdf")};
}

// Raw status values for the query, labelled by artifactListStatusLabel(). A status added here
// needs a label there, or the menu shows the raw word.
QStringList listStatuses()
{
    return {QStringLiteral("draft"), QStringLiteral("rendered"), QStringLiteral("failed"), QStringLiteral("archived")};
}

// Missing parts are dropped before joining, so no separator is left dangling. A rendered artifact
// of 2048 bytes without date or client reads as its kind label, "已渲染" and "2 KB"; with 0 bytes the
// size part disappears as well.
QString listRowSubtitle(const Artifact &a)
{
    QStringList parts{artifactKindLabel(a.kind), artifactListStatusLabel(a.status)};
    if (a.createdAt)
        parts << formatShortDate(*a.createdAt);
    if (a.clientName)
        parts << *a.clientName;
    parts << artifacts::formatStorageSize(a.storageBytes);
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

void logListFailure(const QString &text, const QString &error)
{
    Logger::error(text, kListTag, error);
}

} // namespace

namespace artifacts {

// Steps of 1024 with more decimals as the unit grows: 1536 gives "2 KB", 2621440 gives "2.5 MB"
// and 1073741824 gives "1.00 GB". Rounding happens after the unit is chosen, so 1048575 reads
// "1024 KB". Zero and negative sizes give an empty string, which listRowSubtitle() drops.
QString formatStorageSize(qint64 bytes)
{
    if (bytes < 1)
        return {};
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 0) + QStringLiteral(" KB");
    if (bytes < 1073741824)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

} // namespace artifacts

// Returns which palette member to use, leaving the lookup to the painting widget. Drafts and
// unknown statuses share the secondary text colour.
QColor AppPalette::*artifactStatusColor(const QString &status)
{
    if (status == u"rendered")
        return &AppPalette::success;
    if (status == u"failed")
        return &AppPalette::danger;
    if (status == u"archived")
        return &AppPalette::border;
    return &AppPalette::textSecondary;
}

// An unknown status is shown as it came, so a new value stays visible to the user instead of
// leaving a gap.
QString artifactListStatusLabel(const QString &status)
{
    if (status == u"draft")
        return QStringLiteral("草稿");
    if (status == u"rendered")
        return QStringLiteral("已渲染");
    if (status == u"failed")
        return QStringLiteral("失败");
    if (status == u"archived")
        return QStringLiteral("已归档");
    return status;
}

// Builds every page of the body once and wires the filters and timers. It ends by drawing the
// initial state and requests no data itself; the first list comes with the first load().
ArtifactListTab::ArtifactListTab(std::function<void()> onOpenRawMaterials, QWidget *parent)
    : QWidget(parent)
    , m_onOpenRawMaterials(std::move(onOpenRawMaterials))
{
    setObjectName(QStringLiteral("ArtifactListTab"));
    // Captured by the callbacks handed to child widgets, which check it before they use the tab.
    QPointer<ArtifactListTab> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);

    m_header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(8);
    auto *storageRow = new QHBoxLayout;
    storageRow->setSpacing(6);
    storageRow->addWidget(IconButton::mark(Glyph::folder, 14, &AppPalette::textSecondary, m_header));
    m_storage = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(12, 400, p.textSecondary); },
                                m_header);
    m_storage->setObjectName(QStringLiteral("storageLine"));
    storageRow->addWidget(m_storage, 1);
    headerColumn->addLayout(storageRow);

    auto *bar = new QWidget(m_header);
    auto *flow = new ChipFlowLayout(bar, 8);
    m_search = new SearchInput(QStringLiteral("搜索资产标题（仅标题）..."), 36, {}, false, bar);
    m_search->setFixedWidth(200);
    flow->addWidget(m_search);
    FormDropdown::Options kinds;
    for (const QString &k : listKinds())
        kinds.items << k;
    kinds.labelOf = [](const QVariant &v) { return artifactKindLabel(v.toString()); };
    kinds.placeholder = QStringLiteral("全部类型");
    kinds.clearable = true;
    // An invalid QVariant is how the menu reports that its choice was cleared; it becomes nullopt,
    // meaning no restriction on kind.
    kinds.onChanged = [self](const QVariant &v) {
        if (self)
            self->setKindFilter(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    };
    m_kindMenu = new FormDropdown(kinds, bar);
    m_kindMenu->setObjectName(QStringLiteral("kindFilter"));
    m_kindMenu->setFixedWidth(140);
    flow->addWidget(m_kindMenu);
    FormDropdown::Options statuses;
    for (const QString &s : listStatuses())
        statuses.items << s;
    statuses.labelOf = [](const QVariant &v) { return artifactListStatusLabel(v.toString()); };
    statuses.placeholder = QStringLiteral("全部状态");
    statuses.clearable = true;
    statuses.onChanged = [self](const QVariant &v) {
        if (self)
            self->setStatusFilter(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    };
    m_statusMenu = new FormDropdown(statuses, bar);
    m_statusMenu->setObjectName(QStringLiteral("statusFilter"));
    m_statusMenu->setFixedWidth(140);
    flow->addWidget(m_statusMenu);
    // The new value is derived from m_templatesOnly, not from the chip, so the member stays the
    // one source and setTemplatesOnly() brings the chip in line with it.
    m_templateChip = new ToggleChip(QStringLiteral("仅模板"), false, [self] {
        if (self)
            self->setTemplatesOnly(!self->m_templatesOnly);
    }, bar);
    flow->addWidget(m_templateChip);
    m_clientChip = new ClientFilterPill(bar);
    m_clientChip->setObjectName(QStringLiteral("clientFilterChip"));
    auto *chipRow = new QHBoxLayout(m_clientChip);
    chipRow->setContentsMargins(10, 4, 6, 4);
    chipRow->setSpacing(4);
    chipRow->addWidget(IconButton::mark(Glyph::person, 14, &AppPalette::accent, m_clientChip));
    m_clientChipText = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(12, 500, p.accent); },
                                       m_clientChip);
    chipRow->addWidget(m_clientChipText);
    auto *clearClient = new IconButton(Glyph::close, 12, &AppPalette::accent, m_clientChip);
    clearClient->setObjectName(QStringLiteral("clearClientFilter"));
    clearClient->setToolTip(QStringLiteral("清除客户筛选"));
    clearClient->setOnTap([self] {
        if (self)
            self->setClientFilter(std::nullopt, std::nullopt);
    });
    chipRow->addWidget(clearClient);
    flow->addWidget(m_clientChip);
    headerColumn->addWidget(bar);
    column->addWidget(m_header);

    // One page is current at a time: busy, local mode, error, list or empty. refresh() is the one
    // place that switches between them.
    m_body = new QStackedWidget(this);
    m_busyView = new QWidget(m_body);
    auto *busyColumn = new QVBoxLayout(m_busyView);
    busyColumn->addWidget(new BusyRing(24, m_busyView), 1, Qt::AlignCenter);
    m_body->addWidget(m_busyView);
    m_localView = new EmptyState(
        glyphIcon(Glyph::cloudOff), QStringLiteral("报告文档保存在云端空间"),
        QStringLiteral("当前为本地模式：AI 生成的报告保存在电脑的下载目录，不会出现在这里；\n截图与识别记录可在「素材原件」查看。\n登录云端空间后，报告与笔记会自动沉淀到这里"),
        QStringLiteral("查看素材原件"), [self] {
            if (self && self->m_onOpenRawMaterials)
                self->m_onOpenRawMaterials();
        }, m_body);
    m_body->addWidget(m_localView);
    // Only the host and its layout are made here; refresh() fills them when there is an error text
    // to show. The empty page below works the same way.
    m_errorHost = new QWidget(m_body);
    m_errorColumn = new QVBoxLayout(m_errorHost);
    m_errorColumn->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_errorHost);
    // Rows are built on demand from an index into m_items. After a change to m_items,
    // refreshList() has to pass the new keys before the list builds again, or an index may point
    // at another artifact or past the end.
    m_list = new LazyCardList([self](int row, QWidget *host) -> QWidget * {
        return self->buildRow(self->m_items[size_t(row)], host);
    }, m_body);
    m_list->setObjectName(QStringLiteral("artifactList"));
    m_list->setRowMargins(0, 0, 8);
    m_list->setEstimatedRowHeight(76);
    m_body->addWidget(m_list);
    m_emptyHost = new QWidget(m_body);
    m_emptyColumn = new QVBoxLayout(m_emptyHost);
    m_emptyColumn->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_emptyHost);
    column->addWidget(m_body, 1);

    m_searchTimer = new QTimer(this);
    // Each keystroke restarts this single-shot timer, so a burst of typing causes one load,
    // searchDelayMs after the last change.
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(searchDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { freshLoad(); });
    connect(m_search, &SearchInput::textChanged, this, [this] { m_searchTimer->start(); });
    m_scrollRest = new QTimer(this);
    m_scrollRest->setSingleShot(true);
    // Scrolling keeps restarting this timer, so the check for the next page runs once the bar has
    // been still for 150 ms and not at each step of the movement.
    m_scrollRest->setInterval(150);
    connect(m_scrollRest, &QTimer::timeout, this, [this] { scrollRested(); });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_scrollRest->start(); });
    refresh();
}

ArtifactListTab::~ArtifactListTab() = default;

QWidget *ArtifactListTab::bodyView() const
{
    return m_body->currentWidget();
}

// Chooses between the two empty-page texts. It covers the same five conditions load() puts into
// its query; a new filter has to be added in both places, or an empty filtered result would claim
// there is no content at all.
bool ArtifactListTab::anyFilter() const
{
    return m_clientId || m_kind || m_status || m_templatesOnly || !m_search->text().isEmpty();
}

// Loaded figures win over the failure flag, so when a list request comes back empty the last known
// usage stays on screen. With 12.34 MB in 8 artifacts the figures read "12.3 MB" and "8".
QString ArtifactListTab::storageText() const
{
    if (m_storageLoaded)
        return QStringLiteral("云端存储：") + QString::number(m_usedMb, 'f', 1) + QStringLiteral(" MB · ")
               + QString::number(m_storageCount) + QStringLiteral(" 个资产");
    if (m_storageFailed)
        return QStringLiteral("云端存储：用量获取失败");
    return QStringLiteral("云端存储：加载中…");
}

// Starts a load nobody waits for. QCoro tasks begin running at once, up to their first suspension,
// so the busy page is already set when this returns.
void ArtifactListTab::freshLoad()
{
    auto loading = load();
    Q_UNUSED(loading);
}

// The id does the filtering; the name serves the chip's text alone and may be missing. Passing
// nullopt twice removes the filter.
void ArtifactListTab::setClientFilter(std::optional<QString> clientId, std::optional<QString> clientName)
{
    m_clientId = std::move(clientId);
    m_clientName = std::move(clientName);
    refreshFilterBar();
    freshLoad();
}

void ArtifactListTab::setKindFilter(std::optional<QString> kind)
{
    m_kind = std::move(kind);
    // Writes the value back so the menu also shows a filter that was set from code. The invalid
    // QVariant puts it back to its placeholder.
    m_kindMenu->setValue(m_kind ? QVariant(*m_kind) : QVariant());
    freshLoad();
}

void ArtifactListTab::setStatusFilter(std::optional<QString> status)
{
    m_status = std::move(status);
    m_statusMenu->setValue(m_status ? QVariant(*m_status) : QVariant());
    freshLoad();
}

void ArtifactListTab::setTemplatesOnly(bool value)
{
    m_templatesOnly = value;
    m_templateChip->setSelected(value);
    freshLoad();
}

// With loadMore the next page is added to the list; otherwise the list is fetched afresh from
// offset 0 with the current filters. State is set and drawn before the first await, and each
// answer is checked against the generation before it is applied.
QCoro::Task<> ArtifactListTab::load(bool loadMore)
{
    QPointer<ArtifactListTab> self(this);
    // Local mode has nothing to request, so the state is settled here without suspending. m_items
    // is kept, merely hidden behind the local page.
    if (!loadMore && isLocalDataMode()) {
        ++m_generation; // an answer still on its way belongs to the cloud space
        m_loading = false;
        m_loadingMore = false;
        m_localMode = true;
        m_errorText.reset();
        refresh();
        co_return;
    }
    // Everything is already held. Returning before the generation is raised matters: otherwise a
    // call with nothing to fetch would void a load still on its way.
    if (loadMore && qint64(m_items.size()) >= m_total)
        co_return;
    // The newest request wins. If load 5 is waiting and a filter change starts load 6, the answer
    // to 5 finds 6 in m_generation and returns without touching the list.
    const quint64 generation = ++m_generation;
    if (loadMore) {
        m_loadingMore = true;
    } else {
        // The query below already takes the current search text, so a pending search delay would
        // just repeat this load.
        m_searchTimer->stop();
        m_loading = true;
        m_errorText.reset();
        m_localMode = false;
        m_storageFailed = false;
        // A page request overtaken by this load returns early as stale and does not clear its own
        // flag. Left set, the flag would make scrollRested() refuse further pages.
        m_loadingMore = false;
    }
    refresh();
    ArtifactListQuery query;
    query.limit = pageSize;
    // The number of rows held is the next offset: with 40 artifacts in the list the next page is
    // asked from 40.
    query.offset = loadMore ? int(m_items.size()) : 0;
    query.kind = m_kind;
    query.status = m_status;
    if (!m_search->text().isEmpty())
        query.q = m_search->text();
    query.clientId = m_clientId;
    if (m_templatesOnly)
        query.isTemplate = true;
    // The order of the two tests matters: the generation may be read only once the tab is known to
    // exist.
    const auto stale = [self, generation] { return !self || generation != self->m_generation; };
    try {
        const std::optional<ArtifactPage> page = co_await ArtifactRepository::list(query);
        if (stale())
            co_return;
        // An empty answer is a failure reported without an exception. The error page takes the
        // place of the list even when just a further page was asked for.
        if (!page) {
            m_errorText = kListLoadFailed;
            m_loading = false;
            m_loadingMore = false;
            m_storageFailed = true;
            refresh();
            co_return;
        }
        std::optional<ArtifactStorageUsage> usage;
        // Usage is fetched with a fresh list and not per page. The page waits in a local until
        // both answers are in, so list and storage line change together; the second await needs
        // its own stale check.
        if (!loadMore) {
            usage = co_await ArtifactRepository::storageUsage();
            if (stale())
                co_return;
        }
        if (loadMore) {
            appendPage(*page);
            co_return;
        }
        // From here to refresh() nothing suspends, so the list widget cannot be asked for rows
        // while its keys still describe the old items.
        m_items = page->items;
        m_loading = false;
        m_total = page->total;
        // Missing usage does not fail the load: the rows are shown and the storage line alone
        // reports the failure.
        if (usage) {
            m_usedMb = usage->usedMb;
            m_storageCount = usage->totalCount;
            m_storageLoaded = true;
        } else {
            m_storageLoaded = false;
            m_storageFailed = true;
        }
        refresh();
    } catch (...) {
        // Logged ahead of the stale check, so failures of overtaken loads reach the log too. This
        // is possible after the tab is gone because logging uses no member.
        logListFailure(QStringLiteral("加载资产列表失败"), describeException(std::current_exception()));
        if (stale())
            co_return;
        m_errorText = kListLoadFailed;
        m_loading = false;
        m_loadingMore = false;
        refresh();
    }
}

// Offsets shift when artifacts are added while the user scrolls, so a page can repeat rows already
// shown. They are skipped by id, since the ids also serve as row keys: 20 held plus a page of 20
// with one repeat makes 39.
void ArtifactListTab::appendPage(const ArtifactPage &page)
{
    QSet<QString> known;
    for (const Artifact &a : m_items)
        known.insert(a.id);
    const size_t before = m_items.size();
    for (const Artifact &a : page.items) {
        if (!known.contains(a.id)) {
            // Recording each id as it is added also drops a repeat within the page itself.
            known.insert(a.id);
            m_items.push_back(a);
        }
    }
    // Cleared before the redraw, so the next scroll rest may ask again. The total is taken from
    // this page because it may have changed since the first one.
    m_loadingMore = false;
    m_total = page.total;
    // A page that adds nothing would spin the progress row and ask again at
    // every scroll rest: paging ends until a fresh load.
    if (m_items.size() == before)
        m_total = qint64(m_items.size());
    refresh();
}

// Asks for the next page when the list is near its end and the total says there is more.
void ArtifactListTab::scrollRested()
{
    // Besides avoiding double requests, this protects a fresh load: a page request during it would
    // raise the generation, and the fresh answer would be thrown away as stale. While another page
    // covers the list, its scroll position means nothing.
    if (m_loadingMore || m_loading || m_body->currentWidget() != m_list)
        return;
    if (m_list->distanceToEnd() < nextPageDistance && qint64(m_items.size()) < m_total) {
        auto loading = load(true);
        Q_UNUSED(loading);
    }
}

// Derives the whole view from the members, so it can be called after any change to them. The order
// of the checks is the priority: loading hides everything else, then local mode, then an error,
// then rows, and the empty page is what remains.
void ArtifactListTab::refresh()
{
    m_storage->setPlainText(storageText());
    m_header->setVisible(!m_localMode || m_loading);
    refreshFilterBar();
    QPointer<ArtifactListTab> self(this);
    if (m_loading) {
        m_body->setCurrentWidget(m_busyView);
        return;
    }
    if (m_localMode) {
        m_header->hide();
        m_body->setCurrentWidget(m_localView);
        return;
    }
    if (m_errorText) {
        // The error widget is made anew each time because its text is fixed at construction; the
        // previous one is cleared out first so that they do not pile up.
        clearAssetLayout(m_errorColumn);
        m_errorColumn->addWidget(new ErrorState(*m_errorText, {}, [self] {
            if (self)
                self->freshLoad();
        }, m_errorHost), 1);
        m_body->setCurrentWidget(m_errorHost);
        return;
    }
    if (!m_items.empty()) {
        refreshList();
        m_body->setCurrentWidget(m_list);
        return;
    }
    // Run with no items on purpose: it takes the old row keys and the progress footer away from
    // the list, although the list is not the page shown.
    refreshList();
    clearAssetLayout(m_emptyColumn);
    // Without filters the page says there is nothing yet and offers the assistant; with filters it
    // suggests loosening them, as artifacts may exist outside the selection.
    if (!anyFilter()) {
        m_emptyColumn->addWidget(new EmptyState(glyphIcon(Glyph::document), QStringLiteral("暂无内容"),
                                                QStringLiteral("Agent 生成的报告、演示和任务笔记会自动沉淀到这里"),
                                                QStringLiteral("去 AI 助理"), [] {
                                                    // Looked up at the click, not when the page is
                                                    // built, so a handler installed later still works;
                                                    // an unset one makes the button do nothing.
                                                    const auto &open = DesktopShellBridge::instance().openAgentWorkspace;
                                                    if (open)
                                                        open(false);
                                                }, m_emptyHost));
    } else {
        m_emptyColumn->addWidget(new EmptyState(glyphIcon(Glyph::document), QStringLiteral("暂无内容"),
                                                QStringLiteral("没有符合当前筛选条件的资产，可清除筛选或搜索词后再看"),
                                                {}, {}, m_emptyHost));
    }
    m_emptyColumn->addStretch();
    m_body->setCurrentWidget(m_emptyHost);
}

// The chip is visible exactly while a client id is set. Its text is left alone when there is none,
// because the chip is hidden then; a missing or empty name gives the general wording.
void ArtifactListTab::refreshFilterBar()
{
    m_clientChip->setVisible(bool(m_clientId));
    if (m_clientId)
        m_clientChipText->setPlainText(m_clientName && !m_clientName->isEmpty()
                                           ? QStringLiteral("客户：") + *m_clientName
                                           : QStringLiteral("仅看该客户的资产"));
}

// Passes the artifact ids as row keys, so the list can match existing cards to rows, and keeps the
// progress footer in step with the total.
void ArtifactListTab::refreshList()
{
    QStringList keys;
    keys.reserve(qsizetype(m_items.size()));
    for (const Artifact &a : m_items)
        keys << a.id;
    // A card stays while its artifact reads the same.
    m_list->setRowKeys(keys, [this](QWidget *card, int row) {
        // Compares the JSON that buildRow() stored with the artifact's current JSON. A change in
        // any serialised field rebuilds the card, which is needed because the card's callbacks
        // hold copies: an old card would go on offering the menu for the old state.
        return card->property("artifactJson").toString()
               == QString::fromStdString(m_items[size_t(row)].toJson().dump());
    });
    // True while the total exceeds the rows held, for example 20 of 45. This is the same condition
    // under which scrollRested() asks for another page, so the ring shows while there is more to
    // fetch.
    const bool more = !m_items.empty() && qint64(m_items.size()) < m_total;
    // Acts on a change alone, so an existing ring is not replaced at each redraw.
    if (more != m_footerShown) {
        m_footerShown = more;
        if (more) {
            auto *footer = new QWidget;
            footer->setObjectName(QStringLiteral("artifactProgressRow"));
            footer->setFixedHeight(48);
            auto *row = new QHBoxLayout(footer);
            row->addWidget(new BusyRing(20, footer), 0, Qt::AlignCenter);
            m_list->setFooter(footer);
        } else {
            m_list->setFooter(nullptr);
        }
    }
}

// Builds one card from the artifact's state at this moment. The buttons follow the renditions that
// exist, and the returned row carries the id in its object name and the JSON for the comparison in
// refreshList().
QWidget *ArtifactListTab::buildRow(const Artifact &artifact, QWidget *parent)
{
    QPointer<ArtifactListTab> self(this);
    auto *content = new QWidget;
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(new ArtifactStatusStripe(artifactStatusColor(artifact.status), content));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *title = new StyledLabel(artifact.title, [](const AppPalette &p) { return textStyle(14, 600, p.textPrimary); },
                                  content);
    title->setObjectName(QStringLiteral("artifactTitle"));
    title->setWordWrap(true);
    title->setMaxLines(2);
    titleRow->addWidget(title);
    if (artifact.isTemplate)
        titleRow->addWidget(assetPill(QStringLiteral("模板"), AssetTone::primary, 0.12, content), 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto *subtitle = new StyledLabel(listRowSubtitle(artifact),
                                     [](const AppPalette &p) { return textStyle(12, 400, p.textSecondary); }, content);
    subtitle->setObjectName(QStringLiteral("artifactSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setMaxLines(2);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    // Copied for the callbacks, since `artifact` refers to an element of m_items, which a later
    // load replaces.
    const QString id = artifact.id;
    const QString name = artifact.title;
    if (artifact.hasHtml) {
        auto *preview = new CorvanaButton(QStringLiteral("预览"), [self, id] {
            if (!self)
                return;
            auto running = self->previewHtml(id);
            Q_UNUSED(running);
        }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, content);
        preview->setIcon(glyphIcon(Glyph::eye));
        line->addWidget(preview, 0, Qt::AlignVCenter);
    }
    if (artifact.hasPdf) {
        auto *pdf = new CorvanaButton(QStringLiteral("下载 PDF"), [self, id, name] {
            if (!self)
                return;
            auto running = self->saveFile(id, QStringLiteral("pdf"), name);
            Q_UNUSED(running);
        }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, content);
        pdf->setIcon(glyphIcon(Glyph::article));
        line->addWidget(pdf, 0, Qt::AlignVCenter);
    }
    auto *more = new IconButton(Glyph::moreHorizontal, 18, &AppPalette::textSecondary, content);
    more->setObjectName(QStringLiteral("artifactMore"));
    more->setToolTip(QStringLiteral("更多操作"));
    // Holds the whole artifact by value, so the menu is worked out from what this card displays.
    more->setOnTap([self, artifact, more] {
        if (self)
            self->openRowMenu(artifact, more);
    });
    line->addWidget(more, 0, Qt::AlignVCenter);

    // Without HTML there is nothing to preview, and the card gets an empty function. With it, a
    // tap on the card does the same as the preview button.
    std::function<void()> tap;
    if (artifact.hasHtml) {
        tap = [self, id] {
            if (!self)
                return;
            auto running = self->previewHtml(id);
            Q_UNUSED(running);
        };
    }
    auto *card = new CorvanaCard(content, CorvanaCardVariant::defaultCard, tap, false);
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("artifact:") + artifact.id);
    // refreshList() reads this property back under the same name and compares the text, so both
    // places must serialise the artifact in the same way.
    row->setProperty("artifactJson", QString::fromStdString(artifact.toJson().dump()));
    auto *rowColumn = new QVBoxLayout(row);
    rowColumn->setContentsMargins(0, 0, 0, 8);
    rowColumn->addWidget(card);
    return row;
}

// Works out the menu from the artifact alone, without touching the tab. The rules are independent
// and their order is the menu order; delete is the one entry added without a condition. Each
// action string must have its branch in onMenuAction().
std::vector<ArtifactMenuItem> ArtifactListTab::menuItems(const Artifact &a)
{
    std::vector<ArtifactMenuItem> out;
    const std::optional<QString> fileFormat = artifactFileFormat(a.kind);
    if (a.hasPng)
        out.push_back({QStringLiteral("view_png"), QStringLiteral("下载图片")});
    if (a.kind == u"report_docx")
        out.push_back({QStringLiteral("view_docx"), QStringLiteral("下载 Word")});
    // Offers the file itself for kinds whose format is Excel. The export entry further down uses
    // the same action, so both end in the same save and differ in the label.
    if (fileFormat == u"excel")
        out.push_back({QStringLiteral("excel"), QStringLiteral("下载 Excel")});
    if (isReportKind(a.kind) || a.isTemplate)
        out.push_back({QStringLiteral("set_template"), a.isTemplate ? QStringLiteral("取消模板") : QStringLiteral("存为我的模板")});
    // Sharing needs a finished rendering and excludes file kinds and task notes. The current share
    // state picks one of two opposite entries, so they do not appear together.
    if (a.status == u"rendered" && !isFileKind(a.kind) && a.kind != u"task_note") {
        if (a.publicShareEnabled)
            out.push_back({QStringLiteral("unshare"), QStringLiteral("撤销分享")});
        else
            out.push_back({QStringLiteral("share"), QStringLiteral("生成分享链接")});
    }
    if (!isFileKind(a.kind) && a.kind != u"free_pdf" && a.status != u"failed")
        out.push_back({QStringLiteral("excel"), QStringLiteral("导出 Excel")});
    if (isReportKind(a.kind) && a.status != u"failed")
        out.push_back({QStringLiteral("poster"), QStringLiteral("生成海报")});
    if (a.status != u"archived")
        out.push_back({QStringLiteral("archive"), QStringLiteral("归档")});
    out.push_back({QStringLiteral("delete"), QStringLiteral("删除")});
    return out;
}

void ArtifactListTab::openRowMenu(const Artifact &artifact, QWidget *anchor)
{
    QList<MenuEntry> entries;
    for (const ArtifactMenuItem &item : menuItems(artifact)) {
        MenuEntry entry;
        entry.value = item.action;
        entry.label = item.label;
        if (item.action == u"delete")
            entry.iconRole = &AppPalette::danger;
        entries << entry;
    }
    QPointer<ArtifactListTab> self(this);
    // The callback runs later, when the list may have been reloaded, so it keeps its own copy of
    // the artifact and checks that the tab still exists.
    showAnchoredMenu(anchor, entries, [self, artifact](const QVariant &value) {
        if (!self)
            return;
        auto running = self->onMenuAction(artifact, value.toString());
        Q_UNUSED(running);
    });
}

// Maps a menu action to its coroutine and waits for it. The artifact is taken by value because the
// callback's copy need not last through the awaits. An action without a branch ends quietly.
QCoro::Task<> ArtifactListTab::onMenuAction(Artifact artifact, QString action)
{
    if (action == u"view_png")
        co_await saveFile(artifact.id, QStringLiteral("png"), artifact.title);
    else if (action == u"view_docx")
        co_await saveFile(artifact.id, QStringLiteral("docx"), artifact.title);
    else if (action == u"excel")
        co_await saveFile(artifact.id, QStringLiteral("excel"), artifact.title);
    else if (action == u"poster")
        co_await saveFile(artifact.id, QStringLiteral("poster"), artifact.title);
    else if (action == u"set_template")
        co_await toggleTemplate(artifact.id, !artifact.isTemplate);
    else if (action == u"share")
        co_await share(artifact.id);
    else if (action == u"unshare")
        co_await unshare(artifact.id);
    else if (action == u"archive")
        co_await archive(artifact.id);
    else if (action == u"delete")
        co_await remove(artifact.id);
}

// Not a coroutine itself: it hands on the task of saveArtifactRendition(). m_busy goes by
// reference, so the key is claimed and released in the tab's own set. The keys "a1.pdf" and
// "a1.docx" differ and can run side by side.
QCoro::Task<> ArtifactListTab::saveFile(QString id, QString format, QString title)
{
    // One save per rendition: the same artifact may save as another format meanwhile.
    const QString key = id + QLatin1Char('.') + format;
    return saveArtifactRendition(this, m_busy, key, id, format, title, kListTag, artifactListOpenMember(), m_savePanel);
}

QCoro::Task<bool> ArtifactListTab::openFile(QString id, QString format)
{
    const bool opened = co_await openArtifactFile(this, id, format, artifactListOpenMember());
    co_return opened;
}

// Downloads the HTML rendition and opens it with the default application; repeated taps are
// ignored until that has finished.
QCoro::Task<> ArtifactListTab::previewHtml(QString id)
{
    // Has the same form as the keys in saveFile() and lives in the same set, so an HTML save and a
    // preview of one artifact would exclude each other.
    const QString key = id + QStringLiteral(".html");
    if (m_busy.contains(key))
        co_return;
    m_busy.insert(key);
    QPointer<ArtifactListTab> self(this);
    // Shown here because artifactListOpenMember() leaves infoToastFirst off, so openArtifactFile()
    // gives no notice of its own before the download.
    assetToast(this, QStringLiteral("正在准备文件…"), CorvanaToastType::info);
    try {
        co_await openFile(id, QStringLiteral("html"));
    } catch (...) {
        logListFailure(QStringLiteral("打开资产失败"), describeException(std::current_exception()));
    }
    // Runs after success and failure alike, otherwise this preview would stay blocked. The set
    // belongs to the tab, hence the check.
    if (self)
        m_busy.remove(key);
}

// `value` is the wanted state, which the menu passes as the opposite of the current one. The row
// is not changed by hand; the reload brings the new flag and with it the other menu label.
QCoro::Task<> ArtifactListTab::toggleTemplate(QString id, bool value)
{
    QPointer<ArtifactListTab> self(this);
    const bool ok = co_await ArtifactRepository::setTemplate(id, value);
    if (!self)
        co_return;
    if (!ok) {
        logListFailure(QStringLiteral("更新模板标记失败"), QStringLiteral("patch failed"));
        assetToast(this, QStringLiteral("操作失败"), CorvanaToastType::error);
        co_return;
    }
    co_await load();
    // Checked again because load() suspends as well and the tab may have closed during it.
    if (self)
        assetToast(this, value ? QStringLiteral("已存为模板") : QStringLiteral("已取消模板"), CorvanaToastType::success);
}

// The three results, a link, a refusal with its own text or a failure, are collected in locals and
// handled after the try block, so one check of the tab covers them all. The link is copied to the
// clipboard, not displayed.
QCoro::Task<> ArtifactListTab::share(QString id)
{
    QPointer<ArtifactListTab> self(this);
    std::optional<ArtifactShareLink> link;
    std::optional<QString> refusal;
    bool failed = false;
    try {
        link = co_await ArtifactRepository::share(id);
    } catch (const ArtifactShareRejected &rejected) {
        refusal = rejected.message();
    } catch (...) {
        logListFailure(QStringLiteral("生成分享链接失败"), describeException(std::current_exception()));
        failed = true;
    }
    if (!self)
        co_return;
    if (refusal) {
        logListFailure(QStringLiteral("分享被拒: ") + *refusal, QStringLiteral("ArtifactShareRejected"));
        assetToast(this, *refusal, CorvanaToastType::error);
        co_return;
    }
    // An exception and an empty answer get the same toast; a refusal has been dealt with above
    // because its message tells the user more.
    if (failed || !link) {
        assetToast(this, QStringLiteral("分享失败，请稍后重试"), CorvanaToastType::error);
        co_return;
    }
    // The link is combined with the API base URL, since what lands on the clipboard has to work
    // outside the application.
    QGuiApplication::clipboard()->setText(absoluteShareUrl(ApiClient::instance().baseUrl(), link->shareUrl));
    assetToast(this, QStringLiteral("链接已复制，7 天内有效"), CorvanaToastType::success);
    // The reload updates publicShareEnabled, which turns the row's menu entry from share into
    // unshare.
    co_await load();
}

QCoro::Task<> ArtifactListTab::unshare(QString id)
{
    QPointer<ArtifactListTab> self(this);
    const bool ok = co_await ArtifactRepository::unshare(id);
    if (!self)
        co_return;
    if (!ok) {
        logListFailure(QStringLiteral("撤销分享失败"), QStringLiteral("unshare failed"));
        assetToast(this, QStringLiteral("撤销失败，请稍后重试"), CorvanaToastType::error);
        co_return;
    }
    // Success is announced after the reload, when the row's menu already offers sharing again.
    co_await load();
    if (self)
        assetToast(this, QStringLiteral("已撤销分享，链接已失效"), CorvanaToastType::success);
}

// Asks first, then archives, then reloads. The tab is checked after each of the three awaits, as
// it can close under the dialog just as during a request.
QCoro::Task<> ArtifactListTab::archive(QString id)
{
    QPointer<ArtifactListTab> self(this);
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("确认归档");
    options.cancelText = QStringLiteral("取消");
    options.destructive = false;
    const bool confirmed = co_await showConfirmDialog(
        this,
        QStringLiteral("归档后该资产不再占用云端存储额度，也不再出现在默认列表；\n之后可在状态筛选「已归档」中查看或删除。归档目前不可撤销，确定归档吗？"),
        QStringLiteral("归档这个资产？"), options);
    // A refusal and a closed tab end the same way, before anything is sent.
    if (!confirmed || !self)
        co_return;
    const bool ok = co_await ArtifactRepository::archive(id);
    if (!self)
        co_return;
    if (!ok) {
        logListFailure(QStringLiteral("归档资产失败"), QStringLiteral("archive failed"));
        assetToast(this, QStringLiteral("归档失败"), CorvanaToastType::error);
        co_return;
    }
    co_await load();
    if (self)
        assetToast(this, QStringLiteral("已归档（可在「已归档」筛选中查看）"), CorvanaToastType::success);
}

// Unlike the other actions it edits m_items itself once the repository has confirmed, then reloads
// for the true total and usage.
QCoro::Task<> ArtifactListTab::remove(QString id)
{
    QPointer<ArtifactListTab> self(this);
    const bool confirmed = co_await confirmAssetDelete(this, QStringLiteral("删除后不可恢复，确定要删除这个资产吗？"));
    if (!confirmed || !self)
        co_return;
    const bool ok = co_await ArtifactRepository::remove(id);
    if (!self)
        co_return;
    if (!ok) {
        logListFailure(QStringLiteral("删除资产失败"), QStringLiteral("delete failed"));
        assetToast(this, QStringLiteral("删除失败"), CorvanaToastType::error);
        co_return;
    }
    // The row goes before the reload, so m_items no longer holds the deleted artifact whatever
    // that request brings. m_total keeps its old value until load() replaces it.
    std::erase_if(m_items, [&id](const Artifact &a) { return a.id == id; });
    refresh();
    assetToast(this, QStringLiteral("已删除"), CorvanaToastType::success);
    // Comes after the toast and as the last step, so no further check of the tab is needed once it
    // returns.
    co_await load();
}

} // namespace corvana

#include "moc_artifact_list_tab.cpp"
