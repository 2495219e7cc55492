/*
 * Offers a timed undo for the newest local write in a banner that floats over the page's window.
 * showUndoBanner copies the executor's newest entry into a mark, dismisses the previous banner and
 * registers the new one in a process-wide slot. The undo button dismisses the banner and then
 * starts undoFromBanner, which compares the mark with the executor's list again before it asks the
 * router to undo. The timer, both buttons, the page's destruction and a newer banner end in
 * dismiss, which acts once.
 */
#include "app/agent/workspace/view/local_write_undo_banner.h"

#include "app/agent/engine/routing/agent_router.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvana {

namespace {

constexpr int kBannerSide = 12;
constexpr int kBannerTop = 8;
constexpr int kBannerBorder = 3;

// The slot is a QPointer: it owns nothing and reads as null once the banner is deleted, whoever
// deletes it.
QPointer<LocalWriteUndoBanner> &currentUndoBanner()
{
    static QPointer<LocalWriteUndoBanner> banner;
    return banner;
}

} // namespace

LocalWriteUndoBanner::LocalWriteUndoBanner(QWidget *context, const QString &title, std::function<void()> onUndo)
    : OverlayEntry(context)
{
    setAttribute(Qt::WA_StyledBackground, false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kBannerBorder + 12, 10, 10, 10);
    row->setSpacing(10);
    auto *mark = IconButton::mark(Glyph::checkCircle, 18, &AppPalette::success, this);
    row->addWidget(mark, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new StyledLabel(title, [](const AppPalette &p) { return AppTextStyles::body(p); }, this);
    m_message = new StyledLabel(QStringLiteral("本地写入已完成，5 分钟内可撤销"),
                                [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    row->addLayout(texts, 1);
    QPointer<LocalWriteUndoBanner> self(this);
    m_undo = new CorvanaButton(
        QStringLiteral("撤销"),
        [self, onUndo = std::move(onUndo)] {
            if (!self)
                return;
            // Dismissing first takes the banner off screen before the undo starts. Deletion is
            // deferred, so this running handler and its captured onUndo stay alive for the call
            // below.
            self->dismiss();
            if (onUndo)
                onUndo();
        },
        CorvanaButtonVariant::ghost, CorvanaButtonSize::small, this);
    row->addWidget(m_undo, 0, Qt::AlignVCenter);
    m_close = new IconButton(Glyph::close, 14, &AppPalette::textTertiary, this);
    m_close->setAccessibleName(QStringLiteral("关闭"));
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setOnTap([self] {
        if (self)
            self->dismiss();
    });
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    setAccessibleName(title);

    m_timer.setSingleShot(true);
    m_timer.setInterval(kLifetimeMs);
    connect(&m_timer, &QTimer::timeout, this, &LocalWriteUndoBanner::dismiss);
    insert();
    // Both buttons are direct children of the banner, so their geometry is already in its
    // coordinates. It is read on request, because the layout moves the buttons when the width
    // changes.
    setClickAreas([self] {
        if (!self)
            return QList<QRect>();
        return QList<QRect>{self->m_undo->geometry(), self->m_close->geometry()};
    });
    show();
    raise();
    m_timer.start();
}

LocalWriteUndoBanner::~LocalWriteUndoBanner()
{
    // A replaced banner is deleted after its successor is registered, so the slot is cleared only
    // if it still names this one.
    if (currentUndoBanner() == this)
        currentUndoBanner().clear();
}

LocalWriteUndoBanner *LocalWriteUndoBanner::current()
{
    return currentUndoBanner().data();
}

void LocalWriteUndoBanner::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    m_timer.stop();
    if (currentUndoBanner() == this)
        currentUndoBanner().clear();
    hide();
    deleteLater();
}

void LocalWriteUndoBanner::relayout()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    // Keeps 12 pixels free on each side, within 240 to 520: a window 400 wide gives 376, one 1000
    // wide gives 520 and one 250 wide gives 240.
    const int width = qMin(520, qMax(240, window->width() - 2 * kBannerSide));
    const int height = qMax(56, sizeHint().height());
    setGeometry((window->width() - width) / 2, noticeTop() + kBannerTop, width, height);
    syncClickAreas();
}

void LocalWriteUndoBanner::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(palette.border, 1));
    p.setBrush(palette.surfaceRaised);
    p.drawRoundedRect(card, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.success);
    p.drawRect(QRectF(0, 4, kBannerBorder, height() - 8));
}

void showUndoBanner(QWidget *page, const QString &title)
{
    const std::vector<UndoEntry> &entries = LocalToolExecutor::instance().undoEntries();
    if (entries.empty()) {
        if (page)
            showSuccessToast(page, title);
        return;
    }
    if (!page || !OverlayEntry::overlayFor(page))
        return;
    // Copied by value, since the list can change while the banner is up; undoFromBanner compares
    // all four fields.
    UndoBannerMark mark;
    mark.count = qsizetype(entries.size());
    mark.at = entries.back().at;
    mark.targetId = entries.back().targetId;
    mark.tool = entries.back().tool;
    if (LocalWriteUndoBanner *old = LocalWriteUndoBanner::current())
        old->dismiss();
    QPointer<QWidget> guard(page);
    // Dropping the handle does not cancel a QCoro task. The page guard and the mark are passed by
    // value, so they live in the coroutine's frame while it waits.
    auto *banner = new LocalWriteUndoBanner(page, title, [guard, mark] { auto undoing = undoFromBanner(guard, mark); });
    // It floats over the window, but belongs to its page: a space switch
    // builds the page anew, and an undo offered over the next space would
    // speak of a write that is not there.
    QObject::connect(page, &QObject::destroyed, banner, &LocalWriteUndoBanner::dismiss);
    currentUndoBanner() = banner;
}

QCoro::Task<> undoFromBanner(QPointer<QWidget> page, UndoBannerMark mark)
{
    const std::vector<UndoEntry> &entries = LocalToolExecutor::instance().undoEntries();
    // The count alone could match again after a new turn cleared the list and
    // a banner-less write refilled it: the newest entry must be the same one.
    const bool same = !entries.empty() && qsizetype(entries.size()) == mark.count && entries.back().at == mark.at
        && entries.back().targetId == mark.targetId && entries.back().tool == mark.tool;
    QString text = QStringLiteral("此后 Agent 又有新的写入，只能撤销最近一次；本次未撤销任何内容。");
    bool ran = false;
    if (same) {
        text = co_await AgentRouter::instance().undoLastWrite();
        ran = true;
    }
    if (!page)
        co_return;
    // The router answers with text alone, so success is read from its wording: 已撤销 or 已部分撤销 gives
    // the success toast, other text the warning. Rewording the router's answer can change which
    // toast appears.
    if (ran && (text.contains(QStringLiteral("已撤销")) || text.contains(QStringLiteral("已部分撤销"))))
        showSuccessToast(page, text);
    else
        showWarningToast(page, text, TitleOption(QStringLiteral("撤销未完成")));
}

} // namespace corvana

#include "moc_local_write_undo_banner.cpp"
