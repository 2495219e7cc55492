/*
 * Shows the open sync conflicts and lets the user settle each by keeping this device's version or
 * taking the cloud's. reload reads the rows through SyncConflictStore, setConflicts stores them,
 * and rebuild redraws everything below the heading from m_error, m_conflicts and m_busy. A button
 * starts keepMine or takeCloud, which marks the entity busy, awaits the outcome, shows a toast and
 * reloads; takeCloud asks for confirmation first. These coroutines can outlive the panel, so each
 * holds a QPointer and tests it after an await before it touches a member.
 */
#include "app/data/sync/sync_conflicts_panel.h"

#include "app/ui_kit/busy_ring.h"

#include "app/core/logger.h"
#include "app/data/sync/sync_conflict_store.h"
#include "app/data/sync/sync_engine.h"
#include "app/data/sync/sync_runner.h"
#include "app/data/sync/sync_status_card.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kConflictTag = QStringLiteral("SyncConflict");
const QString kResolveTitle = QStringLiteral("冲突解决");

// The colour is looked up on each paint, not stored, so a repaint after a palette change shows the
// new one.
class WarningGlyph : public QWidget
{
public:
    explicit WarningGlyph(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintGlyph(p, Glyph::warning, QRectF(rect()), AppPalette::of(this).warning);
    }
};

// Called inside catch blocks, where the exception is still current. The text is kept and dealt
// with after the block, since C++ forbids co_await in a handler.
QString errorOf(std::exception_ptr error)
{
    return syncErrorText(std::move(error));
}

} // namespace

// A type missing from the table is shown under its raw name, so a new type still gets a label.
QString conflictEntityLabel(const QString &type)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("client"), QStringLiteral("客户")},        {QStringLiteral("contact"), QStringLiteral("联系人")},
        {QStringLiteral("project"), QStringLiteral("商机")},       {QStringLiteral("followup"), QStringLiteral("跟进记录")},
        {QStringLiteral("contract"), QStringLiteral("合同")},      {QStringLiteral("pending_item"), QStringLiteral("待确认")},
        {QStringLiteral("import_batch"), QStringLiteral("导入记录")}, {QStringLiteral("sales_action"), QStringLiteral("销售行动")},
    };
    return labels.value(type, type);
}

// Tries the type's own fields in order, then the general ones, and takes the first that is not
// blank. A contract with a title of spaces and the contract_no "A-7" is shown as "A-7". A type
// without its own list, such as client, starts at "name"; the entity id is the last resort.
QString conflictDisplayName(const QString &type, const Json &change, const QString &entityId)
{
    static const QHash<QString, QStringList> keys{
        {QStringLiteral("followup"),
         {QStringLiteral("summary"), QStringLiteral("notes"), QStringLiteral("next_action"), QStringLiteral("needs")}},
        {QStringLiteral("contract"), {QStringLiteral("title"), QStringLiteral("contract_no"), QStringLiteral("company_name")}},
        {QStringLiteral("pending_item"),
         {QStringLiteral("customer_name"), QStringLiteral("company"), QStringLiteral("needs"), QStringLiteral("notes")}},
        {QStringLiteral("import_batch"), {QStringLiteral("file_name")}},
        {QStringLiteral("sales_action"), {QStringLiteral("title")}},
    };
    QStringList order = keys.value(type);
    order << QStringLiteral("name") << QStringLiteral("company_name") << QStringLiteral("content");
    for (const auto &key : order) {
        // The temporary from toUtf8 lives until the end of this statement, so the pointer is valid
        // for the whole call.
        const auto value = json::stringAt(change, key.toUtf8().constData());
        if (value && !value->trimmed().isEmpty())
            return value->trimmed();
    }
    return entityId;
}

// A payload that does not parse or is no object counts as empty, so the title falls back to the
// label and the entity id and the entry can still be settled.
QString conflictTitle(const LocalSyncConflictData &conflict)
{
    const auto parsed = json::parse(conflict.get(LocalSyncConflictTable::dataJson));
    const Json change = parsed && parsed->is_object() ? *parsed : Json::object();
    const QString type = conflict.get(LocalSyncConflictTable::entityType);
    return conflictEntityLabel(type) + QStringLiteral(" · ")
        + conflictDisplayName(type, change, conflict.get(LocalSyncConflictTable::entityId));
}

QString formatConflictTime(const DateTime &time)
{
    // Converted first, so that the date and time fields below are those of the device's time zone.
    const DateTime t = time.toLocal();
    return QString::number(t.year()) + QStringLiteral("-") + twoDigits(t.month()) + QStringLiteral("-")
        + twoDigits(t.day()) + QStringLiteral(" ") + twoDigits(t.hour()) + QStringLiteral(":") + twoDigits(t.minute());
}

