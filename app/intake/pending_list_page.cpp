/*
 * Shows the clusters of a PendingListState as tiles grouped by day, under a filter bar and, in the
 * pending tab, a card of action drafts. User input goes to the state, whose changed signal queues
 * one rebuild that syncs the bar and makes a new scroll body. Tiles with an unchanged signature
 * move over; others start as empty slots that buildVisibleTiles fills once they are near the
 * viewport. Dialogs and toasts run the other way, through the prompts that setUp gives the state.
 * Handlers guard the page or bar with a QPointer and copy the data they act on.
 */
#include "app/intake/pending_list_page.h"

#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/crm/clients/hub/client_hub.h"
#include "app/intake/archive_confirm_dialog.h"
#include "app/intake/pending_filters.h"
#include "app/intake/pending_list_state.h"
#include "app/intake/pending_thumbnail.h"
#include "app/intake/recognised_text_editor_dialog.h"
#include "app/ui_kit/image_preview_dialog.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/image_preview_dialog.h"
#include "app/ui_kit/info_chip.h"
#include "app/ui_kit/inline_info_bar.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace corvana {

namespace {

// takeAt hands the item over, so it has to be deleted here. Widgets go through deleteLater because
// a chip can be removed as a result of its own press, while its handler is still running. For a
// nested layout the item is the layout itself, so its contents are cleared first and the delete
// then frees it.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

StyledLabel *label(const QString &text, StyledLabel::StyleFn style, QWidget *parent)
{
    return new StyledLabel(text, std::move(style), parent);
}

StyledLabel::StyleFn caption()
{
    return [](const AppPalette &p) { return AppTextStyles::caption(p); };
}

// An empty text counts like none, so a cluster with company "" and customer "Li" is titled "Li".
QString clusterTitle(const PendingCluster &cluster)
{
    if (cluster.company && !cluster.company->isEmpty())
        return *cluster.company;
    if (cluster.customerName && !cluster.customerName->isEmpty())
        return *cluster.customerName;
    return QStringLiteral("未知公司");
}

// The summary block's text: the narrative, else the found values, else a note.
QString summaryLine(const ClusterSummary &s)
{
    if (s.summary && !s.summary->isEmpty())
        return *s.summary;
    QStringList parts;
    // Values that are none or empty leave no trace, not even their name: a company A and an amount
    // 500 alone give "公司：A，金额：500".
    const auto add = [&parts](const QString &name, const std::optional<QString> &value) {
        if (value && !value->isEmpty())
            parts.append(name + *value);
    };
    add(QStringLiteral("公司："), s.company);
    add(QStringLiteral("联系人："), s.customer);
    add(QStringLiteral("电话："), s.phone);
    if (!s.needs.isEmpty())
        parts.append(QStringLiteral("需求：") + s.needs.join(QStringLiteral("、")));
    add(QStringLiteral("金额："), s.amount);
    return parts.isEmpty() ? QStringLiteral("已提取客户信息") : parts.join(QStringLiteral("，"));
}

// The date text a cluster is grouped and labelled by: in the archived tab its
// confirmed date, falling back to its cluster date.
std::optional<QString> clusterDateTextOf(const PendingCluster &cluster, bool archived)
{
    if (archived && cluster.confirmedDate && !cluster.confirmedDate->isEmpty())
        return cluster.confirmedDate;
    return cluster.clusterDate;
}

// Text that is missing, empty or unreadable as a date gives none, which dayLabelOf turns into the
// "未知日期" group.
std::optional<DateTime> clusterDateOf(const PendingCluster &cluster, bool archived)
{
    const auto text = clusterDateTextOf(cluster, archived);
    if (!text || text->isEmpty())
        return std::nullopt;
    return tryParseDateTime(*text);
}

} // namespace

// The two wordings differ because a second run overwrites the summary already there. The answer
// comes after the dialog closes, so callers must expect the world to have changed in between.
QCoro::Task<bool> aiSummaryConfirmDialog(QWidget *context, bool summaryExists)
{
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("确认汇总");
    const QString title = summaryExists ? QStringLiteral("重新 AI 汇总") : QStringLiteral("AI 汇总");
    const QString message = summaryExists
                                ? QStringLiteral("将使用 AI 重新分析该聚类的截图内容，覆盖已有摘要，大约需要 10~30 秒。\n"
                                                 "汇总期间可正常使用应用，完成后会自动更新。")
                                : QStringLiteral("将使用 AI 分析该聚类的截图内容，生成客户信息和沟通摘要，大约需要 10~30 秒。\n"
                                                 "汇总期间可正常使用应用，完成后会自动更新。");
    const bool confirmed = co_await showConfirmDialog(context, message, title, options);
    co_return confirmed;
}

// ---------------------------------------------------------------- filter bar

