/*
 * Shows how far this device is in step with the cloud and lets the user start a sync.
 * readSyncStatus takes a snapshot from the engine and the runner, plain functions turn it into
 * texts and a mark, and the card's render applies them. Snapshots are read when the card is shown,
 * when a run ends or a conflict is settled while it is visible, and after a manual sync. Between
 * reads a timer renders the kept snapshot against the current time. Coroutines check that the card
 * still exists after suspending, since it may be closed meanwhile.
 */
#include "app/data/sync/sync_status_card.h"

#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/data/sync/sync_engine.h"
#include "app/data/sync/sync_runner.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The card's leading mark, in the colour of its state.
class SyncMarkBox : public QWidget
{
public:
    SyncMarkBox(int size, QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(size, size);
    }

    void setMark(SyncMark mark)
    {
        // The card renders on each tick, mostly with the same mark, so an unchanged one costs no
        // repaint.
        if (mark == m_mark)
            return;
        m_mark = mark;
        update();
    }
    [[nodiscard]] SyncMark mark() const { return m_mark; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Looked up at each paint rather than stored, so the mark follows the palette in force.
        const auto &palette = AppPalette::of(this);
        switch (m_mark) {
        case SyncMark::synced:
            paintGlyph(p, Glyph::checkCircle, QRectF(rect()), palette.success);
            break;
        case SyncMark::waiting:
            paintGlyph(p, Glyph::clock, QRectF(rect()), palette.textSecondary);
            break;
        case SyncMark::attention:
            paintGlyph(p, Glyph::warning, QRectF(rect()), palette.warning);
            break;
        }
    }

private:
    // The same mark syncStatusMark gives for a missing status, so the card looks right before its
    // first read.
    SyncMark m_mark = SyncMark::waiting;
};

} // namespace

QCoro::Task<SyncStatus> readSyncStatus()
{
    auto engine = co_await SyncEngine::create();
    SyncStatus status;
    status.lastSyncAt = co_await engine->readLastSyncAt();
    status.pendingCount = co_await engine->pendingCount();
    auto unconfirmed = engine->readUnconfirmedCount();
    status.unconfirmedCount = co_await unconfirmed;
    status.conflictCount = co_await engine->conflictCount();
    // Read after the last co_await, so failure, text and retry time come from one moment; a run
    // ending between them could otherwise mix two states.
    status.failedAt = lastSyncFailureAt();
    if (status.failedAt) {
        status.failure = lastSyncFailureMessage();
        status.retryAt = nextSyncRetryAt();
    }
    co_return status;
}

QString formatLastSyncTime(const DateTime &time, const DateTime &now)
{
    // Whole seconds, rounded down: 59 gives "刚刚", 150 gives 2 minutes, 7300 gives 2 hours, and
    // from 86400 on the local date and time are shown. A time ahead of now gives a negative value
    // and also reads "刚刚".
    const qint64 elapsed = (now.microsecondsSinceEpoch() - time.microsecondsSinceEpoch()) / 1'000'000;
    if (elapsed < 60)
        return QStringLiteral("刚刚");
    if (elapsed < 3600)
        return QString::number(elapsed / 60) + QStringLiteral(" 分钟前");
    if (elapsed < 86400)
        return QString::number(elapsed / 3600) + QStringLiteral(" 小时前");
    const DateTime local = time.toLocal();
    return QString::number(local.month()) + QStringLiteral("/") + QString::number(local.day()) + QStringLiteral(" ")
        + twoDigits(local.hour()) + QStringLiteral(":") + twoDigits(local.minute());
}

QString syncStatusLine(const std::optional<SyncStatus> &status, const DateTime &now)
{
    const auto last = status ? status->lastSyncAt : std::nullopt;
    const qint64 pending = status ? status->pendingCount : 0;
    const QString head = last ? formatLastSyncTime(*last, now) : QStringLiteral("尚未同步");
    // Queued changes take precedence over the in-step text. Three queued and a sync 120 s ago read
    // "2 分钟前 · 待同步 3 条", whether or not the last run failed.
    if (pending > 0)
        return head + QStringLiteral(" · 待同步 ") + QString::number(pending) + QStringLiteral(" 条");
    // After a failed run the data is not known to be in step.
    const bool failed = status && status->failedAt;
    return last && !failed ? head + QStringLiteral(" · 数据已同步") : head;
}

