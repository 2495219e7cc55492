// Each way the application writes a co_await, built with AddressSanitizer and
// counted, so that a temporary GCC destroys twice shows as a count even where
// the sanitizer has nothing freed to see. Every shape suspends for real: an
// event-loop turn of a QTimer, or a reply from a loopback backend.

#include "app/core/http/http_client.h"
#include "app/core/json.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"
#include "tests/support/test_main.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

using namespace corvana;
using test::FakeBackend;
using test::FakeReply;

namespace {

// Counts constructions and destructions; a destructor or a read on an object
// already destroyed counts as a dead use. Atomic: QtConcurrent copies die on a
// pool thread.
struct Tracked
{
    // Shared by all instances and not tied to one shape: run() zeroes them before a shape and
    // reads them after it, so two shapes must not run at the same time.
    static inline std::atomic<int> made = 0;
    static inline std::atomic<int> destroyed = 0;
    static inline std::atomic<int> deadUses = 0;
    // Assigning to an atomic returns the plain int, so the chain stores 0 in all three without
    // copying an atomic.
    static void reset() { made = destroyed = deadUses = 0; }

    explicit Tracked(QString value)
        : text(std::move(value))
    {
        ++made;
    }
    // Copies through use(), so copying from an already destroyed object is counted as a dead use
    // too.
    Tracked(const Tracked &other)
        : text(other.use())
    {
        ++made;
    }
    // The comma expression checks the source before its text is moved out. The source stays alive
    // afterwards, so its own destructor still runs and counts: one object moved once gives made 2
    // and destroyed 2.
    Tracked(Tracked &&other) noexcept
        : text((other.check(), std::move(other.text)))
    {
        ++made;
    }
    Tracked &operator=(const Tracked &) = delete;
    // check() has to come before the mark. The other way round, each ordinary destruction would
    // count as a dead use.
    ~Tracked()
    {
        check();
        state = dead;
        ++destroyed;
    }

    [[nodiscard]] QString use() const
    {
        check();
        return text;
    }
    // Counts and carries on instead of asserting, so a shape runs to its end and the test can
    // report the totals. It is const because use() and the copy constructor call it on const
    // objects.
    void check() const
    {
        if (state != alive)
            ++deadUses;
    }

