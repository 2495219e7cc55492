#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QStackedLayout;

namespace corvana {

struct RouteSettings
{
    QString name;
    QVariantMap arguments;
};

// What a route name turns into. A main-section route shows nothing: its page
// is an empty zero-size box and its action moves the main window instead.
struct Route
{
    enum class Kind { page, fadePage, mainSection };

    Kind kind = Kind::page;
    std::function<QWidget *()> build;
    // Main-section routes: runs after the route's page was built.
    std::function<void()> action;
};

// The application's one stack of pages; the top page is the one shown. Pages
// are owned by the navigator and deleted when popped.
class Navigator : public QWidget
{
    Q_OBJECT
public:
    using Generator = std::function<Route(const RouteSettings &)>;

    explicit Navigator(Generator generator, QWidget *parent = nullptr);
    ~Navigator() override;

    // Builds the start route ("/") as the only entry.
    void start();

    // Completes with the page's result when the route is popped (invalid when
    // popped without one, or when the navigator goes away first).
    QCoro::Task<QVariant> pushNamed(QString name, QVariantMap arguments = {});
    void pop(const QVariant &result = {});
    // Pops every route above the first one.
    void popUntilFirst();

    [[nodiscard]] int depth() const { return static_cast<int>(m_entries.size()); }
    [[nodiscard]] QStringList routeNames() const;
    [[nodiscard]] QWidget *topPage() const;
    [[nodiscard]] QWidget *pageAt(int index) const;

Q_SIGNALS:
    void routesChanged();

private:
    struct Completion;
    struct Entry
    {
        QString name;
        Route::Kind kind = Route::Kind::page;
        QPointer<QWidget> page;
        std::shared_ptr<Completion> completion;
    };

    void showTop();
    void finish(Entry &entry, const QVariant &result);

    Generator m_generator;
    QStackedLayout *m_stack;
    QList<Entry> m_entries;
};

// Holder of the root navigator and the return-to-start function; set once by
// the root view. Without a navigator every call logs "Navigator未初始化".
class AppRouter
{
public:
    static void attach(Navigator *navigator, std::function<void()> popToRoot);
    [[nodiscard]] static Navigator *navigator();
    [[nodiscard]] static bool hasPopToRoot();

    // Completes when the pushed route is popped.
    static QCoro::Task<> pushNamed(QString name, QVariantMap arguments = {});
    static void popToRoot();
};

} // namespace corvana
