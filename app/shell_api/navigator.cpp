/*
 * Keeps a stack of pages where each push is a coroutine that ends when its route is popped.
 * pushNamed() turns a name into a route through the generator, appends an entry and suspends on
 * that entry's Completion; pop() and popUntilFirst() take entries off, and finish() queues the
 * wake-up on the event loop. Main-section entries count in the stack, but showTop() looks past
 * them. start() belongs before the first push, because it does nothing once an entry exists and
 * the bottom entry is never popped. AppRouter forwards to the attached navigator, which it holds
 * weakly.
 */
#include "app/shell_api/navigator.h"

#include "app/core/logger.h"
#include "app/ui_kit/motion.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QTimer>

#include <coroutine>
#include <optional>
#include <utility>

namespace corvana {

// Shared by a stack entry, the suspended push and the queued wake-up, so it outlives the entry's
// removal.
struct Navigator::Completion
{
    std::optional<QVariant> result;
    std::coroutine_handle<> waiter;

    void complete(const QVariant &value)
    {
        // The first result wins; a later one is ignored.
        if (result)
            return;
        result = value;
        // The handle is taken out before resuming, so it cannot be resumed twice.
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

namespace {

struct CompletionAwaiter
{
    // Keeps the Completion alive while the two raw pointers into it are in use.
    std::shared_ptr<void> keep;
    std::optional<QVariant> *result;
    std::coroutine_handle<> *waiter;

    // A result that came before the await found no waiter to resume, so the coroutine must go on
    // without suspending.
    bool await_ready() const noexcept { return result->has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { *waiter = handle; }
    QVariant await_resume() { return **result; }
};

} // namespace

Navigator::Navigator(Generator generator, QWidget *parent)
    : QWidget(parent)
    , m_generator(std::move(generator))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("navigator"));
    m_stack->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator()
{
    // Callers waiting on a route hear "no result"; they check their screen first.
    auto entries = std::exchange(m_entries, {});
    for (Entry &entry : entries) {
        if (entry.completion) {
            // The timer has no context object and captures only the completion, so it still fires
            // after the navigator is gone.
            QTimer::singleShot(0, [completion = entry.completion] { completion->complete(QVariant()); });
        }
    }
}

void Navigator::start()
{
    if (!m_entries.isEmpty())
        return;
    const Route route = m_generator(RouteSettings{QStringLiteral("/"), {}});
    Entry entry;
    entry.name = QStringLiteral("/");
    entry.kind = route.kind;
    entry.page = route.build ? route.build() : new QWidget;
    m_stack->addWidget(entry.page);
    m_entries.append(entry);
    showTop();
}

// QCoro tasks start at once, so the page is on the stack when the call returns, even if the caller
// does not await it yet.
QCoro::Task<QVariant> Navigator::pushNamed(QString name, QVariantMap arguments)
{
    const Route route = m_generator(RouteSettings{name, arguments});
    Entry entry;
    entry.name = name;
    entry.kind = route.kind;
    entry.completion = std::make_shared<Completion>();
    if (route.kind == Route::Kind::mainSection) {
        // Transparent and empty: whatever is below stays on screen.
        auto *box = new QWidget;
        box->setFixedSize(0, 0);
        entry.page = box;
        m_stack->addWidget(box);
        m_entries.append(entry);
        if (route.action)
            QTimer::singleShot(0, box, route.action);
    } else {
        entry.page = route.build ? route.build() : new QWidget;
        m_stack->addWidget(entry.page);
        m_entries.append(entry);
        showTop();
        if (route.kind == Route::Kind::fadePage && motion::animationsEnabled()) {
            auto *effect = new QGraphicsOpacityEffect(entry.page);
            entry.page->setGraphicsEffect(effect);
            // The page owns the effect and the effect owns the animation, so popping the page
            // mid-fade takes both along.
            auto *fade = new QPropertyAnimation(effect, "opacity", effect);
            fade->setDuration(motion::duration(200));
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            QPointer<QWidget> page = entry.page;
            connect(fade, &QPropertyAnimation::finished, entry.page, [page] {
                if (page)
                    page->setGraphicsEffect(nullptr);
            });
            fade->start();
        }
    }
    Q_EMIT routesChanged();
    const auto completion = entry.completion;
    CompletionAwaiter awaiter{completion, &completion->result, &completion->waiter};
    co_return co_await awaiter;
}

// Expects an entry already taken off m_entries. The page goes through deleteLater() because the
// pop may come from one of its own handlers.
void Navigator::finish(Entry &entry, const QVariant &result)
{
    if (entry.page) {
        m_stack->removeWidget(entry.page);
        entry.page->deleteLater();
    }
    if (entry.completion) {
        // Resume callers from the event loop, never inside the pop itself. A
        // navigator gone by then answers as its destructor does.
        QPointer<Navigator> self(this);
        QTimer::singleShot(0, [self, completion = entry.completion, result] {
            completion->complete(self ? result : QVariant());
        });
    }
}

void Navigator::pop(const QVariant &result)
{
    // The first entry stays, so there is a page to return to.
    if (m_entries.size() <= 1)
        return;
    Entry entry = m_entries.takeLast();
    finish(entry, result);
    // The page below is shown and routesChanged() sent before the waiting caller resumes, as
    // finish() only queued that.
    showTop();
    Q_EMIT routesChanged();
}

void Navigator::popUntilFirst()
{
    if (m_entries.size() <= 1)
        return;
    while (m_entries.size() > 1) {
        Entry entry = m_entries.takeLast();
        // Each waiting caller gets an invalid QVariant, while routesChanged() is sent once for the
        // whole run.
        finish(entry, QVariant());
    }
    showTop();
    Q_EMIT routesChanged();
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const Entry &entry : m_entries)
        names.append(entry.name);
    return names;
}

QWidget *Navigator::topPage() const
{
    // With "/", a page and a main-section box on the stack, this skips the box and returns the
    // page.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        if (it->kind != Route::Kind::mainSection)
            return it->page;
    }
    return nullptr;
}

QWidget *Navigator::pageAt(int index) const
{
    // Counts from the bottom and includes main-section boxes; an index out of range gives null.
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).page.data() : nullptr;
}

