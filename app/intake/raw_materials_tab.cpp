/*
 * Shows pending items as cards grouped by day, with a text search and a status filter. Typing
 * (after a pause), a filter change, a sync pull and the retry button all end in load, which asks
 * the lister for one page of items and then calls rebuild. load numbers its runs, so that only the
 * newest one may change the items or the error. rebuild draws the whole body from the loading
 * flag, the error and the items, in that order of precedence. A press on a card leads to openItem,
 * which picks the local or the server preview.
 */
#include "app/intake/raw_materials_tab.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/mode_changes.h"
#include "app/data/sync/sync_runner.h"
#include "app/intake/pending_filters.h"
#include "app/intake/pending_thumbnail.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/image_preview_dialog.h"
#include "app/ui_kit/info_chip.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMap>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace corvana {

namespace {

const QString kRawTag = QStringLiteral("RawMaterials");

// The default lister. It asks for the shared repository at each call, so a reset between two loads
// is picked up, and the local pointer keeps that repository alive during the wait.
QCoro::Task<std::optional<std::vector<PendingItem>>> repositoryList(PendingListQuery query)
{
    auto repository = pendingItemRepository();
    auto listing = repository->list(std::move(query));
    auto items = co_await listing;
    co_return items;
}

// Both years are taken in local time, so around New Year the short form follows the user's
// calendar. Days of any other year carry the year.
QString dateText(const DateTime &at)
{
    const QDate day = at.toLocal().date();
    if (day.year() == DateTime::now().toLocal().date().year())
        return day.toString(QStringLiteral("MM-dd"));
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Sorts newest first, so the groups also come out with the newest day first. Given Monday 9:00,
// Tuesday 8:00 and Tuesday 10:00, the result is Tuesday (10:00, 8:00), then Monday (9:00). The
// sort is stable: items with the same time keep the order in which they came.
std::vector<RawMaterialsGroup> rawMaterialsGroups(std::vector<PendingItem> items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const PendingItem &a, const PendingItem &b) { return a.createdAt > b.createdAt; });
    std::vector<RawMaterialsGroup> groups;
    // Holds positions and not pointers, since push_back may move the groups in memory.
    QMap<QDate, std::size_t> indexOf;
    for (PendingItem &item : items) {
        const QDate day = item.createdAt.toLocal().date();
        auto found = indexOf.find(day);
        if (found == indexOf.end()) {
            // Must come before the push_back: the size at this moment is the index the new group
            // is about to get.
            found = indexOf.insert(day, groups.size());
            groups.push_back({libraryDayLabel(day), {}});
        }
        groups[*found].items.push_back(std::move(item));
    }
    return groups;
}

// Texts are trimmed first, so a company of blanks only falls through to the customer name and then
// to the fixed text.
QString rawMaterialsTitle(const PendingItem &item)
{
    const QString company = item.company.value_or(QString()).trimmed();
    if (!company.isEmpty())
        return company;
    const QString customer = item.customerName.value_or(QString()).trimmed();
    if (!customer.isEmpty())
        return customer;
    return QStringLiteral("未识别客户");
}

// Prefers the item's local image as long as the file still exists. A deleted file falls back to
// the thumbnail, and with neither the result is empty.
QString localPreviewPath(const PendingItem &item)
{
    if (item.localImagePath && !item.localImagePath->isEmpty() && QFileInfo::exists(*item.localImagePath))
        return *item.localImagePath;
    return item.thumbnailUrl.value_or(QString());
}