    static constexpr int alive = 0x600d;
    static constexpr int dead = 0xdead;
    QString text;
    int state = alive;
};

// Owns heap memory, so a second destructor run is also a use-after-free the
// sanitizer reports.
QString heapText()
{
    // repeated() builds the 64 characters at run time, so each call returns a string with an
    // allocation of its own.
    return QStringLiteral("payload-").repeated(8);
}

// Static data: a second destructor run frees nothing, so the shapes GCC 12 gets
// wrong can run under the sanitizer and be counted.
QString staticText()
{
    return QStringLiteral("static payload");
}

// An aggregate, as HttpRequest or the dialog options are.
struct Holder
{
    Tracked tracked;
};

// Both members have defaults, so {} and Options() each build a Tracked from staticText(). That is
// why a shape relying on the default argument yields the static text and not the heap text.
struct Options
{
    int flags = 0;
    Tracked tag{staticText()};
};

struct Pair
{
    Tracked tracked;
    QString text;
};

// A zero timeout fires on a later pass of the event loop, never inside start(), so the caller
// really suspends. The timer lives in the coroutine frame and therefore outlasts the wait.
QCoro::Task<> nextTurn()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

// The parameter is moved or copied into the coroutine frame, so the read after the suspension uses
// the frame's own object, whatever happened to the caller's.
QCoro::Task<QString> readByValue(Tracked tracked)
{
    co_await nextTurn();
    co_return tracked.use();
}

// The frame keeps just the reference. The caller's object must outlive the suspension, which a
// temporary does when the call is awaited in the same statement.
QCoro::Task<QString> readByRef(const Tracked &tracked)
{
    co_await nextTurn();
    co_return tracked.use();
}

QCoro::Task<QString> readString(const QString &text)
{
    co_await nextTurn();
    co_return text;
}

QCoro::Task<QString> readBytes(QByteArray bytes)
{
    co_await nextTurn();
    co_return QString::fromUtf8(bytes);
}

QCoro::Task<QString> readHolder(Holder holder)
{
    co_await nextTurn();
    co_return holder.tracked.use();
}

QCoro::Task<QString> readHolderRef(const Holder &holder)
{
    co_await nextTurn();
    co_return holder.tracked.use();
}

// Runs the callback after the suspension, so the callable and its captures must survive in the
// frame's std::function until then.
QCoro::Task<QString> readVia(std::function<QString()> read)
{
    co_await nextTurn();
    co_return read();
}

// The "!" shows up only when a callback was passed; a {} argument makes an empty std::function,
// which tests false and is never called.
QCoro::Task<QString> readPath(const Tracked &tracked, const QString &savePath, std::function<void()> onProgress)
{
    co_await nextTurn();
    co_return tracked.use() + savePath + (onProgress ? QStringLiteral("!") : QString());
}

// The unnamed int lets a caller write readOptions(1) and leave options to its default.
// readOptionsMade differs in one thing, the default being spelled Options() instead of {}.
QCoro::Task<QString> readOptions(int, Options options = {})
{
    co_await nextTurn();
    co_return options.tag.use();
}

QCoro::Task<QString> readOptionsMade(int, Options options = Options())
{
    co_await nextTurn();
    co_return options.tag.use();
}

// The result is moved into the task and out again, so the number of Tracked objects made can vary.
// The tests therefore compare made with destroyed and never with a fixed count.
QCoro::Task<Tracked> makeTracked(QString text)
{
    co_await nextTurn();
    co_return Tracked(std::move(text));
}

QCoro::Task<Pair> makePair()
{
    co_await nextTurn();
    co_return Pair{Tracked(heapText()), heapText()};
}

QCoro::Task<bool> readFlag(Tracked tracked)
{
    co_await nextTurn();
    co_return !tracked.use().isEmpty();
}

// Answers true, but after a real suspension, so a condition that awaits it cannot be settled
// without leaving the coroutine.
QCoro::Task<bool> isReady()
{
    co_await nextTurn();
    co_return true;
}

// A job that captures a coroutine parameter, made in a statement of its own.
QCoro::Task<QString> captureParameter(Tracked tracked)
{
    co_await nextTurn();
    // The job copies the parameter held in the frame. Both objects then live across the second
    // suspension, and job() reads its own copy.
    auto job = [tracked] { return tracked.use(); };
    co_await nextTurn();
    co_return job();
}

// Braced JSON in a statement of its own inside a coroutine.
QCoro::Task<QString> bracedJson(QString id)
{
    co_await nextTurn();
    // The braced temporaries are gone when this statement ends, so just the finished Json object
    // lives across the next suspension.
    const Json data = {{"id", id.toStdString()}, {"n", 1}};
    co_await nextTurn();
    co_return QString::fromStdString(data.at("id").get<std::string>());
}

// Builds the aggregate in an ordinary function, which keeps the braces out of the caller's
// co_await statement.
Holder makeHolder(QString text)
{
    return Holder{Tracked(std::move(text))};
}

// A plain function with two arguments, so a caller can put a Holder and a co_await side by side in
// one call.
QString joined(const Holder &holder, const QString &text)
{
    return holder.tracked.use() + text;
}

// Offers one awaitable member to be reached through a local object, a singleton or a pointer.
// read() uses m_suffix after resuming, so the Reader must outlive the task.
class Reader
{
public:
    static Reader &instance()
    {
        static Reader reader;
        return reader;
    }
    QCoro::Task<QString> read(const Tracked &tracked)
    {
        co_await nextTurn();
        co_return tracked.use() + m_suffix;
    }

private:
    QString m_suffix;
};

class Ping : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void rang(QString text);
};

using Shape = std::function<QCoro::Task<QString>()>;

// ---- shapes that balance on GCC 12: no name needed