void Navigator::showTop()
{
    if (QWidget *page = topPage())
        m_stack->setCurrentWidget(page);
}

namespace {

const QString kRouterTag = QStringLiteral("AppRouter");

struct RouterState
{
    // Turns null when the navigator is destroyed, which brings back the logged "not initialised"
    // path.
    QPointer<Navigator> navigator;
    std::function<void()> popToRoot;
};

RouterState &routerState()
{
    static RouterState s;
    return s;
}

} // namespace

void AppRouter::attach(Navigator *navigator, std::function<void()> popToRoot)
{
    routerState().navigator = navigator;
    routerState().popToRoot = std::move(popToRoot);
}

Navigator *AppRouter::navigator()
{
    return routerState().navigator;
}

bool AppRouter::hasPopToRoot()
{
    return bool(routerState().popToRoot);
}

QCoro::Task<> AppRouter::pushNamed(QString name, QVariantMap arguments)
{
    QPointer<Navigator> navigator = routerState().navigator;
    if (!navigator) {
        Logger::error(QStringLiteral("Navigator未初始化"), kRouterTag);
        co_return;
    }
    auto pushed = navigator->pushNamed(std::move(name), std::move(arguments));
    // The page's result is dropped here; callers learn only that the route has ended.
    co_await pushed;
}

void AppRouter::popToRoot()
{
    if (!routerState().navigator) {
        Logger::error(QStringLiteral("Navigator未初始化"), kRouterTag);
        return;
    }
    routerState().navigator->popUntilFirst();
}

} // namespace corvana

#include "moc_navigator.cpp"
