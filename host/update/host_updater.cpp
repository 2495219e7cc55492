#include "host/update/host_updater.h"

#include "app/core/app_version.h"
#include "app/core/http/http_types.h"
#include "app/core/logger.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QNetworkAccessManager>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace corvana::host {

namespace {

const QString kHostUpdaterTag = QStringLiteral("HostUpdater");

// The download's linear bar, in the accent on the border colour.
class UpdateProgressBar : public QWidget
{
public:
    UpdateProgressBar()
    {
        setObjectName(QStringLiteral("updateProgressBar"));
        setFixedHeight(6);
    }
    void setFraction(double fraction)
    {
        m_fraction = std::clamp(fraction, 0.0, 1.0);
        update();
    }
    [[nodiscard]] double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.border);
        painter.drawRoundedRect(rect(), 3, 3);
        if (m_fraction > 0) {
            painter.setBrush(p.accent);
            painter.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), 3, 3);
        }
    }

private:
    double m_fraction = 0;
};

StyledLabel *bodyLine(const QString &text, int size = 14, int weight = QFont::Normal)
{
    auto *label = new StyledLabel(text, [size, weight](const AppPalette &p) {
        return textStyle(size, weight, p.textPrimary);
    });
    label->setWordWrap(true);
    return label;
}

} // namespace