QCoro::Task<QString> freeCallTemporaryByValue() { co_return co_await readByValue(Tracked(heapText())); }
// The temporary is kept in this coroutine's frame until the whole co_await expression ends, so the
// reference inside readByRef stays valid through the suspension.
QCoro::Task<QString> constRefBoundToTemporary() { co_return co_await readByRef(Tracked(heapText())); }
QCoro::Task<QString> stringBuiltInline() { co_return co_await readString(QStringLiteral("") + heapText()); }
QCoro::Task<QString> bytesBuiltInline() { co_return co_await readBytes(heapText().toUtf8()); }
QCoro::Task<QString> memberCallOnTemporary() { co_return co_await readString(Tracked(heapText()).use()); }
QCoro::Task<QString> aggregateFromFunction() { co_return co_await readHolder(makeHolder(heapText())); }
QCoro::Task<QString> classBracedWithConstructor() { co_return co_await readByRef(Tracked{heapText()}); }
QCoro::Task<QString> emptyBracesForClassParameters()
{
    co_return co_await readPath(Tracked(heapText()), {}, {});
}
// The default argument is evaluated here, at the call, so Options() becomes a temporary of this
// statement.
QCoro::Task<QString> aggregateDefaultArgumentMade() { co_return co_await readOptionsMade(1); }
QCoro::Task<QString> memberFunction()
{
    Reader reader;
    co_return co_await reader.read(Tracked(heapText()));
}
QCoro::Task<QString> memberThroughSingleton() { co_return co_await Reader::instance().read(Tracked(heapText())); }
QCoro::Task<QString> memberThroughPointer()
{
    // The pointer is a local of the frame, so the Reader is freed after the awaited read has
    // returned.
    auto reader = std::make_unique<Reader>();
    co_return co_await reader->read(Tracked(heapText()));
}
QCoro::Task<QString> resultIntoVariable()
{
    const QString text = co_await readByValue(Tracked(heapText()));
    co_return text;
}
QCoro::Task<QString> namedLambdaWithoutCaptures()
{
    // This lambda is itself a coroutine. With no captures its body never reaches back to the
    // closure object, so nothing depends on how long that object lives.
    auto run = []() -> QCoro::Task<QString> {
        co_await nextTurn();
        co_return heapText();
    };
    co_return co_await run();
}
QCoro::Task<QString> lambdaWithoutCapturesCalledInPlace()
{
    co_return co_await []() -> QCoro::Task<QString> {
        co_await nextTurn();
        co_return heapText();
    }();
}
QCoro::Task<QString> lambdaWithoutCapturesAsArgument()
{
    co_return co_await readVia([] { return heapText(); });
}
// The awaited Tracked is a temporary that lasts to the end of the full expression, so use() reads
// it before it is destroyed.
QCoro::Task<QString> resultUsedInPlace() { co_return (co_await makeTracked(heapText())).use(); }
QCoro::Task<QString> resultDiscarded()
{
    co_await makeTracked(heapText());
    co_return heapText();
}
QCoro::Task<QString> conditionBesideLocal()
{
    const QString text = heapText();
    if (co_await isReady())
        co_return text;
    co_return QString();
}
QCoro::Task<QString> loopConditionBesideLocal()
{
    int turns = 0;
    // The condition suspends twice: turns becomes 1 on the first pass and 2 on the second, where
    // the loop breaks.
    while (co_await isReady()) {
        if (++turns == 2)
            break;
    }
    co_return heapText();
}
QCoro::Task<QString> conditionalOfNames()
{
    // Both branches name existing strings, so the conditional creates no object of its own.
    // Compare conditionalMakingObject, whose branches do.
    const QString yes = heapText();
    const QString no;
    co_return (co_await isReady()) ? yes : no;
}
QCoro::Task<QString> resultIntoOptional()
{
    const auto kept = std::optional<Tracked>(co_await makeTracked(heapText()));
    co_return kept->use();
}
QCoro::Task<QString> structuredBinding()
{
    // The binding owns the Pair, and both names refer into it. The texts are built separately from
    // the same value, so a damaged one returns an empty string and fails the row.
    auto [tracked, text] = co_await makePair();
    co_return tracked.use() == text ? text : QString();
}
// As the token refresh is shared. QCoro moves a result out to the first
// waiter, so a shared task answers bool or nothing.
QCoro::Task<QString> sharedTaskTwoWaiters()
{
    // QCoro starts a task at the call, so second() is already waiting on the shared task when this
    // coroutine awaits it as well. second() takes its pointer by value, which keeps the task alive
    // for as long as that waiter needs it.
    auto shared = std::make_shared<QCoro::Task<bool>>(readFlag(Tracked(heapText())));
    auto second = [](std::shared_ptr<QCoro::Task<bool>> task) -> QCoro::Task<bool> { co_return co_await *task; };
    auto waiting = second(shared);
    const bool first = co_await *shared;
    const bool other = co_await waiting;
    co_return first && other ? heapText() : QString();
}
QCoro::Task<QString> movedTask()
{
    // The call runs up to its first suspension here, before anything awaits it. By then the
    // argument is in the callee's frame, so the temporary may end with this statement.
    auto task = readByValue(Tracked(heapText()));
    co_return co_await std::move(task);
}
QCoro::Task<QString> futureOfPlainFunction()
{
    // QtConcurrent stores its own copy of the argument for the pool thread, so this Tracked is
    // copied or moved at least once and some destructors may run off the main thread.
    co_return co_await QtConcurrent::run([](const Tracked &tracked) { return tracked.use(); }, Tracked(heapText()));
}
QCoro::Task<QString> capturedParameterInOwnStatement() { co_return co_await captureParameter(Tracked(heapText())); }
QCoro::Task<QString> bracedJsonInOwnStatement() { co_return co_await bracedJson(heapText()); }
QCoro::Task<QString> sleepForTemporary()
{
    const Tracked tracked(heapText());
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return tracked.use();
}
QCoro::Task<QString> signalAwaitableTemporary()
{
    Ping ping;
    // The emission is put off to a later event-loop turn because the await below connects to the
    // signal first; a signal emitted now would have no listener and the wait would not end. With
    // ping as context object, the call is dropped if ping is gone.
    QTimer::singleShot(0, &ping, [&ping] { Q_EMIT ping.rang(heapText()); });
    co_return co_await qCoro(&ping, &Ping::rang);
}