QString syncUnconfirmedLine(const std::optional<SyncStatus> &status)
{
    if (!status || status->unconfirmedCount <= 0)
        return {};
    return QStringLiteral("云端未确认收到 ") + QString::number(status->unconfirmedCount)
        + QStringLiteral(" 条变更，将自动重试；多次未确认会列入下方同步冲突");
}

QString syncFailureLine(const std::optional<SyncStatus> &status, const DateTime &now)
{
    if (!status || !status->failedAt)
        return {};
    QString line = QStringLiteral("上次同步失败：")
        + (status->failure.isEmpty() ? QStringLiteral("操作失败，请稍后重试") : status->failure);
    if (status->retryAt) {
        // Rounded up to whole seconds, so 0.2 s left shows 1 and not 0. Minutes round up too: 90 s
        // gives (90 + 59) / 60 = 2. A time already passed gives zero or less and reads as about to
        // retry.
        const qint64 left = (status->retryAt->microsecondsSinceEpoch() - now.microsecondsSinceEpoch() + 999'999) / 1'000'000;
        if (left <= 0)
            line += QStringLiteral(" · 即将自动重试");
        else if (left < 60)
            line += QStringLiteral(" · ") + QString::number(left) + QStringLiteral(" 秒后自动重试");
        else
            line += QStringLiteral(" · ") + QString::number((left + 59) / 60) + QStringLiteral(" 分钟后自动重试");
    }
    return line;
}

SyncMark syncStatusMark(const std::optional<SyncStatus> &status)
{
    if (!status)
        return SyncMark::waiting;
    // Tested before the synced case, so a failure, an unconfirmed change or a conflict shows even
    // when the outbox is empty. Synced then needs both a past sync and nothing queued.
    if (status->failedAt || status->unconfirmedCount > 0 || status->conflictCount > 0)
        return SyncMark::attention;
    return status->lastSyncAt && status->pendingCount == 0 ? SyncMark::synced : SyncMark::waiting;
}

SyncStatusCard::SyncStatusCard(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("同步状态"));
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_glyph = new SyncMarkBox(18, inner);
    header->addWidget(m_glyph);
    auto *title = new StyledLabel(QStringLiteral("同步状态"), [](const AppPalette &p) { return AppTextStyles::body(p); }, inner);
    header->addWidget(title);
    header->addStretch(1);
    m_button = new CorvanaButton(QStringLiteral("立即同步"), [this] {
        auto task = manualSync();
        (void)task;
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, inner);
    m_button->setAccessibleName(QStringLiteral("立即同步"));
    header->addWidget(m_button);
    m_spinner = new BusyRing(16, inner);
    m_spinner->hide();
    header->addWidget(m_spinner);
    column->addLayout(header);
    m_line = new StyledLabel(syncStatusLine(std::nullopt), [](const AppPalette &p) { return AppTextStyles::caption(p); }, inner);
    column->addWidget(m_line);
    m_unconfirmed = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(12, 400, p.warning); }, inner);
    m_unconfirmed->setWordWrap(true);
    m_unconfirmed->hide();
    column->addWidget(m_unconfirmed);
    m_failure = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(12, 400, p.warning); }, inner);
    m_failure->setAccessibleName(QStringLiteral("同步失败"));
    m_failure->setWordWrap(true);
    m_failure->hide();
    column->addWidget(m_failure);
    // "刚刚" and the retry's countdown move on while the card is shown.
    m_tick = new QTimer(this);
    // Runs from showEvent to hideEvent and calls render alone, so a tick reads no database.
    m_tick->setInterval(std::chrono::seconds(15));
    connect(m_tick, &QTimer::timeout, this, &SyncStatusCard::render);
    // A hidden card skips the read, because showEvent loads the status afresh when it appears
    // again.
    auto reread = [this] {
        if (!isVisible())
            return;
        auto task = loadStatus();
        (void)task;
    };
    connect(&SyncRunNotifier::instance(), &SyncRunNotifier::runEnded, this, reread);
    connect(&SyncRunNotifier::instance(), &SyncRunNotifier::conflictSettled, this, reread);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CorvanaCard(inner, CorvanaCardVariant::defaultCard, {}, false, this));
}

QString SyncStatusCard::statusText() const
{
    return m_line->plainText();
}