PendingFilterBar::PendingFilterBar(PendingListState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_debounce(new QTimer(this))
{
    setObjectName(QStringLiteral("pendingFilterBar"));
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(debounceMs);
    // searchEdited has already put the text into the filter, so the timer hands back whatever is
    // there when typing pauses. Being single-shot and restarted on each edit, it fires once per
    // pause.
    connect(m_debounce, &QTimer::timeout, this, [this] { m_state.setSearchText(m_state.filter().searchText); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_tabs = new SegmentedTabs({QStringLiteral("待处理"), QStringLiteral("已归档")}, 0, [this](int index) {
        const QString key = index == 0 ? QStringLiteral("pending") : QStringLiteral("archived");
        // Choosing the tab that is already active does nothing.
        if (key != m_state.filter().statusTab)
            m_state.setStatusTab(key);
    });
    column->addWidget(m_tabs, 0, Qt::AlignLeft);
    m_basis = label({}, caption(), this);
    column->addWidget(m_basis);
    m_summary = label({}, [](const AppPalette &p) { return textStyle(13, 600, p.textSecondary); }, this);
    column->addWidget(m_summary);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_preset = new CorvanaButton(QString(), {}, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, this);
    m_preset->setObjectName(QStringLiteral("presetMenu"));
    // The menu is put together on each press, so it shows the counts of that moment. Counts appear
    // in the pending tab alone, and a zero is left out: "昨天  4" or just "昨天".
    m_preset->setOnPressed([this] {
        QList<MenuEntry> entries;
        const bool pendingTab = !m_state.filter().archived();
        for (const char *key : {"today", "yesterday", "last7days"}) {
            const QString k = QString::fromLatin1(key);
            const qint64 count = m_state.tabPresetCounts().value(k, 0);
            QString text = presetLabel(k);
            if (pendingTab && count > 0)
                text += QStringLiteral("  ") + QString::number(count);
            MenuEntry entry;
            entry.label = text;
            entry.value = k;
            entries.append(entry);
        }
        MenuEntry custom;
        custom.label = QStringLiteral("自定义范围...");
        custom.value = QStringLiteral("custom");
        entries.append(custom);
        // The menu answers later, when the bar may be gone; the pointer then reads null and the
        // choice is dropped.
        QPointer<PendingFilterBar> self(this);
        showAnchoredMenu(m_preset, entries, [self](const QVariant &value) {
            if (self)
                self->choosePreset(value.toString());
        });
    });
    row->addWidget(m_preset);
    m_search = new SearchInput(QStringLiteral("搜索公司、联系人或内容..."), 32,
                               [this](const QString &text) { searchEdited(text); }, false, this);
    m_search->setText(m_state.filter().searchText);
    row->addWidget(m_search, 1);
    column->addLayout(row);

    m_chips = new QWidget(this);
    auto *chips = new QHBoxLayout(m_chips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    column->addWidget(m_chips);
    // sync touches the tabs, labels, preset button, search field and chip row, so it can run only
    // after they exist.
    sync();
}

// The number counts clusters, not screenshots: two clusters of five screenshots each read "当前：今天 ·
// 待处理 · 2 条".
QString PendingFilterBar::summaryText() const
{
    const PendingFilter &f = m_state.filter();
    return QStringLiteral("当前：") + filterLabel(f) + QStringLiteral(" · ")
           + (f.archived() ? QStringLiteral("已归档") : QStringLiteral("待处理")) + QStringLiteral(" · ")
           + QString::number(m_state.clusters().size()) + QStringLiteral(" 条");
}

// Copies the state into the controls. While m_syncing is set, searchEdited ignores its calls, so a
// text put into the field here is not taken for typing and starts no new search.
void PendingFilterBar::sync()
{
    m_syncing = true;
    const PendingFilter &f = m_state.filter();
    m_tabs->setSelectedIndex(f.archived() ? 1 : 0);
    const int count = m_state.pendingCount();
    // The badge belongs to the pending tab; the archived one gets 0. With no pending items the
    // badges are removed altogether.
    m_tabs->setBadgeCounts(count >= 1 ? std::optional<QList<int>>(QList<int>{count, 0}) : std::nullopt);
    m_basis->setPlainText(f.archived() ? QStringLiteral("按确认归档时间筛选") : QStringLiteral("按截图创建时间筛选"));
    m_summary->setPlainText(summaryText());
    QString presetText = presetLabel(f.datePreset);
    const qint64 presetCount = m_state.tabPresetCounts().value(f.datePreset, 0);
    // The custom preset has no count of its own, and the archived tab shows none: "今天  3 ▾" in the
    // pending tab is "今天 ▾" in the other.
    if (!f.archived() && f.datePreset != QStringLiteral("custom") && presetCount > 0)
        presetText += QStringLiteral("  ") + QString::number(presetCount);
    m_preset->setLabel(presetText + QStringLiteral(" ▾"));
    // The field is written only when it differs, so a sync that arrives during typing leaves it
    // alone.
    if (m_search->text() != f.searchText)
        m_search->setText(f.searchText);
    rebuildChips();
    m_syncing = false;
}

void PendingFilterBar::rebuildChips()
{
    // Clearing comes before the visibility check, so a hidden row keeps no chips of an earlier
    // filter.
    clearLayout(m_chips->layout());
    const PendingFilter &f = m_state.filter();
    // Today without a search is the resting state and needs no chips; a different preset or a
    // search text brings the row back.
    const bool shown = f.datePreset != QStringLiteral("today") || !f.searchText.isEmpty();
    m_chips->setVisible(shown);
    if (!shown)
        return;
    // The cast holds because the constructor gave m_chips a QHBoxLayout; a different layout there
    // would break it.
    auto *row = static_cast<QHBoxLayout *>(m_chips->layout());
    const AppPalette &palette = AppPalette::of(this);
    QPointer<PendingFilterBar> self(this);
    if (f.datePreset != QStringLiteral("today")) {
        // Dropping the preset chip means going back to today, since the filter has no state
        // without a preset.
        auto *chip = new TextButton(filterLabel(f) + QStringLiteral("  ×"), [self] {
            if (self)
                self->choosePreset(QStringLiteral("today"));
        }, m_chips);
        chip->setObjectName(QStringLiteral("presetChip"));
        row->addWidget(chip);
    }
    if (!f.searchText.isEmpty()) {
        auto *chip = new TextButton(QStringLiteral("搜索: ") + f.searchText + QStringLiteral("  ×"), [self] {
            if (self)
                self->clearSearch();
        }, m_chips);
        chip->setObjectName(QStringLiteral("searchChip"));
        row->addWidget(chip);
    }
    auto *reset = new TextButton(QStringLiteral("重置"), [self] {
        if (self)
            self->reset();
    }, m_chips);
    reset->setIcon(glyphIcon(Glyph::refresh));
    reset->setObjectName(QStringLiteral("resetFilters"));
    row->addWidget(reset);
    row->addStretch(1);
    Q_UNUSED(palette)
}

void PendingFilterBar::searchEdited(const QString &text)
{
    if (m_syncing)
        return;
    // The filter takes the text at once though the search waits for the timer. A sync in between
    // then finds field and filter equal and does not put the old text back over what was typed.
    m_state.filter().searchText = text;
    m_debounce->stop();
    if (text.isEmpty()) {
        // Clearing reloads at once.
        m_state.setSearchText(QString());
        return;
    }
    m_debounce->start();
}

void PendingFilterBar::clearSearch()
{
    // A timer still running from the last keystroke would report the search a second time. The
    // field is emptied under m_syncing for the same reason, so the single setSearchText below is
    // the one report.
    m_debounce->stop();
    m_syncing = true;
    m_search->setText(QString());
    m_syncing = false;
    m_state.setSearchText(QString());
}

void PendingFilterBar::choosePreset(const QString &key)
{
    if (key == QStringLiteral("custom")) {
        // A QCoro task starts running when called and goes on after its handle is dropped, so the
        // pickers stay open although this function returns.
        auto picking = pickCustomRange();
        return;
    }
    m_state.setPreset(key);
}

// Works like clearSearch, but ends in resetFilters; a leftover timer would otherwise report a
// search after the reset.
void PendingFilterBar::reset()
{
    m_debounce->stop();
    m_syncing = true;
    m_search->setText(QString());
    m_syncing = false;
    m_state.resetFilters();
}

// Asks for the start and then the end of a range. Cancelling either picker leaves the filter as it
// was, because the state is told of both dates together at the end.
QCoro::Task<> PendingFilterBar::pickCustomRange()
{
    QPointer<PendingFilterBar> self(this);
    const QDate first(2024, 1, 1);
    const QDate last = DateTime::now().toLocal().date();
    const PendingFilter &f = m_state.filter();
    // Without a stored range the pickers open on the last week: on 15 March they propose 8 March
    // and 15 March. These values are read before the first await, after which the bar may be gone.
    const QDate initialStart = f.customStart ? f.customStart->toLocal().date() : last.addDays(-7);
    const QDate initialEnd = f.customEnd ? f.customEnd->toLocal().date() : last;
    const std::optional<QDate> start = co_await showDatePicker(this, initialStart, first, last);
    if (!self || !start)
        co_return;
    // The chosen start is the earliest end allowed, so the range cannot run backwards. The
    // proposal is raised to match: with a stored end of 5 March and a new start of 10 March, the
    // picker opens on 10 March.
    const std::optional<QDate> end = co_await showDatePicker(this, std::max(initialEnd, *start), *start, last);
    if (!self || !end)
        co_return;
    // Both days go in as the start of the day; windowOf later stretches the end to 23:59:59, so
    // picking one day twice covers that whole day.
    m_state.setCustomRange(DateTime::fromQDateTime(start->startOfDay()), DateTime::fromQDateTime(end->startOfDay()));
}

// ---------------------------------------------------------------- tile

PendingClusterTile::PendingClusterTile(QWidget *content, bool done, bool selected, QWidget *parent)
    : QWidget(parent)
    , m_done(done)
    , m_selected(selected)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    // Adding the content to the layout makes it a child of the tile, which from then on owns it.
    column->addWidget(content);
}

// m_fade doubles as the on/off flag: it exists exactly while the tile is highlighted. A call that
// changes nothing returns early, so a running glow does not start over.
void PendingClusterTile::setHighlighted(bool on)
{
    if (on == (m_fade != nullptr))
        return;
    if (!on) {
        // Deleting the animation stops it, so no late step can set m_glow again after it is
        // zeroed.
        delete m_fade;
        m_fade = nullptr;
        m_glow = 0;
        update();
        return;
    }
    // The glow fades in and out over 300 ms while the focus lasts.
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(300);
    m_fade->setKeyValueAt(0, 0.0);
    m_fade->setKeyValueAt(0.5, 1.0);
    m_fade->setKeyValueAt(1, 0.0);
    // The animation loops without end; setHighlighted(false) or the tile's own destruction stops
    // it.
    m_fade->setLoopCount(-1);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_glow = v.toReal();
        update();
    });
    m_fade->start();
    // Set after start(), so a first value of 0 cannot overwrite it and the glow begins visibly at
    // half strength.
    m_glow = 0.5;
}

void PendingClusterTile::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 3 leaves room for the outer half of the 6 wide glow pen, which is centred on
    // the box edge and would otherwise be cut off.
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (m_fade) {
        QColor glow = palette.accent;
        // The opacity moves between 0.15 and 0.50; at a glow of 0.5 it is 0.325. The glow is
        // painted first, so the box and its edge lie over it.
        glow.setAlphaF(0.15 + 0.35 * m_glow);
        p.setPen(QPen(glow, 6));
        p.drawRoundedRect(box, 12, 12);
    }
    QColor fill = palette.surface;
    if (m_done)
        fill = withAlpha(palette.success, 0.08);
    p.setBrush(fill);
    // Selection wins over the done colour on the edge, while the fill goes on showing done.
    const QColor edge = m_selected ? palette.accent : (m_done ? withAlpha(palette.success, 0.5) : palette.border);
    p.setPen(QPen(edge, m_selected ? 1.5 : 1));
    p.drawRoundedRect(box, 12, 12);
}

void PendingClusterTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the tile is no tap, so a press can be called off by dragging away. Other
    // buttons go on to the base class.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        Q_EMIT tapped();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- page

PendingListPage::PendingListPage(QWidget *parent)
    : SectionPage(parent)
{
    setUp();
}

PendingListPage::PendingListPage(PendingListState *state, QWidget *parent)
    : SectionPage(parent)
    , m_state(state)
{
    // The page takes ownership of a state passed in. setUp then finds m_state set and makes
    // neither a state nor prompts, so that state has to bring its own.
    m_state->setParent(this);
    setUp();
}

PendingListPage::~PendingListPage()
{
    // The state is a child of the page and is deleted after this body, so it can still be closed
    // here.
    m_state->close();
}

// The order matters: the state must exist before its signal is connected and before the bar takes
// a reference to it, and the first rebuild needs both the bar and the scroll area.
void PendingListPage::setUp()
{
    setObjectName(QStringLiteral("PendingListPage"));
    if (!m_state) {
        // The state's work can resume after a dialog, when the page may be gone. Each prompt
        // therefore checks this pointer first; those that return an answer then give false or
        // none, as if the user had cancelled.
        QPointer<PendingListPage> self(this);
        PendingListPrompts prompts;
        prompts.confirmSummary = [self](bool exists) -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            auto asking = aiSummaryConfirmDialog(self, exists);
            const bool confirmed = co_await asking;
            co_return confirmed;
        };
        prompts.archiveDialog = [self](std::optional<Client> client,
                                       ClusterSummary summary) -> QCoro::Task<std::optional<ClusterSummary>> {
            if (!self)
                co_return std::nullopt;
            auto showing = ArchiveConfirmDialog::show(self, std::move(client), std::move(summary));
            auto edited = co_await showing;
            co_return edited;
        };
        prompts.infoToast = [self](const QString &t) {
            if (self)
                showInfoToast(self, t);
        };
        prompts.successToast = [self](const QString &t) {
            if (self)
                showSuccessToast(self, t);
        };
        prompts.errorToast = [self](const QString &t) {
            if (self)
                showErrorToast(self, t);
        };
        prompts.errorToastFor = [self](const QString &text, const QString &title) {
            if (!self)
                return;
            ErrorToastOptions options;
            options.title = title;
            showErrorToastFor(self, text, options);
        };
        prompts.warningBar = [self](const QString &title, const QString &message) {
            if (self)
                self->showWarningBar(title, message);
        };
        prompts.editText = [self](PendingItem item) -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            // The editor gets the raw text, not the cleaned form the card shows, so control
            // characters and blank lines are still there to edit.
            auto editing = RecognisedTextEditorDialog::show(self, item.rawText.value_or(QString()));
            auto text = co_await editing;
            co_return text;
        };
        prompts.confirmDelete = [self](bool local) -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            auto asking = confirmScreenshotDelete(self, local);
            const bool confirmed = co_await asking;
            co_return confirmed;
        };
        // Also false when the cluster has no built tile yet, so the state learns whether scrolling
        // has begun.
        prompts.reveal = [self](const QString &key) { return self && self->revealCluster(key); };
        prompts.onPendingCount = [self](int count) {
            // Climbs from the page to the nearest ClientHub and stops there. With the page gone,
            // or placed outside a hub, the count goes nowhere.
            for (QWidget *w = self; w; w = w->parentWidget())
                if (auto *hub = qobject_cast<ClientHub *>(w)) {
                    hub->onPendingCountChanged(count);
                    return;
                }
        };
        prompts.onSelectionChanged = [self](std::optional<QString> id, std::optional<QString> label) {
            // The same climb, but for the nearest ancestor that offers ShellServices; without one
            // the selection is not reported.
            for (QWidget *w = self; w; w = w->parentWidget())
                if (auto *services = dynamic_cast<ShellServices *>(w)) {
                    services->reportPendingSelection(id, label);
                    return;
                }
        };
        m_state = new PendingListState(std::move(prompts), this);
    }
    connect(m_state, &PendingListState::changed, this, [this] {
        // Several changes of one event loop turn make one rebuild.
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            // The flag drops before the rebuild, so a change raised during it queues another
            // rebuild instead of being lost.
            m_rebuildQueued = false;
            rebuild();
        });
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    m_bar = new PendingFilterBar(*m_state, this);
    column->addWidget(m_bar);
    m_bars = new QWidget(this);
    auto *bars = new QVBoxLayout(m_bars);
    bars->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_bars);
    m_scroll = verticalScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pendingClusterList"));
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    // Scrolling brings new slots near the viewport; this is what fills them.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisibleTiles(); });
    rebuild();
}

void PendingListPage::showEvent(QShowEvent *event)
{
    SectionPage::showEvent(event);
    // Loading waits for the first time the page is shown, and later shows do not start it again.
    if (m_started)
        return;
    m_started = true;
    if (m_state->isOpen())
        m_state->start();
    // Put off by one turn of the event loop, so that the layout has given the slots and the
    // viewport their sizes.
    QTimer::singleShot(0, this, [this] { buildVisibleTiles(); });
}