// ---- shapes GCC 12 destroys twice, each with its bound form

QCoro::Task<QString> capturingLambdaCalledInPlace()
{
    const Tracked tracked(staticText());
    // The lambda's coroutine reads its capture through the closure, so the closure must live until
    // the co_await is done. Here it is a temporary of the awaiting statement.
    co_return co_await [tracked]() -> QCoro::Task<QString> {
        co_await nextTurn();
        co_return tracked.use();
    }();
}
QCoro::Task<QString> capturingLambdaNamed()
{
    const Tracked tracked(heapText());
    // The named closure is a local of this frame, so it is still there when the inner coroutine
    // resumes and reads its capture.
    auto run = [tracked]() -> QCoro::Task<QString> {
        co_await nextTurn();
        co_return tracked.use();
    };
    co_return co_await run();
}

QCoro::Task<QString> capturingCallbackArgument()
{
    const Tracked tracked(staticText());
    // The closure is converted to a std::function for the parameter, so both temporaries belong to
    // the statement that suspends.
    co_return co_await readVia([tracked] { return tracked.use(); });
}
QCoro::Task<QString> capturingCallbackBound()
{
    const Tracked tracked(heapText());
    // readVia() holds its own std::function once called, so the temporaries end with this
    // statement, and the suspension on the next line has just the task to keep.
    auto reading = readVia([tracked] { return tracked.use(); });
    co_return co_await reading;
}

QCoro::Task<QString> futureOfCapturingLambda()
{
    const Tracked tracked(staticText());
    co_return co_await QtConcurrent::run([tracked] { return tracked.use(); });
}
QCoro::Task<QString> futureOfCapturingLambdaBound()
{
    const Tracked tracked(heapText());
    // The pool job keeps its own copy of the lambda, so the closure written here is finished with
    // before the coroutine suspends on the future.
    auto running = QtConcurrent::run([tracked] { return tracked.use(); });
    co_return co_await running;
}

QCoro::Task<QString> bracedAggregateArgument() { co_return co_await readHolder(Holder{Tracked(staticText())}); }
QCoro::Task<QString> bracedAggregateBound()
{
    // Left non-const so that the next line can move it into readHolder's by-value parameter; a
    // const Holder would be copied.
    Holder holder{Tracked(heapText())};
    co_return co_await readHolder(std::move(holder));
}