SyncConflictsPanel::SyncConflictsPanel(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("同步冲突"));
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new WarningGlyph(inner));
    auto *title = new StyledLabel(QStringLiteral("同步冲突"), [](const AppPalette &p) { return AppTextStyles::body(p); }, inner);
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);
    // A layout of its own for the changing part: rebuild can empty it without touching the
    // heading. It must be in the column before the first rebuild, which takes its parent widget as
    // the host for new widgets.
    m_content = new QVBoxLayout;
    m_content->setSpacing(10);
    column->addLayout(m_content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CorvanaCard(inner, CorvanaCardVariant::defaultCard, {}, false, this));
    // No rows have been read yet, so this first call draws the busy ring.
    rebuild();
    // A run can park changes or settle them while the panel is open.
    connect(&SyncRunNotifier::instance(), &SyncRunNotifier::runEnded, this, [this] {
        // A hidden panel skips the read, because showEvent reloads when it is shown again.
        if (!isVisible())
            return;
        // A QCoro task starts running at the call and goes on after its handle is dropped. Nobody
        // awaits it here, so reload has to deal with its own failures.
        auto task = reload();
        (void)task;
    });
}

// Busy marks go by this key and not by position, since a reload may reorder or replace the list
// while an action is running.
QString SyncConflictsPanel::keyOf(const LocalSyncConflictData &c)
{
    return c.get(LocalSyncConflictTable::entityType) + QStringLiteral("/") + c.get(LocalSyncConflictTable::entityId);
}

bool SyncConflictsPanel::isBusy(const LocalSyncConflictData &conflict) const
{
    return m_busy.contains(keyOf(conflict));
}

void SyncConflictsPanel::setBusy(const QString &key, bool busy)
{
    if (busy)
        m_busy.insert(key);
    else
        m_busy.remove(key);
    rebuild();
}

// The error must be cleared here, because rebuild looks at it first and would go on hiding the
// fresh list.
void SyncConflictsPanel::setConflicts(std::vector<LocalSyncConflictData> conflicts)
{
    m_conflicts = std::move(conflicts);
    m_error.reset();
    rebuild();
}

// The rows from the last read stay visible until the new ones arrive; reload does not clear them.
void SyncConflictsPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    auto task = reload();
    (void)task;
}