void PendingListPage::resizeEvent(QResizeEvent *event)
{
    SectionPage::resizeEvent(event);
    // A taller viewport can uncover slots without a scroll; the delay lets the new geometry settle
    // first.
    QTimer::singleShot(0, this, [this] { buildVisibleTiles(); });
}

// Translates a request from elsewhere in the application into a call on the state. A target not
// named here is ignored. For focusPending the reply goes along, so it is the state that answers.
void PendingListPage::open(const SectionRequest &request)
{
    if (request.target == section_target::pendingView) {
        m_state->refreshPendingView();
    } else if (request.target == section_target::focusPending) {
        const QString name = request.args.value(QStringLiteral("name")).toString();
        const bool archived = request.args.value(QStringLiteral("archived")).toBool();
        m_state->focusPending(name, archived, request.reply);
    } else if (request.target == section_target::pendingForCompany) {
        const auto day = [&request](const char *key) {
            // The argument is expected as ISO text such as 2024-03-07 and becomes the start of
            // that local day.
            const QDate date = QDate::fromString(request.args.value(QLatin1String(key)).toString(), Qt::ISODate);
            return DateTime::fromQDateTime(date.startOfDay());
        };
        m_state->openPendingForCompany(request.args.value(QStringLiteral("company")).toString(), day("first"),
                                       day("last"));
    }
}

void PendingListPage::showWarningBar(const QString &title, const QString &message)
{
    // Removing the old bar first keeps one warning on show at a time, the latest.
    clearLayout(m_bars->layout());
    m_bars->layout()->addWidget(new InlineInfoBar(title, message, InfoBarSeverity::warning, m_bars));
}

// Null for a cluster that is still a slot, has left the list or is unknown.
PendingClusterTile *PendingListPage::tileFor(const QString &clusterKey) const
{
    return qobject_cast<PendingClusterTile *>(m_tiles.value(clusterKey).data());
}

// Looks the button up by the object name clusterTile gives it. It exists for a built tile in the
// pending tab whose cluster has a summary, is not done and is not being summarised; otherwise the
// result is null.
CorvanaButton *PendingListPage::archiveButton(const QString &clusterKey) const
{
    for (auto *button : findChildren<CorvanaButton *>())
        if (button->objectName() == QStringLiteral("archive:") + clusterKey && !button->parent()->property("dead").toBool())
            return button;
    return nullptr;
}