// The braces make an unnamed Holder for the reference parameter, though no type is written at the
// call.
QCoro::Task<QString> bareBracesForAggregate() { co_return co_await readHolderRef({Tracked(staticText())}); }
QCoro::Task<QString> bareBracesForAggregateBound()
{
    const Holder holder{Tracked(heapText())};
    co_return co_await readHolderRef(holder);
}

// Nothing in this line shows an aggregate: the = {} default is evaluated at the call and so lands
// inside the co_await statement.
QCoro::Task<QString> aggregateDefaultArgumentBraced() { co_return co_await readOptions(1); }
QCoro::Task<QString> aggregateDefaultArgumentBound()
{
    // Passing the options explicitly means the default argument is never evaluated. The 0 fills
    // flags and the Tracked fills tag, in member order.
    Options options{0, Tracked(heapText())};
    co_return co_await readOptions(1, std::move(options));
}

QCoro::Task<QString> aggregateBesideAwait()
{
    // The Holder and the co_await are arguments of one call, and C++ does not fix which is
    // evaluated first, so the Holder may be alive while the coroutine is suspended.
    co_return joined(Holder{Tracked(staticText())}, co_await readString(QString()));
}
QCoro::Task<QString> aggregateBesideAwaitBound()
{
    // The await is over before the Holder is made, so the next statement never suspends while a
    // Holder temporary exists.
    const QString rest = co_await readString(QString());
    co_return joined(Holder{Tracked(heapText())}, rest);
}

QCoro::Task<QString> aggregateBracedFromAwait()
{
    const Holder holder{co_await makeTracked(staticText())};
    co_return holder.tracked.use();
}
QCoro::Task<QString> aggregateBracedFromAwaitBound()
{
    // Non-const, so the move on the next line leaves a moved-from Tracked behind. That one is
    // still destroyed and counted once, like any other.
    Tracked tracked = co_await makeTracked(heapText());
    const Holder holder{std::move(tracked)};
    co_return holder.tracked.use();
}

QCoro::Task<QString> conditionalMakingObject()
{
    const Tracked tracked = (co_await isReady()) ? Tracked(staticText()) : Tracked(QString());
    co_return tracked.use();
}
QCoro::Task<QString> conditionalMakingObjectBound()
{
    // Waiting for the plain bool first leaves the conditional that makes the objects without a
    // suspension inside it.
    const bool ready = co_await isReady();
    const Tracked tracked = ready ? Tracked(heapText()) : Tracked(QString());
    co_return tracked.use();
}

QCoro::Task<QString> awaitInConditionalBranch()
{
    // True at run time, since the static text is not empty, so the branch holding the co_await is
    // the one that runs.
    const bool wanted = !staticText().isEmpty();
    const Tracked tracked = wanted ? co_await makeTracked(staticText()) : Tracked(QString());
    co_return tracked.use();
}
QCoro::Task<QString> awaitInConditionalBranchBound()
{
    const bool wanted = !heapText().isEmpty();
    std::optional<Tracked> made;
    if (wanted)
        made.emplace(co_await makeTracked(heapText()));
    co_return made ? made->use() : QString();
}

// No variable in the whole body, and a co_await in a condition: GCC 12 lays
// out the frame wrongly and the resumption jumps through garbage.
QCoro::Task<QString> conditionWithoutLocals()
{
    // Adding a local variable to this body would turn it into conditionBesideLocal, which is one
    // of the balanced shapes, and the case would no longer be covered.
    if (co_await isReady())
        co_return staticText();
    co_return QString();
}

// ---- awaiting a loopback reply

std::unique_ptr<FakeBackend> backend;
// Set up in initTestCase() and released in cleanupTestCase(). getShape() uses both pointers
// unchecked, so the reply shapes can run only between the two.
std::unique_ptr<QNetworkAccessManager> network;

// The caller owns the returned reply; both callers put it in a unique_ptr at once.
QNetworkReply *getShape()
{
    return network->get(QNetworkRequest(QUrl(backend->baseUrl() + QStringLiteral("/shape"))));
}