QString SyncStatusCard::unconfirmedText() const
{
    // isHidden asks about the label's own flag, which render sets. isVisible would also be false
    // while the card or a parent is not shown.
    return m_unconfirmed->isHidden() ? QString() : m_unconfirmed->plainText();
}

QString SyncStatusCard::failureText() const
{
    return m_failure->isHidden() ? QString() : m_failure->plainText();
}

bool SyncStatusCard::showsWarning() const
{
    return mark() == SyncMark::attention;
}

SyncMark SyncStatusCard::mark() const
{
    // The cast holds because the constructor creates m_glyph as a SyncMarkBox.
    return static_cast<SyncMarkBox *>(m_glyph)->mark();
}

void SyncStatusCard::setStatus(std::optional<SyncStatus> status)
{
    m_status = std::move(status);
    render();
}

void SyncStatusCard::render()
{
    const DateTime now = DateTime::now();
    m_line->setPlainText(syncStatusLine(m_status, now));
    const QString warning = syncUnconfirmedLine(m_status);
    m_unconfirmed->setPlainText(warning);
    // Hidden when empty, so the layout gives the label no row; unconfirmedText relies on the same
    // flag.
    m_unconfirmed->setHidden(warning.isEmpty());
    const QString failure = syncFailureLine(m_status, now);
    m_failure->setPlainText(failure);
    m_failure->setHidden(failure.isEmpty());
    static_cast<SyncMarkBox *>(m_glyph)->setMark(syncStatusMark(m_status));
}

void SyncStatusCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_tick->start();
    auto task = loadStatus();
    (void)task;
}

void SyncStatusCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tick->stop();
}

void SyncStatusCard::setSyncing(bool syncing)
{
    // The flag is what manualSync checks to refuse a second start; the swap of button and spinner
    // just shows it.
    m_syncing = syncing;
    m_button->setVisible(!syncing);
    m_spinner->setVisible(syncing); // turns only while shown
}

QCoro::Task<> SyncStatusCard::loadStatus()
{
    if (!FeatureFlags::isSyncEnabled())
        co_return;
    QPointer self(this);
    // Numbers the reads so that the latest started wins. If read 4 finishes after read 5 has
    // begun, the numbers differ and its older snapshot is dropped.
    const quint64 generation = ++m_loadGeneration;
    std::optional<SyncStatus> status;
    std::optional<QString> failure;
    try {
        status = co_await readSyncStatus();
    } catch (...) {
        failure = syncErrorText(std::current_exception());
    }
    // A failed read leaves the previous status on the card. No member is used here, so this may
    // run before the check that the card still exists.
    if (failure) {
        Logger::warning(QStringLiteral("读取同步状态失败: ") + *failure, QStringLiteral("Settings"));
        co_return;
    }
    if (!self || generation != m_loadGeneration)
        co_return; // closed, or a newer read started
    setStatus(status);
}

QCoro::Task<> SyncStatusCard::manualSync()
{
    // Read and set without suspending in between, so two quick clicks cannot both pass.
    if (m_syncing)
        co_return;
    QPointer self(this);
    setSyncing(true);
    std::optional<SyncResult> result;
    std::optional<QString> failure;
    try {
        result = co_await syncNowGuarded();
    } catch (...) {
        failure = syncErrorText(std::current_exception());
    }
    // Awaited before the toast so that the counts on the card are read again by the time success
    // is announced.
    if (result && self)
        co_await loadStatus();
    // Checked again because loadStatus suspends as well, and everything below uses the card.
    if (!self)
        co_return;
    if (result) {
        showSuccessToast(this,
                         QStringLiteral("推送 ") + QString::number(result->accepted) + QStringLiteral(" 条，拉取 ")
                             + QString::number(result->applied) + QStringLiteral(" 条"),
                         TitleOption{QStringLiteral("同步完成")});
    } else {
        // Exactly one of result and failure is set after the try block, so the dereference holds.
        // The log gets the real reason, the user a general text.
        Logger::error(QStringLiteral("手动同步失败"), QStringLiteral("Settings"), *failure);
        ErrorToastOptions options;
        options.title = QStringLiteral("同步失败");
        showErrorToast(this, QStringLiteral("同步失败，请稍后重试"), options);
    }
    setSyncing(false);
}

} // namespace corvana

#include "moc_sync_status_card.cpp"