bool PendingListPage::revealCluster(const QString &clusterKey)
{
    // A slot that has not been filled has no entry in m_tiles, so such a cluster cannot be
    // scrolled to yet.
    QWidget *tile = m_tiles.value(clusterKey);
    if (!tile || !m_body)
        return false;
    // 10 % from the top, eased over 400 ms.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // With a tile at 900 in the body and a viewport 600 high, the target is 900 - 60 = 840. The
    // clamp keeps it within the bar's range for tiles near either end.
    const int target = std::clamp(tile->mapTo(m_body, QPoint(0, 0)).y() - m_scroll->viewport()->height() / 10,
                                  bar->minimum(), bar->maximum());
    auto *move = new QVariantAnimation(this);
    move->setDuration(400);
    move->setEasingCurve(QEasingCurve::InOutCubic);
    move->setStartValue(bar->value());
    move->setEndValue(target);
    connect(move, &QVariantAnimation::valueChanged, bar, [bar](const QVariant &v) { bar->setValue(v.toInt()); });
    // The animation frees itself when it ends. Its handler is tied to the scroll bar, so it is not
    // called once the bar is gone.
    move->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

// rebuild compares this text with the one stored for the tile. Whatever a tile newly shows has to
// be added here, or an outdated tile would be kept. The day label is in it so that a tile changes
// when its day turns from 今天 to 昨天, though its data is the same.
QString PendingListPage::tileSignature(const PendingCluster &cluster) const
{
    // What a tile shows: when none of it changed, the built tile stays.
    QStringList parts{cluster.key, clusterTitle(cluster), cluster.pendingIds.join(u','),
                      cluster.customerName.value_or(QString()), cluster.phone.value_or(QString()),
                      QString::number(cluster.pendingCount), dayLabelOf(clusterDateOf(cluster, m_state->filter().archived()))};
    const auto summary = m_state->summaryFor(cluster);
    parts << (summary ? json::dump(summary->toJson()) : QString());
    parts << QString::number(m_state->isDone(cluster)) << QString::number(m_state->summarizingKeys().contains(cluster.key))
          << QString::number(m_state->archivingKeys().contains(cluster.key)) << m_state->filter().statusTab;
    const bool selected = m_state->selectedItemId() && cluster.pendingIds.contains(*m_state->selectedItemId());
    parts << QString::number(selected) << QString::number(m_state->isHighlighted(cluster));
    // The cards are part of the tile, so a new AI state, an edited text or an unfolded one on a
    // single item also replaces the whole tile.
    for (const PendingItem &item : m_state->itemsOf(cluster))
        parts << item.id << item.aiStatus << item.aiError.value_or(QString()) << item.status
              << item.rawText.value_or(QString()) << item.thumbnailUrl.value_or(QString())
              << QString::number(m_state->isTextExpanded(item.id)) << QString::number(item.id == m_state->selectedItemId());
    parts << cluster.thumbnailUrls.join(u',');
    // The separator keeps neighbouring values apart: without it "1" and "11" would join to the
    // same text as "11" and "1".
    return parts.join(QChar(0x1f));
}

// Returned without a parent; the layout it is added to adopts it. The stretches of 1 above and 2
// below place the content at about a third of the free height.
QWidget *PendingListPage::emptyState()
{
    const PendingFilter &f = m_state->filter();
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(new EmptyState(glyphIcon(f.archived() ? Glyph::checkCircle : Glyph::photo), emptyStateTitle(f),
                                     f.archived() ? QStringLiteral("确认归档后的截图记录会出现在这里")
                                                  : QStringLiteral("截图后会自动出现在待处理列表"),
                                     {}, {}, box));
    // Offered when the present preset is empty but another one has pending items. Four items from
    // yesterday read "4  昨天还有 4 条待处理 →", and a press switches to that preset.
    if (const auto shortcut = shortcutFor(f, m_state->presetCounts().pending)) {
        QPointer<PendingListPage> self(this);
        // The key is copied because the shortcut lives only inside this block, while the handler
        // runs later.
        const QString key = shortcut->key;
        auto *chip = new CorvanaButton(QString::number(shortcut->count) + QStringLiteral("  ") + shortcut->label
                                           + QStringLiteral("还有 ") + QString::number(shortcut->count)
                                           + QStringLiteral(" 条待处理 →"),
                                       [self, key] {
                                           if (self)
                                               self->m_state->setPreset(key);
                                       },
                                       CorvanaButtonVariant::secondary, CorvanaButtonSize::small, box);
        chip->setObjectName(QStringLiteral("shortcutChip"));
        column->addWidget(chip, 0, Qt::AlignHCenter);
    }
    column->addStretch(2);
    return box;
}

// Builds a complete new body beside the old one, moves reusable tiles across and then swaps the
// two. Focus and scroll position are saved before the swap and put back after it, so a reload in
// the background does not disturb the user.
void PendingListPage::rebuild()
{
    // Tiles leave the window below (gone, or moved to the new body), and Qt
    // hands the focus of a leaving widget to the next one in the window's
    // chain: past the list's end that wraps round to the title bar's close
    // dot, where Space or Return hid the window. The list holds it meanwhile.
    QPointer<QWidget> focused = window()->focusWidget();
    if (!m_body || !focused || !m_body->isAncestorOf(focused))
        focused = nullptr;
    if (focused)
        m_scroll->setFocus(Qt::OtherFocusReason);
    m_bar->sync();
    const auto &clusters = m_state->clusters();
    // The ring appears only when there is nothing to show yet. A reload with items and clusters
    // already present keeps the old list on screen until the new data arrives.
    const bool spinner = (m_state->itemsLoading() && m_state->items().empty())
                         || (m_state->clustersLoading() && clusters.empty());
    QPointer<PendingListPage> self(this);
    // A ring goes before an error, and an error before the list. Drafts alone are enough for a
    // list, even with no clusters.
    const bool list = !spinner && !m_state->loadError() && (!clusters.empty() || !m_state->actionDrafts().empty());
    if (!list) {
        // Without a list the tiles go away with the old body, so none of them may be remembered.
        // m_heights stays, so slots made later can still use the heights measured before.
        m_tiles.clear();
        m_signatures.clear();
        m_lazy.clear();
    }
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 8, 8);
    column->setSpacing(10);
    if (spinner) {
        column->addStretch(1);
        column->addWidget(new BusyRing(28, body), 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else if (m_state->loadError()) {
        column->addWidget(new EmptyState(glyphIcon(Glyph::cloudOff), QStringLiteral("加载失败"), *m_state->loadError(),
                                         QStringLiteral("重试"),
                                         [self] {
                                             if (self)
                                                 self->m_state->reload();
                                         },
                                         body),
                          1);
    } else if (list) {
        if (!m_state->filter().archived() && !m_state->actionDrafts().empty()) {
            column->addWidget(draftsCard());
            column->addSpacing(6);
        }
        const bool archived = m_state->filter().archived();
        // Groups are collected in the order their days first appear and sorted afterwards. The
        // members point into the state's own clusters, which is sound as long as the pointers are
        // used within this call.
        std::vector<DayGroupLabel> groups;
        QHash<QString, std::vector<const PendingCluster *>> members;
        for (const PendingCluster &cluster : clusters) {
            const auto date = clusterDateOf(cluster, archived);
            const QString day = dayLabelOf(date);
            // This test must come before the push below, where operator[] creates the entry and
            // would make the day look known already.
            if (!members.contains(day))
                groups.push_back({day, date ? std::optional<QDate>(date->toLocal().date()) : std::nullopt});
            members[day].push_back(&cluster);
        }
        // The stable sort keeps groups that compare equal in the order they were met.
        std::stable_sort(groups.begin(), groups.end(), compareDayLabels);
        QHash<QString, QPointer<QWidget>> kept;
        QHash<QString, QString> signatures;
        QHash<QString, LazyTile> lazy;
        for (const DayGroupLabel &group : groups) {
            auto *head = new QWidget(body);
            auto *row = new QHBoxLayout(head);
            row->setContentsMargins(0, 4, 0, 0);
            row->setSpacing(8);
            const bool today = group.label == QStringLiteral("今天");
            const AppPalette &palette = AppPalette::of(this);
            auto *bar = new QWidget(head);
            bar->setFixedSize(3, 14);
            bar->setAutoFillBackground(true);
            QPalette barPalette = bar->palette();
            barPalette.setColor(QPalette::Window, today ? palette.accent : palette.textTertiary);
            bar->setPalette(barPalette);
            row->addWidget(bar);
            row->addWidget(label(group.label, [today](const AppPalette &p) {
                return textStyle(14, 700, today ? p.accent : p.textSecondary);
            }, head));
            // value() returns a copy; binding it to a const reference keeps that copy alive to the
            // end of the loop body.
            const auto &inGroup = members.value(group.label);
            row->addWidget(new SmallTag(QString::number(inGroup.size()), withAlpha(palette.textTertiary, 0.16),
                                        palette.textSecondary, {}, head));
            row->addStretch(1);
            head->setObjectName(QStringLiteral("day:") + group.label);
            column->addWidget(head);
            for (const PendingCluster *cluster : inGroup) {
                const QString signature = tileSignature(*cluster);
                // A tile is reused when its signature is the same and the widget still exists; the
                // QPointer in m_tiles reads null for one that was deleted.
                if (m_signatures.value(cluster->key) == signature && m_tiles.value(cluster->key)) {
                    QWidget *tile = m_tiles.value(cluster->key);
                    // Moving the tile to the new body takes it out of the old one, which would
                    // otherwise destroy it further down.
                    tile->setParent(body);
                    kept.insert(cluster->key, tile);
                    signatures.insert(cluster->key, signature);
                    column->addWidget(tile);
                    continue;
                }
                // A slot of the tile's last height (an estimate before it was
                // ever built); the tile comes when the slot scrolls into view.
                auto *slot = new QWidget(body);
                slot->setObjectName(QStringLiteral("slot:") + cluster->key);
                // With the last measured height the list keeps its length, so the scroll position
                // still means the same place after a rebuild. 180 stands in for clusters that were
                // not built before.
                slot->setFixedHeight(m_heights.value(cluster->key, 180));
                lazy.insert(cluster->key, {slot, signature});
                column->addWidget(slot);
            }
            column->addSpacing(4);
        }
        column->addStretch(1);
        // The maps are replaced as a whole, so clusters that have left the list drop out of them.
        m_tiles = kept;
        m_signatures = signatures;
        m_lazy = lazy;
    } else if (m_state->actionDraftsLoading()) {
        // Nothing has been found so far, but the drafts are still on their way; the ring avoids an
        // empty message that would be replaced a moment later.
        column->addStretch(1);
        column->addWidget(new BusyRing(20, body), 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        column->addWidget(emptyState(), 1);
    }
    ThemeProvider::restyleTree(body);
    // Read before the swap, because the scroll bar takes its range from the body it shows.
    const int scroll = m_scroll->verticalScrollBar()->value();
    // takeWidget hands the old body back. Left in place it would be deleted at once by setWidget;
    // this way it is hidden and goes when control returns to the event loop.
    if (QWidget *old = m_scroll->takeWidget()) {
        // Kept tiles moved to the new body already; the rest goes with the old one.
        old->setProperty("dead", true);
        for (QObject *child : old->children())
            child->setProperty("dead", true);
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(body);
    m_body = body;
    // Rows stay where they were while a reload replaces them.
    m_scroll->verticalScrollBar()->setValue(scroll);
    buildVisibleTiles();
    // A control of a kept tile gets its focus back.
    if (focused && body->isAncestorOf(focused) && focused->isVisible() && window()->focusWidget() == m_scroll)
        focused->setFocus(Qt::OtherFocusReason);
}

// Replaces the slots near the viewport with real tiles, so that a long list costs little to open.
// It runs after a rebuild, a scroll, a resize and the first show, and returns at once when no slot
// is left.
void PendingListPage::buildVisibleTiles()
{
    if (m_lazy.isEmpty() || !m_body)
        return;
    // Slots get their positions from the layout, which normally runs later; without this step a
    // new body's slots would not yet have the geometry tested below.
    if (QLayout *layout = m_body->layout())
        layout->activate();
    const int top = m_scroll->verticalScrollBar()->value();
    // The lower bound of 200 makes sure that some tiles are built even while the viewport has no
    // real height.
    const int view = std::max(m_scroll->viewport()->height(), 200);
    // The band reaches half a view beyond the viewport on both sides: scrolled to 1000 with a
    // height of 600, it covers 700 to 1900 while 1000 to 1600 is visible.
    const QRect wanted(0, top - view / 2, m_body->width(), view * 2);
    QHash<QString, PendingCluster> byKey;
    for (const PendingCluster &cluster : m_state->clusters())
        byKey.insert(cluster.key, cluster);
    // Another pass is queued only if this one built something and slots remain. A building pass
    // shortens m_lazy and one that builds nothing queues no more, so the passes come to an end.
    bool built = false;
    for (auto it = m_lazy.begin(); it != m_lazy.end();) {
        QWidget *slot = it->slot;
        const auto cluster = byKey.constFind(it.key());
        // The slot was deleted or its cluster has left the state since the last rebuild, so there
        // is nothing to build.
        if (!slot || cluster == byKey.constEnd()) {
            it = m_lazy.erase(it);
            continue;
        }
        if (!slot->geometry().intersects(wanted)) {
            ++it;
            continue;
        }
        QWidget *tile = clusterTile(*cluster);
        tile->setParent(m_body);
        ThemeProvider::restyleTree(tile);
        // replaceWidget gives back the layout item that held the slot, and the caller has to
        // delete it. The slot widget itself is not part of that and is removed separately.
        delete m_body->layout()->replaceWidget(slot, tile);
        slot->deleteLater();
        // A widget added to a parent that is already visible stays hidden until it is shown.
        tile->show();
        m_tiles.insert(it.key(), tile);
        // The signature is the one rebuild worked out for the slot. Stored now, it lets the next
        // rebuild recognise this tile and keep it.
        m_signatures.insert(it.key(), it->signature);
        m_heights.insert(it.key(), tile->sizeHint().height());
        built = true;
        it = m_lazy.erase(it);
    }
    // A built tile may be shorter than its slot: more may now be in view.
    if (built && !m_lazy.isEmpty())
        QTimer::singleShot(0, this, [this] { buildVisibleTiles(); });
}

// Builds the tile from the state at this moment: a title row, a line with customer and phone, the
// body and the buttons. It has no parent yet; buildVisibleTiles puts it into the scroll body. A
// later change of state does not alter it but leads to a new tile through the signature.
QWidget *PendingListPage::clusterTile(const PendingCluster &cluster)
{
    ++m_tilesMade;
    const AppPalette &palette = AppPalette::of(this);
    const auto summary = m_state->summaryFor(cluster);
    const bool archived = m_state->filter().archived();
    // Even in the archived tab a cluster counts as done only with a summary. Done turns the tile
    // green and takes the buttons away.
    const bool done = summary && (archived || m_state->isDone(cluster));
    const QColor tone = done ? palette.success : palette.accent;
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new GlyphMark(Glyph::company, 18, tone, inner));
    auto *title = label(clusterTitle(cluster), [](const AppPalette &p) { return textStyle(15, 700, p.textPrimary); }, inner);
    title->setObjectName(QStringLiteral("clusterTitle"));
    head->addWidget(title);
    if (const auto text = clusterDateTextOf(cluster, archived); text && !text->isEmpty()) {
        const auto date = tryParseDateTime(*text);
        // Text that cannot be read as a date is shown as it stands instead of being hidden.
        head->addWidget(label(date ? dayLabelOf(date) : *text, caption(), inner));
    }
    head->addStretch(1);
    head->addWidget(new SmallTag(QString::number(cluster.pendingCount) + QStringLiteral("张截图"), withAlpha(tone, 0.16),
                                 tone, {}, inner));
    column->addLayout(head);

    QStringList second;
    const QString company = cluster.company.value_or(QString());
    const QString customer = cluster.customerName.value_or(QString());
    // The customer is left out when it merely repeats the company.
    if (!customer.isEmpty() && (company.isEmpty() || company != customer))
        second.append(customer);
    if (cluster.phone && !cluster.phone->isEmpty())
        second.append(*cluster.phone);
    if (!second.isEmpty()) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(new GlyphMark(Glyph::person, 14, palette.textTertiary, inner));
        line->addWidget(label(second.join(QStringLiteral("  ·  ")), caption(), inner), 1);
        column->addLayout(line);
    }
    column->addWidget(clusterBody(cluster, inner));

    // The buttons follow the summary's progress: a ring while it is being made, one button to
    // request it when there is none, and edit and archive once it exists.
    if (!done && !archived) {
        QPointer<PendingListPage> self(this);
        auto *actions = new QHBoxLayout;
        actions->setSpacing(8);
        actions->addStretch(1);
        const QString key = cluster.key;
        if (m_state->summarizingKeys().contains(key)) {
            actions->addWidget(new BusyRing(14, inner));
            actions->addWidget(label(QStringLiteral("汇总中..."), caption(), inner));
        } else if (!summary) {
            // The handler holds its own copy of the cluster, because the state may replace its
            // list before the button is pressed.
            auto *button = new CorvanaButton(QStringLiteral("AI 汇总"), [self, cluster] {
                if (self) {
                    auto asking = self->m_state->requestSummary(cluster);
                }
            }, CorvanaButtonVariant::primary, CorvanaButtonSize::small, inner);
            button->setIcon(glyphIcon(Glyph::sparkle));
            button->setObjectName(QStringLiteral("summarize:") + key);
            actions->addWidget(button);
        } else {
            // This copy is what the archive dialog opens with: the summary as the tile showed it.
            const ClusterSummary s = *summary;
            auto *edit = new TextButton(QStringLiteral("编辑信息"), [self, cluster, s] {
                if (self) {
                    auto opening = self->m_state->openArchive(cluster, s);
                }
            }, inner);
            edit->setIcon(glyphIcon(Glyph::edit));
            actions->addWidget(edit);
            auto *archive = new CorvanaButton(QStringLiteral("确认归档"), {}, CorvanaButtonVariant::success,
                                              CorvanaButtonSize::small, inner);
            archive->setIcon(glyphIcon(Glyph::check));
            archive->setObjectName(QStringLiteral("archive:") + key);
            // While this cluster is being archived the button gets no handler, so a second press
            // cannot start another archive. Its key is part of the signature, so the tile is made
            // anew when that ends.
            if (!m_state->archivingKeys().contains(key))
                archive->setOnPressed([self, cluster, s] {
                    if (self) {
                        auto opening = self->m_state->openArchive(cluster, s);
                    }
                });
            actions->addWidget(archive);
        }
        column->addLayout(actions);
    }
    const bool selected = m_state->selectedItemId() && cluster.pendingIds.contains(*m_state->selectedItemId());
    auto *tile = new PendingClusterTile(inner, done, selected);
    tile->setObjectName(QStringLiteral("cluster:") + cluster.key);
    tile->setHighlighted(m_state->isHighlighted(cluster));
    QPointer<PendingListPage> self(this);
    // A tap that no control or card inside takes reaches the tile and selects one item on behalf
    // of the whole cluster.
    connect(tile, &PendingClusterTile::tapped, this, [self, cluster] {
        if (self)
            self->m_state->selectNewestPendingOf(cluster);
    });
    return tile;
}

// Puts the AI summary, if there is one, above the screenshots. The screenshots appear as full
// cards when the state has the items, and otherwise as a strip of small images from the cluster's
// own paths.
QWidget *PendingListPage::clusterBody(const PendingCluster &cluster, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const AppPalette &palette = AppPalette::of(this);
    if (const auto summary = m_state->summaryFor(cluster)) {
        auto *block = new QWidget(box);
        block->setObjectName(QStringLiteral("summaryBlock"));
        auto *inner = new QVBoxLayout(block);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(4);
        auto *head = new QHBoxLayout;
        head->addWidget(new GlyphMark(Glyph::sparkle, 14, palette.accent, block));
        head->addWidget(label(QStringLiteral("AI 摘要"), [](const AppPalette &p) { return textStyle(13, 700, p.accent); }, block));
        head->addStretch(1);
        inner->addLayout(head);
        auto *text = label(summaryLine(*summary), [](const AppPalette &p) { return textStyle(13, 400, p.textSecondary); }, block);
        text->setWordWrap(true);
        text->setObjectName(QStringLiteral("summaryText"));
        inner->addWidget(text);
        if (summary->nextAction && !summary->nextAction->isEmpty())
            inner->addWidget(label(QStringLiteral("→ 跟进：") + *summary->nextAction, caption(), block));
        QStringList chips;
        const auto add = [&chips](const std::optional<QString> &v, const QString &prefix = {}) {
            if (v && !v->isEmpty())
                chips.append(prefix + *v);
        };
        add(summary->company);
        add(summary->industry);
        add(summary->city);
        add(summary->customer);
        // Department and position share one chip, so together they use up a single place of the
        // six below.
        QStringList role;
        if (summary->department && !summary->department->isEmpty())
            role << *summary->department;
        if (summary->position && !summary->position->isEmpty())
            role << *summary->position;
        if (!role.isEmpty())
            chips.append(role.join(QStringLiteral(" · ")));
        add(summary->phone);
        add(summary->wechat, QStringLiteral("微信："));
        add(summary->email);
        add(summary->amount);
        if (!summary->needs.isEmpty())
            chips.append(summary->needs.join(QStringLiteral("、")));
        if (!chips.isEmpty()) {
            auto *row = new QHBoxLayout;
            row->setSpacing(6);
            // At most six chips are shown, in the order they were added. With company, industry,
            // city, customer, role and phone all present, the later ones, from WeChat to needs,
            // are left out.
            for (const QString &chip : chips.mid(0, 6)) {
                auto *tag = new SmallTag(chip, withAlpha(palette.accent, 0.10), palette.textSecondary, {}, block);
                tag->setMaximumWidth(180);
                row->addWidget(tag);
            }
            row->addStretch(1);
            inner->addLayout(row);
        }
        column->addWidget(block);
    }
    const auto items = m_state->itemsOf(cluster);
    // Items come first because they carry text, state and buttons; the strip shows images that
    // cannot be pressed.
    if (!items.empty()) {
        for (const PendingItem &item : items)
            column->addWidget(screenshotCard(item, box));
    } else if (!cluster.thumbnailUrls.isEmpty()) {
        auto *strip = new QHBoxLayout;
        strip->setSpacing(6);
        for (const QString &path : cluster.thumbnailUrls)
            strip->addWidget(new PendingThumbnail(path, cluster.thumbnailsAreLocalFiles, QSize(54, 40), {}, box));
        strip->addStretch(1);
        column->addLayout(strip);
    }
    return box;
}

// Lays out one screenshot: thumbnail, then time and content, then buttons. The card has a click
// action of its own and belongs to the given parent; for a selected item the frame around it is
// returned instead.
QWidget *PendingListPage::screenshotCard(const PendingItem &item, QWidget *parent)
{
    const AppPalette &palette = AppPalette::of(this);
    QPointer<PendingListPage> self(this);
    auto *card = new Clickable({}, parent);
    card->setObjectName(QStringLiteral("item:") + item.id);
    // With nothing selected the optional is empty and compares unequal to whatever id the item
    // has.
    const bool selected = m_state->selectedItemId() == item.id;
    // Every card takes its taps, so a confirmed one does not select through the tile.
    card->setAction([self, item] {
        if (self)
            self->m_state->selectItem(item);
    });
    card->setAutoFillBackground(false);
    card->setStyleSheet(QString());
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(selected ? 8 : 6, 6, 6, 6);
    row->setSpacing(10);
    if (item.thumbnailUrl && !item.thumbnailUrl->isEmpty()) {
        const QString path = *item.thumbnailUrl;
        // A local path can be opened as it is. A server path is relative, so the base address is
        // put in front of it, and the large image's path is derived from the thumbnail's by
        // originalPathOf.
        const bool local = item.thumbnailIsLocalFile;
        row->addWidget(new PendingThumbnail(path, local, QSize(64, 54), [self, path, local] {
            if (!self)
                return;
            if (local) {
                showImagePreview(self, path);
                return;
            }
            const QString base = ApiClient::instance().baseUrl();
            showScreenshotPreview(self, base + path, base + originalPathOf(path));
        }, card), 0, Qt::AlignTop);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(label(captureTimeText(item.createdAt), caption(), card));
    // Used for display alone; a text made up of control characters and blank lines ends up empty
    // here and shows as "暂无内容".
    const QString text = cleanRecognisedText(item.rawText);
    // The lambda may capture by reference because it is called only within this function. The
    // retry handler inside it runs later and therefore copies the item.
    const auto errorRow = [&](const QString &message, QColor colour) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(new GlyphMark(Glyph::errorOutline, 14, colour, card));
        line->addWidget(label(message, [colour](const AppPalette &) { return textStyle(13, 500, colour); }, card), 1);
        auto *retry = new CorvanaButton(QStringLiteral("重试"), [self, item] {
            if (self) {
                auto retrying = self->m_state->retryScreenshotAi(item);
            }
        }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, card);
        retry->setObjectName(QStringLiteral("retry:") + item.id);
        line->addWidget(retry);
        column->addLayout(line);
    };
    // The AI state goes before the text: work in progress or missing credit hides a text that is
    // already there. A failed item without an error message is not caught here, so it falls
    // through to its text or to the note that there is none.
    if (item.aiStatus == QStringLiteral("processing")) {
        auto *line = new QHBoxLayout;
        line->addWidget(new BusyRing(12, card));
        line->addWidget(label(QStringLiteral("AI 识别中..."), caption(), card), 1);
        column->addLayout(line);
    } else if (item.aiStatus == QStringLiteral("credit_insufficient")) {
        errorRow(item.aiError.value_or(QStringLiteral("积分不足")), palette.warning);
    } else if (item.aiStatus == QStringLiteral("failed") && item.aiError) {
        errorRow(*item.aiError, palette.danger);
    } else if (!text.isEmpty()) {
        // The test does not depend on whether the text is unfolded, so the toggle stays in place
        // to fold it again.
        const bool collapsible = isCollapsibleText(text);
        const bool expanded = m_state->isTextExpanded(item.id);
        auto *body = label(text, [](const AppPalette &p) { return textStyle(13, 400, p.textPrimary); }, card);
        body->setWordWrap(true);
        body->setObjectName(QStringLiteral("text:") + item.id);
        if (collapsible && !expanded)
            body->setMaxLines(6);
        column->addWidget(body);
        if (collapsible) {
            // Pressing the toggle changes only the state. The unfolded flag is part of the tile's
            // signature, so the next rebuild makes the tile in its new form.
            const QString id = item.id;
            auto *toggle = new TextButton(expanded ? QStringLiteral("收起") : QStringLiteral("展开全文"), [self, id] {
                if (self)
                    self->m_state->toggleTextExpanded(id);
            }, card);
            toggle->setIcon(glyphIcon(expanded ? Glyph::arrowUp : Glyph::arrowDown));
            toggle->setObjectName(QStringLiteral("toggle:") + id);
            column->addWidget(toggle, 0, Qt::AlignLeft);
        }
    } else {
        column->addWidget(label(QStringLiteral("暂无内容"), [](const AppPalette &p) {
            auto style = textStyle(13, 400, p.textTertiary);
            style.font.setItalic(true);
            return style;
        }, card));
    }
    row->addLayout(column, 1);
    auto *actions = new QVBoxLayout;
    actions->setSpacing(2);
    // Only an item with status "pending" can be edited; with another status it gets a check mark
    // in that place. Deleting is offered in both cases.
    if (item.status == QStringLiteral("pending")) {
        // There must be text to edit, and it must not be about to be replaced by running AI work.
        // A failed item that has text can be edited.
        if (!item.rawText.value_or(QString()).trimmed().isEmpty() && item.aiStatus != QStringLiteral("processing")
            && item.aiStatus != QStringLiteral("credit_insufficient")) {
            auto *edit = new TextButton(QStringLiteral("编辑"), [self, item] {
                if (self) {
                    auto editing = self->m_state->editRecognisedText(item);
                }
            }, card);
            edit->setObjectName(QStringLiteral("edit:") + item.id);
            actions->addWidget(edit);
        }
    } else {
        auto *mark = new GlyphMark(Glyph::checkCircle, 16, palette.success, card);
        mark->setObjectName(QStringLiteral("confirmed:") + item.id);
        actions->addWidget(mark, 0, Qt::AlignHCenter);
    }
    auto *remove = new TextButton(QStringLiteral("删除"), [self, item] {
        if (self) {
            auto removing = self->m_state->deleteScreenshot(item);
        }
    }, card);
    remove->setObjectName(QStringLiteral("delete:") + item.id);
    actions->addWidget(remove);
    actions->addStretch(1);
    row->addLayout(actions);
    // The frame wraps the finished card and is returned in its place. Its own name starts with
    // "selected:", while the card inside keeps "item:", so both can be found.
    if (selected) {
        auto *frame = new CorvanaCard(card, CorvanaCardVariant::defaultCard, {}, true, parent);
        frame->setObjectName(QStringLiteral("selected:") + item.id);
        // The card already brings its margins; more space in the frame would make a selected card
        // jump in size.
        frame->setInnerSpace(QMargins(0, 0, 0, 0));
        return frame;
    }
    return card;
}

// Lists the action drafts in the order the state gives them, each with a skip and a confirm
// button. The card is returned without a parent, and rebuild places it above the day groups.
QWidget *PendingListPage::draftsCard()
{
    const AppPalette &palette = AppPalette::of(this);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto &drafts = m_state->actionDrafts();
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new GlyphMark(Glyph::calendar, 18, palette.accent, inner));
    auto *titles = new QVBoxLayout;
    titles->addWidget(label(QStringLiteral("行动草稿"), [](const AppPalette &p) { return textStyle(15, 700, p.textPrimary); }, inner));
    titles->addWidget(label(QStringLiteral("截图归档时 AI 识别出的待办行动，确认后进入行动清单"), caption(), inner));
    head->addLayout(titles, 1);
    head->addWidget(new SmallTag(QString::number(drafts.size()) + QStringLiteral("条"), withAlpha(palette.accent, 0.16),
                                 palette.accent, {}, inner));
    column->addLayout(head);
    QPointer<PendingListPage> self(this);
    for (const SalesAction &draft : drafts) {
        auto *tile = new QWidget(inner);
        tile->setObjectName(QStringLiteral("draft:") + draft.id);
        auto *rows = new QVBoxLayout(tile);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(4);
        auto *first = new QHBoxLayout;
        first->setSpacing(6);
        first->addWidget(new GlyphMark(Glyph::taskAlt, 14, palette.textSecondary, tile));
        auto *title = label(draft.title, [](const AppPalette &p) { return textStyle(14, 600, p.textPrimary); }, tile);
        title->setMaxLines(1);
        first->addWidget(title, 1);
        // A draft without a confidence gets no tag, instead of one that reads 0%.
        if (draft.aiConfidence) {
            // The colour is decided on the exact value and the text on the rounded one: 0.65 reads
            // "AI 65%" in the warning colour, and 0.696 reads "AI 70%" but is still a warning.
            const bool sure = *draft.aiConfidence >= 0.7;
            const QColor tone = sure ? palette.accent : palette.warning;
            auto *chip = new SmallTag(QStringLiteral("AI ") + QString::number(qRound(*draft.aiConfidence * 100)) + u'%',
                                      withAlpha(tone, 0.16), tone, {}, tile);
            chip->setObjectName(QStringLiteral("confidence:") + draft.id);
            chip->setProperty("tone", tone);
            first->addWidget(chip);
        }
        rows->addLayout(first);
        auto *second = new QHBoxLayout;
        second->setSpacing(6);
        second->addWidget(new GlyphMark(Glyph::company, 12, palette.textTertiary, tile));
        // None and an empty name are treated alike and both read "未知客户".
        const QString client = draft.clientNameSnapshot.value_or(QString());
        second->addWidget(label(client.isEmpty() ? QStringLiteral("未知客户") : client, caption(), tile));
        second->addSpacing(8);
        second->addWidget(new GlyphMark(Glyph::clock, 12, palette.textTertiary, tile));
        second->addWidget(label(draft.dueAt ? formatDueLabel(*draft.dueAt) : QStringLiteral("未定时间"), caption(), tile));
        second->addStretch(1);
        // The buttons keep only the id. The draft is a reference into the state's list, which may
        // be replaced before a press.
        const QString id = draft.id;
        auto *skip = new TextButton(QStringLiteral("跳过"), [self, id] {
            if (self) {
                auto skipping = self->m_state->skipDraft(id);
            }
        }, tile);
        skip->setObjectName(QStringLiteral("skip:") + id);
        second->addWidget(skip);
        auto *confirm = new CorvanaButton(QStringLiteral("确认行动"), [self, id] {
            if (self) {
                auto confirming = self->m_state->confirmDraft(id);
            }
        }, CorvanaButtonVariant::primary, CorvanaButtonSize::small, tile);
        confirm->setObjectName(QStringLiteral("confirm:") + id);
        second->addWidget(confirm);
        rows->addLayout(second);
        column->addWidget(tile);
    }
    auto *card = new CorvanaCard(inner, CorvanaCardVariant::defaultCard, {}, false);
    card->setInnerSpace(QMargins(14, 12, 14, 12));
    card->setObjectName(QStringLiteral("actionDrafts"));
    return card;
}

} // namespace corvana

#include "moc_pending_list_page.cpp"