// Draws exactly one state, tested in this order: error, still loading, empty, list. Everything is
// made anew, so a change to the state shows up after the next call.
void SyncConflictsPanel::rebuild()
{
    while (auto *item = m_content->takeAt(0)) {
        // deleteLater is needed because a button press can lead here through setBusy while that
        // button is still handling the press; deleting it at once would pull it away under its own
        // handler. The layout item is owned by this loop after takeAt and goes directly.
        if (auto *w = item->widget())
            w->deleteLater();
        delete item;
    }
    auto *host = m_content->parentWidget() ? m_content->parentWidget() : this;
    if (m_error) {
        m_content->addWidget(new ErrorState(*m_error, {}, [this] {
            auto task = reload();
            (void)task;
        }, host));
        return;
    }
    if (!m_conflicts) {
        m_content->addWidget(new BusyRing(16, host), 0, Qt::AlignLeft);
        return;
    }
    if (m_conflicts->empty()) {
        auto *none = new StyledLabel(
            QStringLiteral("无待处理冲突。多设备同时编辑同一条数据时，冲突会在此列出供你选择保留哪一版。"), [](const AppPalette &p) { return AppTextStyles::caption(p); },
            host);
        none->setWordWrap(true);
        m_content->addWidget(none);
        return;
    }
    // Each refusal adds 1 and the rest are version conflicts: of 5 rows with 2 refused, 3 are
    // version conflicts and the heading names both numbers. Both cannot be 0, as an empty list
    // returned above.
    qint64 refusals = 0;
    for (const auto &conflict : *m_conflicts)
        refusals += SyncConflictStore::isRefusal(conflict.get(LocalSyncConflictTable::reason));
    const qint64 versions = qint64(m_conflicts->size()) - refusals;
    // A refused change is no version conflict: the heading says which is which.
    QString introText;
    if (refusals == 0)
        introText = QStringLiteral("以下 ") + QString::number(versions) + QStringLiteral(" 条变更与云端版本冲突（云端保留了另一设备的更新）：");
    else if (versions == 0)
        introText = QStringLiteral("以下 ") + QString::number(refusals) + QStringLiteral(" 条变更被云端拒绝：");
    else
        introText = QStringLiteral("以下 ") + QString::number(versions) + QStringLiteral(" 条变更与云端版本冲突（云端保留了另一设备的更新），")
            + QString::number(refusals) + QStringLiteral(" 条被云端拒绝：");
    auto *intro = new StyledLabel(introText, [](const AppPalette &p) { return AppTextStyles::caption(p); }, host);
    intro->setWordWrap(true);
    m_content->addWidget(intro);
    for (const auto &conflict : *m_conflicts) {
        // Each entry is one widget holding its nested layouts, so the clean-up loop at the top,
        // which deletes widgets, takes the whole entry with it.
        auto *entry = new QWidget(host);
        entry->setAccessibleName(conflictTitle(conflict));
        auto *rows = new QVBoxLayout(entry);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(4);
        auto *top = new QHBoxLayout;
        auto *name = new StyledLabel(conflictTitle(conflict), [](const AppPalette &p) { return AppTextStyles::body(p); }, entry);
        // A long title is cut after two lines; the tooltip carries all of it.
        name->setMaxLines(2);
        name->setToolTip(conflictTitle(conflict));
        top->addWidget(name, 1);
        if (SyncConflictStore::isRefusal(conflict.get(LocalSyncConflictTable::reason))) {
            auto *tag = new StyledLabel(QStringLiteral("云端拒绝"), [](const AppPalette &p) { return textStyle(12, 500, p.warning); }, entry);
            top->addWidget(tag, 0, Qt::AlignTop);
        }
        auto *time = new StyledLabel(formatConflictTime(conflict.get(LocalSyncConflictTable::lastSeenAt)), [](const AppPalette &p) { return AppTextStyles::caption(p); },
                                     entry);
        top->addWidget(time, 0, Qt::AlignTop);
        rows->addLayout(top);
        auto *reason = new StyledLabel(conflict.get(LocalSyncConflictTable::reason), [](const AppPalette &p) { return AppTextStyles::caption(p); }, entry);
        reason->setWordWrap(true);
        rows->addWidget(reason);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        const bool busy = isBusy(conflict);
        auto *mine = new CorvanaButton(busy ? QStringLiteral("处理中…") : QStringLiteral("以我的为准"), {},
                                       CorvanaButtonVariant::primary, CorvanaButtonSize::small, entry);
        auto *cloud = new CorvanaButton(QStringLiteral("采纳云端"), {}, CorvanaButtonVariant::secondary,
                                        CorvanaButtonSize::small, entry);
        // The accessible name stays the same while the visible text changes to the busy wording.
        mine->setAccessibleName(QStringLiteral("以我的为准"));
        cloud->setAccessibleName(QStringLiteral("采纳云端"));
        // A busy entry gets buttons without handlers, so a second press starts nothing. The
        // handlers copy the conflict, because m_conflicts may be replaced before they run.
        if (!busy) {
            mine->setOnPressed([this, conflict] {
                auto task = keepMine(conflict);
                (void)task;
            });
            cloud->setOnPressed([this, conflict] {
                auto task = takeCloud(conflict);
                (void)task;
            });
        }
        buttons->addWidget(mine);
        buttons->addWidget(cloud);
        buttons->addStretch(1);
        rows->addLayout(buttons);
        m_content->addWidget(entry);
    }
}

QCoro::Task<> SyncConflictsPanel::reload()
{
    QPointer self(this);
    // Numbers the reads so that the latest wins. If read 1 ends after read 2 has started, it finds
    // 2 in the member and drops its result instead of overwriting newer rows.
    const quint64 generation = ++m_loadGeneration;
    std::optional<std::vector<LocalSyncConflictData>> rows;
    std::optional<QString> failure;
    try {
        auto engine = co_await SyncEngine::create();
        SyncConflictStore store(engine->database());
        rows = co_await store.list();
    } catch (...) {
        failure = errorOf(std::current_exception());
    }
    // self is tested first, as the member must not be read once the panel is gone. In that case
    // the code goes on, so that a failure is still logged.
    if (self && generation != m_loadGeneration)
        co_return; // a newer read started
    if (failure) {
        Logger::error(QStringLiteral("冲突列表读取失败"), kConflictTag, *failure);
        if (self) {
            // The old rows stay in m_conflicts, but the error state covers them until a read
            // succeeds.
            m_error = QStringLiteral("无法读取同步冲突，请重新加载（详情见应用日志）");
            rebuild();
        }
        co_return;
    }
    if (!self)
        co_return;
    setConflicts(std::move(*rows));
}