HostUpdater::HostUpdater(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_network(new QNetworkAccessManager(this))
    , m_schedule(new QTimer(this))
{
    if (!m_hooks.openInstaller)
        m_hooks.openInstaller = [](QWidget *context, QString path) { return openPackageInstaller(context, path); };
    connect(m_schedule, &QTimer::timeout, this, [this] { checkForUpdatesInBackground(); });
}

HostUpdater::~HostUpdater() = default;

DialogRoute *HostUpdater::shownWindow() const
{
    return m_window;
}

void HostUpdater::checkForUpdates()
{
    auto checking = runCheck(true);
    Q_UNUSED(checking);
}

void HostUpdater::checkForUpdatesInBackground()
{
    auto checking = runCheck(false);
    Q_UNUSED(checking);
}

void HostUpdater::setUpdateCheckInterval(double seconds)
{
    if (seconds <= 0) {
        m_schedule->stop();
        return;
    }
    m_schedule->start(int(std::min(seconds * 1000.0, double(std::numeric_limits<int>::max()))));
}

DialogRoute *HostUpdater::present(const QString &name, QWidget *content, QList<QWidget *> actions,
                                  const QString &title)
{
    if (m_window)
        m_window->finish(0);
    QWidget *context = m_hooks.windowContext ? m_hooks.windowContext() : nullptr;
    if (!context)
        return nullptr;
    DialogFrame::Options frame;
    frame.title = title;
    frame.content = content;
    frame.actions = std::move(actions);
    QPointer<HostUpdater> self(this);
    frame.onClose = [self] {
        if (self && self->m_window)
            self->m_window->finish(0);
    };
    m_window = presentDialogFrame(context, std::move(frame));
    m_window->setObjectName(name);
    Q_EMIT windowShown(name);
    return m_window;
}

void HostUpdater::showMessage(const QString &name, const QString &title, const QString &text)
{
    QPointer<HostUpdater> self(this);
    auto *ok = new CorvanaButton(QStringLiteral("好的"), [self] {
        if (self && self->m_window)
            self->m_window->finish(0);
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::medium);
    present(name, bodyLine(text), {ok}, title);
}

QCoro::Task<> HostUpdater::runCheck(bool userInitiated)
{
    // A running download counts as a check: its window and its file stay.
    if (m_checking || m_installing)
        co_return;
    QPointer<HostUpdater> self(this);
    m_checking = true;
    clearUpdatesFolder();
    const auto key = updatePublicKeyBytes(m_hooks.publicKey);
    if (!key) {
        if (!std::exchange(m_noKeyLogged, true))
            Logger::warning(QStringLiteral("未配置更新公钥，不提供更新"), kHostUpdaterTag);
        m_checking = false;
        if (userInitiated)
            showMessage(QStringLiteral("updateNoKey"), QStringLiteral("检查更新"),
                        QStringLiteral("未配置更新签名公钥，无法检查更新"));
        co_return;
    }
    const SignedFeed feed = co_await fetchSignedAppcast(m_network, m_feedUrl, *key);
    if (!self)
        co_return;
    m_checking = false;
    if (!feed.items) {
        if (!userInitiated)
            co_return;
        if (feed.refused)
            showMessage(QStringLiteral("updateRefused"), QStringLiteral("更新签名校验失败"),
                        QStringLiteral("更新信息未通过签名校验，已停止更新"));
        else
            showMessage(QStringLiteral("updateFailed"), QStringLiteral("检查更新失败"),
                        QStringLiteral("无法获取更新信息，请检查网络后重试"));
        co_return;
    }
    const std::optional<AppcastItem> item = newestItemAbove(*feed.items, kAppVersion);
    if (!item) {
        if (userInitiated)
            showMessage(QStringLiteral("updateUpToDate"), QStringLiteral("检查更新"), QStringLiteral("当前已是最新版本"));
        co_return;
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *versionLine = bodyLine(newVersionText(item->version));
    versionLine->setObjectName(QStringLiteral("updateVersionLine"));
    column->addWidget(versionLine);
    if (!item->notes.isEmpty())
        column->addWidget(bodyLine(item->notes, 13));
    const AppcastItem chosen = *item;
    const QByteArray chosenKey = *key;
    auto *later = new CorvanaButton(QStringLiteral("稍后再说"), [self] {
        if (self && self->m_window)
            self->m_window->finish(0);
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::medium);
    later->setObjectName(QStringLiteral("updateLater"));
    auto *now = new CorvanaButton(QStringLiteral("立即更新"), [self, chosen, chosenKey] {
        if (!self)
            return;
        auto installing = self->install(chosen, chosenKey);
        Q_UNUSED(installing);
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::medium);
    now->setObjectName(QStringLiteral("updateNow"));
    present(QStringLiteral("updateFound"), body, {later, now}, QStringLiteral("发现新版本"));
}

QCoro::Task<> HostUpdater::install(AppcastItem item, QByteArray key)
{
    if (m_installing)
        co_return;
    QPointer<HostUpdater> self(this);
    m_installing = true;
    auto cancel = std::make_shared<CancelToken>();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(bodyLine(QStringLiteral("正在下载 v") + item.version + QStringLiteral("…"), 14, QFont::DemiBold));
    auto *bar = new UpdateProgressBar;
    column->addWidget(bar);
    auto *percent = new StyledLabel(QStringLiteral("0%"), [](const AppPalette &p) { return AppTextStyles::caption(p); });
    percent->setObjectName(QStringLiteral("updatePercent"));
    column->addWidget(percent);
    auto *cancelButton = new CorvanaButton(QStringLiteral("取消"), [cancel] { cancel->cancel(); },
                                           CorvanaButtonVariant::secondary, CorvanaButtonSize::medium);
    cancelButton->setObjectName(QStringLiteral("updateCancel"));
    QPointer<QWidget> barGuard(bar);
    QPointer<StyledLabel> percentGuard(percent);
    DialogRoute *window = present(QStringLiteral("updateProgress"), body, {cancelButton}, QStringLiteral("下载更新"));
    if (window) {
        window->setDismissOnBackdrop(false);
        // Closing the window is cancelling the download.
        QObject::connect(window, &QObject::destroyed, cancel.get(), [cancel] { cancel->cancel(); });
    }
    PackageProgress onProgress = [barGuard, percentGuard](qint64 received, qint64 total) {
        if (total <= 0)
            return;
        const double fraction = double(received) / double(total);
        if (auto *shown = static_cast<UpdateProgressBar *>(barGuard.data()))
            shown->setFraction(fraction);
        if (percentGuard)
            percentGuard->setText(QString::number(int(std::lround(fraction * 100))) + QStringLiteral("%"));
    };
    const PackageDownload download = co_await downloadUpdatePackage(m_network, item, key, onProgress, cancel);
    if (!self)
        co_return;
    m_installing = false;
    if (m_window)
        m_window->finish(0);
    if (download.cancelled)
        co_return;
    if (download.refused) {
        showMessage(QStringLiteral("updateRefused"), QStringLiteral("更新签名校验失败"),
                    QStringLiteral("更新包未通过签名校验，已删除，不会安装"));
        co_return;
    }
    if (download.path.isEmpty()) {
        showMessage(QStringLiteral("updateFailed"), QStringLiteral("下载更新失败"),
                    QStringLiteral("更新包下载失败，请稍后重试"));
        co_return;
    }
    QWidget *context = m_hooks.windowContext ? m_hooks.windowContext() : nullptr;
    co_await m_hooks.openInstaller(context, download.path);
}

} // namespace corvana::host

#include "moc_host_updater.cpp"