// Without a lister the shared repository is read. The constructor draws the tab but starts no load
// itself.
RawMaterialsTab::RawMaterialsTab(QWidget *parent, Lister lister)
    : QWidget(parent)
    , m_lister(lister ? std::move(lister) : Lister(repositoryList))
    , m_debounce(new QTimer(this))
{
    setObjectName(QStringLiteral("rawMaterialsTab"));
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(debounceMs);
    connect(m_debounce, &QTimer::timeout, this, [this] { auto loading = load(); });
    // Screenshots captured on another device arrive with a sync pull; the
    // tab otherwise reads them only when the page is shown again.
    connect(&SyncRunNotifier::instance(), &SyncRunNotifier::changesPulled, this, [this] {
        whenSpaceApplied(this, [this] { refresh(); });
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(10);
    auto *tools = new QHBoxLayout;
    tools->setSpacing(8);
    m_search = new SearchInput(QStringLiteral("搜索公司 / 识别内容..."), 34, [this](const QString &) {
        // Each change restarts the single-shot timer, so a load starts only once typing has paused
        // for debounceMs. The text passed in is ignored, because load reads the field when it
        // runs.
        m_debounce->stop();
        m_debounce->start();
    }, false, this);
    m_search->setFixedWidth(200);
    tools->addWidget(m_search);
    FormDropdown::Options options;
    // The invalid QVariant stands for "all". onChanged turns it into nullopt and load into an
    // empty status, which filters nothing.
    options.items = {QVariant(), QStringLiteral("pending"), QStringLiteral("confirmed")};
    options.labelOf = [](const QVariant &v) {
        if (!v.isValid())
            return QStringLiteral("全部状态");
        return v.toString() == QStringLiteral("pending") ? QStringLiteral("待确认") : QStringLiteral("已确认");
    };
    options.placeholder = QStringLiteral("全部状态");
    options.onChanged = [this](const QVariant &v) {
        setStatusFilter(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    };
    m_status = new FormDropdown(options, this);
    m_status->setFixedWidth(140);
    tools->addWidget(m_status);
    tools->addStretch(1);
    column->addLayout(tools);
    m_scroll = verticalScrollArea(this);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    rebuild();
}

RawMaterialsTab::~RawMaterialsTab()
{
    // Makes a load that resumes during teardown stop before it touches the widgets.
    m_open = false;
}

void RawMaterialsTab::refresh()
{
    auto loading = load();
}

void RawMaterialsTab::setStatusFilter(std::optional<QString> status)
{
    m_statusFilter = std::move(status);
    auto loading = load();
}

// Runs one query with the current search text and status. The callers drop the task, so an
// exception must not leave this coroutine; it is caught, logged and turned into the error state.
QCoro::Task<> RawMaterialsTab::load()
{
    QPointer<RawMaterialsTab> self(this);
    // If run 5 is waiting when a filter change starts run 6, a late answer to 5 finds 6 in
    // m_generation and is dropped, while the ring stays until 6 is done.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    // Puts the ring on screen before the first wait. The old items stay in m_items but are not
    // drawn while m_loading is set.
    rebuild();
    PendingListQuery query;
    query.status = m_statusFilter.value_or(QString());
    query.keyword = m_search->text().trimmed();
    query.limit = pageLimit;
    std::optional<std::vector<PendingItem>> loaded;
    bool failed = false;
    // Only a flag is set in the handler, so a thrown error and an empty answer take the same way
    // below, after the check for stale runs.
    try {
        auto listing = m_lister(query);
        loaded = co_await listing;
    } catch (...) {
        failed = true;
        Logger::error(QStringLiteral("加载素材原件失败"), kRawTag, describeException(std::current_exception()));
    }
    // Closed, or a newer load started: only the newest may change the list.
    if (!self || !m_open || generation != m_generation)
        co_return;
    m_loading = false;
    // On failure m_items keeps its earlier content, but rebuild shows the error in its place.
    if (failed || !loaded)
        m_error = QStringLiteral("加载失败，请稍后重试");
    else
        m_items = std::move(*loaded);
    rebuild();
}

// An item without a thumbnail path does nothing when pressed, even if it has a local image. For a
// server item both the thumbnail and the original, whose path is derived from the thumbnail's, are
// passed with the API base in front.
void RawMaterialsTab::openItem(const PendingItem &item)
{
    if (!item.thumbnailUrl || item.thumbnailUrl->isEmpty())
        return;
    if (item.thumbnailIsLocalFile) {
        showImagePreview(this, localPreviewPath(item));
        return;
    }
    const QString base = ApiClient::instance().baseUrl();
    showScreenshotPreview(this, base + *item.thumbnailUrl, base + originalPathOf(*item.thumbnailUrl));
}

void RawMaterialsTab::rebuild()
{
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 8, 8);
    column->setSpacing(8);
    QPointer<RawMaterialsTab> self(this);
    // The order matters: loading hides an earlier error and earlier items, and an error hides the
    // items kept from the last good load.
    if (m_loading) {
        column->addStretch(1);
        column->addWidget(new BusyRing(28, body), 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else if (m_error) {
        column->addStretch(1);
        column->addWidget(new ErrorCard(QStringLiteral("加载失败"), *m_error, [self] {
            if (self) {
                auto loading = self->load();
            }
        }, {}, false, body));
        column->addStretch(1);
    } else if (m_items.empty()) {
        column->addWidget(new EmptyState(glyphIcon(Glyph::photo), QStringLiteral("暂无素材原件"),
                                         QStringLiteral("导入的截图与识别记录会自动归档到这里"), {}, {}, body),
                          1);
    } else {
        // The function takes its vector by value and moves items out of it, so it works on a copy
        // and m_items stays whole for the next rebuild.
        for (const RawMaterialsGroup &group : rawMaterialsGroups(m_items)) {
            auto *head = new QHBoxLayout;
            head->addWidget(new StyledLabel(group.label, [](const AppPalette &p) { return textStyle(14, 700, p.textPrimary); },
                                            body));
            head->addWidget(new StyledLabel(QString::number(group.items.size()) + QStringLiteral(" 条"),
                                            [](const AppPalette &p) { return AppTextStyles::caption(p); }, body));
            head->addStretch(1);
            column->addLayout(head);
            for (const PendingItem &item : group.items)
                column->addWidget(card(item, body));
        }
        // A full page cannot tell whether more items exist, so the note appears as soon as the
        // limit is reached. The number in the text is fixed and has to be changed together with
        // pageLimit.
        if (qint64(m_items.size()) >= pageLimit) {
            auto *note = new StyledLabel(QStringLiteral("已显示最近 200 条，更早的素材可用搜索或筛选定位"),
                                         [](const AppPalette &p) { return AppTextStyles::caption(p); }, body);
            note->setObjectName(QStringLiteral("limitNote"));
            column->addWidget(note, 0, Qt::AlignHCenter);
        }
        column->addStretch(1);
    }
    ThemeProvider::restyleTree(body);
    // The retry button calls load, which rebuilds before its first wait, so the old body still
    // holds the button being pressed. It is therefore taken out first, as setWidget would delete
    // it at once, and deleted later.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(body);
    m_body = body;
}

QWidget *RawMaterialsTab::card(const PendingItem &item, QWidget *parent)
{
    const AppPalette &palette = AppPalette::of(this);
    QPointer<RawMaterialsTab> self(this);
    // Holds a copy of the item, because the groups built in rebuild are gone by the time of a
    // press.
    auto *card = new Clickable([self, item] {
        if (self)
            self->openItem(item);
    }, parent);
    card->setObjectName(QStringLiteral("material:") + item.id);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(10);
    // Cells read thumbnails only; the original loads in the preview.
    row->addWidget(new PendingThumbnail(item.thumbnailUrl.value_or(QString()), item.thumbnailIsLocalFile, QSize(64, 54),
                                        {}, card),
                   0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *title = new StyledLabel(rawMaterialsTitle(item), [](const AppPalette &p) { return textStyle(14, 600, p.textPrimary); },
                                  card);
    title->setObjectName(QStringLiteral("title"));
    title->setWordWrap(true);
    title->setMaxLines(2);
    top->addWidget(title, 1);
    // Only "pending" is told apart; every other status is shown as confirmed.
    const bool pending = item.status == QStringLiteral("pending");
    const QColor statusTone = pending ? palette.warning : palette.success;
    top->addWidget(new SmallTag(pending ? QStringLiteral("待确认") : QStringLiteral("已确认"), withAlpha(statusTone, 0.16),
                                statusTone, {}, card));
    // A failed recognition and one stopped with "credit_insufficient" share one tag. Any other
    // value adds none.
    if (item.aiStatus == QStringLiteral("processing")) {
        top->addWidget(new SmallTag(QStringLiteral("识别中"), withAlpha(palette.warning, 0.16), palette.warning, {}, card));
    } else if (item.aiStatus == QStringLiteral("failed") || item.aiStatus == QStringLiteral("credit_insufficient")) {
        top->addWidget(new SmallTag(QStringLiteral("识别失败"), withAlpha(palette.danger, 0.16), palette.danger, {}, card));
    }
    column->addLayout(top);
    // The text is checked after cleaning, so raw text that leaves nothing behind adds no blank
    // label to the card.
    const QString text = cleanRecognisedText(item.rawText, QLatin1Char(' '));
    if (!text.isEmpty()) {
        auto *body = new StyledLabel(text, [](const AppPalette &p) { return textStyle(13, 400, p.textSecondary); }, card);
        body->setWordWrap(true);
        body->setMaxLines(4);
        column->addWidget(body);
    }
    column->addWidget(new StyledLabel(dateText(item.createdAt), [](const AppPalette &p) { return AppTextStyles::caption(p); },
                                      card));
    row->addLayout(column, 1);
    return card;
}

} // namespace corvana

#include "moc_raw_materials_tab.cpp"