// The conflict is a copy held by the coroutine, so it survives the rebuild that setBusy triggers
// and any reload during the push.
QCoro::Task<> SyncConflictsPanel::keepMine(LocalSyncConflictData conflict)
{
    const QString key = keyOf(conflict);
    // Covers a call that comes in while an action on the same entity is running; other entities
    // can be settled side by side.
    if (m_busy.contains(key))
        co_return;
    QPointer self(this);
    setBusy(key, true);
    std::optional<ConflictOutcome> outcome;
    std::optional<QString> failure;
    try {
        outcome = co_await forcePushConflict(conflict);
    } catch (...) {
        failure = errorOf(std::current_exception());
    }
    // Logging and the signal do not need the panel and happen even if it was closed meanwhile. The
    // signal goes out whenever no exception came, also when the cloud refused again.
    if (failure)
        Logger::error(QStringLiteral("冲突解决失败"), kConflictTag, *failure);
    else
        Q_EMIT SyncRunNotifier::instance().conflictSettled();
    if (self) {
        if (failure) {
            showErrorToast(this, QStringLiteral("操作失败，请重试"), ErrorToastOptions{{}, kResolveTitle});
        } else if (*outcome == ConflictOutcome::accepted) {
            // Reading the outcome is fine here: without a failure the await has set it.
            showSuccessToast(this, QStringLiteral("已以本设备版本覆盖云端"), TitleOption{kResolveTitle});
        } else if (*outcome == ConflictOutcome::alreadySettled) {
            showSuccessToast(this, QStringLiteral("该冲突已处理（本设备没有待推送的修改）"), TitleOption{kResolveTitle});
        } else {
            showErrorToast(this, QStringLiteral("云端仍拒绝该变更，请查看该条目显示的原因（如所属客户已被删除）"),
                           ErrorToastOptions{{}, kResolveTitle});
        }
        // Freed before the reload, so the entry has working buttons again even if the read fails.
        // The reload is explicit because the panel listens to runEnded and not to conflictSettled.
        setBusy(key, false);
        co_await reload();
    }
}

// Nothing is marked busy or changed until the user confirms, so a cancel needs no clean-up.
QCoro::Task<> SyncConflictsPanel::takeCloud(LocalSyncConflictData conflict)
{
    const QString key = keyOf(conflict);
    if (m_busy.contains(key))
        co_return;
    QPointer self(this);
    // The cloud never took a record still queued as a create: its version is
    // no record at all, and the user hears so before it goes.
    bool neverSynced = false;
    try {
        neverSynced = co_await isNeverSyncedCreate(conflict);
    } catch (...) {
        Logger::warning(QStringLiteral("冲突记录的同步状态读取失败: ") + errorOf(std::current_exception()), kConflictTag);
    }
    // The dialog below takes the panel as its parent, so without a panel there is nothing to ask
    // and the conflict stays open.
    if (!self)
        co_return;
    bool confirmed = false;
    if (neverSynced) {
        // For a client the warning also names the records below it, which go with it.
        const bool isClient = conflict.get(LocalSyncConflictTable::entityType) == QLatin1String("client");
        const QString message = QStringLiteral("这条记录从未同步到云端，云端没有它的版本。采纳云端会删除本设备上的这条记录")
            + (isClient ? QStringLiteral("（连同其下的联系人、商机、跟进等）") : QString()) + QStringLiteral("，无法找回。");
        confirmed = co_await showDiscardChangesDialog(this, QStringLiteral("取消"), QStringLiteral("删除并采纳云端"), message,
                                                      true, QStringLiteral("删除「") + conflictTitle(conflict) + QStringLiteral("」？"));
    } else {
        confirmed = co_await showDiscardChangesDialog(
            this, QStringLiteral("取消"), QStringLiteral("丢弃并采纳云端"),
            QStringLiteral("将采用云端版本。本设备对这条数据尚未同步的编辑会被丢弃，无法找回。"), true,
            QStringLiteral("丢弃对「") + conflictTitle(conflict) + QStringLiteral("」的本设备修改？"));
    }
    // Checked again, since the panel may have been closed while the dialog was open; then nothing
    // is discarded, whatever the answer was.
    if (!confirmed || !self)
        co_return;
    setBusy(key, true);
    std::optional<ConflictOutcome> outcome;
    std::optional<QString> failure;
    try {
        // From here on the work is finished even if the panel goes away; the toast, the busy mark
        // and the reload are then left out.
        outcome = co_await takeCloudConflict(conflict);
    } catch (...) {
        failure = errorOf(std::current_exception());
    }
    if (failure)
        Logger::error(QStringLiteral("冲突解决失败"), kConflictTag, *failure);
    else
        Q_EMIT SyncRunNotifier::instance().conflictSettled();
    if (self) {
        if (failure)
            showErrorToast(this, QStringLiteral("操作失败，请重试"), ErrorToastOptions{{}, kResolveTitle});
        else if (*outcome == ConflictOutcome::alreadySettled)
            showSuccessToast(this, QStringLiteral("该冲突已处理（本设备没有待推送的修改）"), TitleOption{kResolveTitle});
        else
            showSuccessToast(this, QStringLiteral("已采纳云端版本（本设备编辑已丢弃）"), TitleOption{kResolveTitle});
        setBusy(key, false);
        co_await reload();
    }
}

} // namespace corvana

#include "moc_sync_conflicts_panel.cpp"