// The reference parameter is read after the reply has arrived, so this also checks that the
// caller's temporary survives a network wait.
QCoro::Task<QString> replySignal(const Tracked &tracked)
{
    std::unique_ptr<QNetworkReply> reply(getShape());
    co_await qCoro(reply.get(), &QNetworkReply::finished);
    co_return tracked.use() + QString::fromUtf8(reply->readAll());
}

QCoro::Task<QString> replyMemberAwaitable(const Tracked &tracked)
{
    std::unique_ptr<QNetworkReply> reply(getShape());
    // A timeout of -1 means wait without limit. The awaitable comes from a member call on the
    // temporary that qCoro() returns, which is the point of this shape.
    co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    co_return tracked.use() + QString::fromUtf8(reply->readAll());
}

QCoro::Task<QString> clientCall(const Tracked &tracked)
{
    HttpClientOptions options;
    options.baseUrl = backend->baseUrl();
    // The client is a local of the frame, so it stays alive until the reply is in. options has
    // been moved from and must not be read below this line.
    HttpClient client(std::move(options));
    const HttpResponse response = co_await client.get(QStringLiteral("/") + QStringLiteral("shape"));
    co_return tracked.use() + QString::fromUtf8(response.body);
}

QCoro::Task<QString> replySignalWithTemporary() { co_return co_await replySignal(Tracked(heapText())); }
QCoro::Task<QString> replyMemberAwaitableWithTemporary()
{
    co_return co_await replyMemberAwaitable(Tracked(heapText()));
}
QCoro::Task<QString> clientCallWithTemporary() { co_return co_await clientCall(Tracked(heapText())); }

// Served by the fake backend and compared with what the reply shapes return, so both sides use
// this one constant.
const QByteArray shapeBody = "{\"shape\":true}";
// Passed by the conditionWithoutLocals test and recognised in main(), which then runs that single
// shape instead of the tests.
constexpr const char *childArgument = "--condition-without-locals";

// Plain copies of the counters, so the numbers of one run survive the reset made by the next;
// doubleDestroyedShapes() makes two runs in a row.
struct Outcome
{
    QString text;
    int made = 0;
    int destroyed = 0;
    int deadUses = 0;
};

// The order matters: reset, run the task to its end, let the pool drain, then read the counters.
// Reading them before the pool is idle could miss a late destructor and show made above destroyed.
Outcome run(const Shape &shape)
{
    Tracked::reset();
    Outcome outcome;
    outcome.text = test::runTaskValue(shape());
    // QtConcurrent drops its copy of the job on a pool thread.
    QThreadPool::globalInstance()->waitForDone();
    outcome.made = Tracked::made;
    outcome.destroyed = Tracked::destroyed;
    outcome.deadUses = Tracked::deadUses;
    return outcome;
}

// The faults are in GCC before 13; elsewhere every shape balances.
constexpr bool faultyGcc =
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
    true;
#else
    // Clang defines __GNUC__ as well, so the condition excludes it by name and it ends up here.
    false;
#endif

} // namespace

// Lets Qt Test carry a Shape through addColumn and QFETCH. The macro has to stand at global scope,
// outside the namespace above.
Q_DECLARE_METATYPE(Shape)

class CoroutineShapesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void balancedShapes_data();
    void balancedShapes();
    void doubleDestroyedShapes_data();
    void doubleDestroyedShapes();
    void loopbackAwaitables_data();
    void loopbackAwaitables();
    void conditionWithoutLocals();
};

void CoroutineShapesTest::initTestCase()
{
    backend = std::make_unique<FakeBackend>();
    backend->route("GET", QStringLiteral("/shape"), FakeReply::json(shapeBody));
    network = std::make_unique<QNetworkAccessManager>();
}

// The manager goes first, while the server it talks to still exists. Resetting both here also
// keeps their destructors from running as late as static destruction.
void CoroutineShapesTest::cleanupTestCase()
{
    network.reset();
    backend.reset();
}

void CoroutineShapesTest::balancedShapes_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QString>("expected");
    const QString heap = heapText();
    QTest::newRow("co_await f(T(...)) by value") << Shape(freeCallTemporaryByValue) << heap;
    QTest::newRow("const T& bound to a temporary, read after suspending") << Shape(constRefBoundToTemporary) << heap;
    QTest::newRow("QString built inline") << Shape(stringBuiltInline) << heap;
    QTest::newRow("QByteArray built inline") << Shape(bytesBuiltInline) << heap;
    QTest::newRow("member call on a temporary") << Shape(memberCallOnTemporary) << heap;
    QTest::newRow("aggregate returned by a function") << Shape(aggregateFromFunction) << heap;
    QTest::newRow("class with a constructor, braced") << Shape(classBracedWithConstructor) << heap;
    QTest::newRow("{} for QString and std::function parameters") << Shape(emptyBracesForClassParameters) << heap;
    // The one row that expects the static text, because the Tracked comes from the default in
    // Options and not from the shape.
    QTest::newRow("aggregate default argument T()") << Shape(aggregateDefaultArgumentMade) << staticText();
    QTest::newRow("co_await object.member(T(...))") << Shape(memberFunction) << heap;
    QTest::newRow("co_await Singleton::instance().member(...)") << Shape(memberThroughSingleton) << heap;
    QTest::newRow("co_await pointer->member(...)") << Shape(memberThroughPointer) << heap;
    QTest::newRow("result into a variable") << Shape(resultIntoVariable) << heap;
    QTest::newRow("named lambda without captures") << Shape(namedLambdaWithoutCaptures) << heap;
    QTest::newRow("lambda without captures called in place") << Shape(lambdaWithoutCapturesCalledInPlace) << heap;
    QTest::newRow("lambda without captures as an argument") << Shape(lambdaWithoutCapturesAsArgument) << heap;
    QTest::newRow("(co_await f()).member()") << Shape(resultUsedInPlace) << heap;
    QTest::newRow("result discarded") << Shape(resultDiscarded) << heap;
    QTest::newRow("if (co_await f()) beside a local") << Shape(conditionBesideLocal) << heap;
    QTest::newRow("while (co_await f()) beside a local") << Shape(loopConditionBesideLocal) << heap;
    QTest::newRow("(co_await f()) ? name : name") << Shape(conditionalOfNames) << heap;
    QTest::newRow("result as a constructor argument") << Shape(resultIntoOptional) << heap;
    QTest::newRow("auto [a, b] = co_await f()") << Shape(structuredBinding) << heap;
    QTest::newRow("co_await *shared by two waiters") << Shape(sharedTaskTwoWaiters) << heap;
    QTest::newRow("co_await std::move(task)") << Shape(movedTask) << heap;
    QTest::newRow("QtConcurrent::run(plain function, T(...))") << Shape(futureOfPlainFunction) << heap;
    QTest::newRow("lambda capturing a coroutine parameter, own statement")
        << Shape(capturedParameterInOwnStatement) << heap;
    QTest::newRow("braced JSON, own statement") << Shape(bracedJsonInOwnStatement) << heap;
    QTest::newRow("co_await QCoro::sleepFor(...)") << Shape(sleepForTemporary) << heap;
    QTest::newRow("co_await qCoro(object, &Signal)") << Shape(signalAwaitableTemporary) << heap;
}

void CoroutineShapesTest::balancedShapes()
{
    QFETCH(Shape, shape);
    QFETCH(QString, expected);
    const Outcome outcome = run(shape);
    QCOMPARE(outcome.text, expected);
    // Equal totals alone are not enough: with two objects made, one destroyed twice and the other
    // leaked, destroyed is still 2. The dead-use count is there to tell that case apart.
    QCOMPARE(outcome.deadUses, 0);
    QCOMPARE(outcome.destroyed, outcome.made);
}

// Each row pairs the shape as written in one co_await statement with its bound form. The written
// one uses staticText() and the bound one heapText(), so the two are compared with different
// texts.
void CoroutineShapesTest::doubleDestroyedShapes_data()
{
    QTest::addColumn<Shape>("written");
    QTest::addColumn<Shape>("bound");
    QTest::newRow("capturing lambda coroutine called in place")
        << Shape(capturingLambdaCalledInPlace) << Shape(capturingLambdaNamed);
    QTest::newRow("capturing lambda as an argument") << Shape(capturingCallbackArgument) << Shape(capturingCallbackBound);
    QTest::newRow("QtConcurrent::run(capturing lambda)")
        << Shape(futureOfCapturingLambda) << Shape(futureOfCapturingLambdaBound);
    QTest::newRow("braced aggregate argument") << Shape(bracedAggregateArgument) << Shape(bracedAggregateBound);
    QTest::newRow("{...} argument making an aggregate")
        << Shape(bareBracesForAggregate) << Shape(bareBracesForAggregateBound);
    QTest::newRow("aggregate default argument = {}")
        << Shape(aggregateDefaultArgumentBraced) << Shape(aggregateDefaultArgumentBound);
    QTest::newRow("braced aggregate beside the co_await") << Shape(aggregateBesideAwait) << Shape(aggregateBesideAwaitBound);
    QTest::newRow("aggregate variable braced from a co_await")
        << Shape(aggregateBracedFromAwait) << Shape(aggregateBracedFromAwaitBound);
    QTest::newRow("(co_await f()) ? T(...) : T(...)") << Shape(conditionalMakingObject) << Shape(conditionalMakingObjectBound);
    QTest::newRow("c ? co_await f() : T(...)") << Shape(awaitInConditionalBranch) << Shape(awaitInConditionalBranchBound);
}

// Written inside the co_await statement, GCC 12 runs the destructors of the
// aggregate's members (a lambda's captures) twice; named first, they balance.
void CoroutineShapesTest::doubleDestroyedShapes()
{
    QFETCH(Shape, written);
    QFETCH(Shape, bound);

    // The bound form runs first and must balance on each compiler, with no expected failure.
    const Outcome named = run(bound);
    QCOMPARE(named.text, heapText());
    QCOMPARE(named.deadUses, 0);
    QCOMPARE(named.destroyed, named.made);

    const Outcome inPlace = run(written);
    QCOMPARE(inPlace.text, staticText());
    // The expectation covers just the next comparison. Should a faulty GCC balance the counts
    // after all, Qt Test reports an unexpected pass, which fails the row and shows that its entry
    // is out of date.
    if (faultyGcc)
        QEXPECT_FAIL("", "GCC 12 destroys this object twice; CONTRIBUTING.md asks for a name", Continue);
    QCOMPARE(inPlace.destroyed, inPlace.made);
}

void CoroutineShapesTest::loopbackAwaitables_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::newRow("co_await qCoro(reply, &QNetworkReply::finished)") << Shape(replySignalWithTemporary);
    QTest::newRow("co_await qCoro(reply).waitForFinished()") << Shape(replyMemberAwaitableWithTemporary);
    QTest::newRow("co_await client.get(path built inline)") << Shape(clientCallWithTemporary);
}

void CoroutineShapesTest::loopbackAwaitables()
{
    QFETCH(Shape, shape);
    const Outcome outcome = run(shape);
    // Each shape returns its tracked text followed by the reply body, so this covers both the
    // temporary and the network read.
    QCOMPARE(outcome.text, heapText() + QString::fromUtf8(shapeBody));
    QCOMPARE(outcome.deadUses, 0);
    QCOMPARE(outcome.destroyed, outcome.made);
}

// The shape crashes the process, so it runs in a child of this executable.
void CoroutineShapesTest::conditionWithoutLocals()
{
    QProcess child;
    // Starts this same executable with the one argument that main() looks for.
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childArgument)});
    // Waits up to two minutes. On a timeout the test stops here, before an exit status that does
    // not exist yet is read.
    QVERIFY(child.waitForFinished(120'000));
    // A crash shows in the exit status and a wrong text as exit code 1. The status is tested first
    // because the code means something only after a normal exit.
    const bool ranThrough = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (faultyGcc)
        QEXPECT_FAIL("", "GCC 12 crashes on co_await in a condition of a coroutine without variables", Continue);
    QVERIFY(ranThrough);
}

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], childArgument) == 0) {
        // The shape suspends on a timer, which needs an application object for its event loop.
        // This path skips the test runner, so the exit code speaks for the shape alone.
        QCoreApplication app(argc, argv);
        return test::runTaskValue(::conditionWithoutLocals()) == staticText() ? 0 : 1;
    }
    return test::runTestClasses<CoroutineShapesTest>(argc, argv);
}

#include "coroutine_shapes_test.moc"
