/*
 * Checks the client picker against a repository whose reads hang until the test answers them.
 * DelayedRepository records each list or by-id read with a PendingAnswer; the test chooses one,
 * gives it a page, a client or an error, and looks at the picker right afterwards. Since answers
 * can come in any order, even after closing, the races between loading, typing, tapping and
 * closing are played through without relying on timing. Opened joins window, repository and picker
 * and gathers the clients handed out. A read can be answered only after the picker has started it,
 * so the index used in listCalls must already exist.
 */
#include "client_picker_test.h"

#include "widget_host.h"

#include "app/crm/clients/forms/client_picker_dialog.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"
#include "tests/support/test_env.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

using namespace corvana;
using namespace std::chrono_literals;

namespace {

// One answer the test gives when it likes; the waiting read has taken it on return.
class PendingAnswer : public QObject
{
    Q_OBJECT
public:
    void answer(ClientPage page)
    {
        // The result is stored before the signal goes out, because the waiting read takes it from
        // here when it resumes.
        m_page = std::move(page);
        deliver();
    }
    void answer(std::optional<Client> client)
    {
        m_client = std::move(client);
        deliver();
    }
    void raise()
    {
        // Makes the waiting read throw. The flag is tested before the stored page or client, so
        // those play no part.
        m_raise = true;
        deliver();
    }

    ClientPage m_page{};
    std::optional<Client> m_client{};
    bool m_raise = false;

Q_SIGNALS:
    void ready();

private:
    // Emits the signal and then turns the event loop, so that the read and the picker code
    // awaiting it have run when answer() or raise() returns. Without this a test would look at the
    // picker before the answer had reached it.
    void deliver()
    {
        // The awaiting read resumes through the event loop.
        Q_EMIT ready();
        // Several rounds, because one resumed coroutine can queue the next. processEvents()
        // handles what is pending and does not wait for time to pass.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

// Reads wait for the test to answer them, in whatever order it picks.
class DelayedRepository : public ClientRepository
{
public:
    // One list read the picker has begun: what it asked for and the handle to answer it. Entries
    // stay after their answer, so an index is the number of the call, counted from 0, and does not
    // shift.
    struct ListCall
    {
        ClientQuery query;
        std::shared_ptr<PendingAnswer> pending;
    };

    [[nodiscard]] bool isLocal() const override { return true; }

    QCoro::Task<ClientPage> list(ClientQuery query) override
    {
        // Held by this coroutine and by listCalls alike, so the object that sends the signal lives
        // as long as the wait for it.
        auto pending = std::make_shared<PendingAnswer>();
        // Recorded before the wait, so the test sees the call as soon as the picker has made it.
        listCalls.push_back({query, pending});
        auto ready = qCoro(pending.get(), &PendingAnswer::ready);
        co_await ready;
        // Thrown after resuming, so the error comes out of the picker's own co_await, as it would
        // from a read that broke off.
        if (pending->m_raise)
            throw std::runtime_error("backend down");
        ClientPage page = pending->m_page;
        co_return page;
    }

    QCoro::Task<std::optional<Client>> getById(QString id) override
    {
        // Works like list() but records in byIdCalls, so a test can answer the two reads of one
        // opening in either order.
        auto pending = std::make_shared<PendingAnswer>();
        byIdCalls.push_back({id, pending});
        auto ready = qCoro(pending.get(), &PendingAnswer::ready);
        co_await ready;
        if (pending->m_raise)
            throw std::runtime_error("backend down");
        std::optional<Client> client = pending->m_client;
        co_return client;
    }

    // The three writes only complete the interface: they change nothing and finish without
    // waiting.
    QCoro::Task<std::optional<Client>> create(ClientWriteRequest) override { co_return std::nullopt; }
    QCoro::Task<std::optional<Client>> update(QString, ClientWriteRequest) override { co_return std::nullopt; }
    QCoro::Task<bool> remove(QString) override { co_return false; }

    std::vector<ListCall> listCalls;
    std::vector<std::pair<QString, std::shared_ptr<PendingAnswer>>> byIdCalls;
};

Client company(const QString &id, const QString &name, std::optional<QString> industry = std::nullopt)
{
    Client client;
    client.id = id;
    client.name = name;
    client.industry = std::move(industry);
    return client;
}

// `total` is the number of matches and may be larger than `count`: pageOf(100, 250) is a list that
// was cut off. Ids are the prefix and a number, so pageOf(2, 2, "new") holds "new0" and "new1",
// and different prefixes tell the answers of two loads apart.
ClientPage pageOf(int count, qint64 total, const QString &prefix = QStringLiteral("c"))
{
    ClientPage page;
    for (int i = 0; i < count; ++i)
        page.items.push_back(company(prefix + QString::number(i), QStringLiteral("公司") + prefix + QString::number(i)));
    page.total = total;
    return page;
}

// Lists the rows on screen in order, with a pinned one included, which is why it can differ from
// the page that was loaded.
QStringList rowIds(const ClientPickerDialog *picker)
{
    QStringList ids;
    for (const ClientPickerRow *row : picker->rows())
        ids.append(row->client().id);
    return ids;
}

// Sends real mouse events, so a button that is not active has the chance to refuse the click.
void tap(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Gives null if no row has the id. Taps and loads can change the rows, so tests look a row up
// again instead of keeping the pointer.
ClientPickerRow *rowOf(const ClientPickerDialog *picker, const QString &id)
{
    for (ClientPickerRow *row : picker->rows())
        if (row->client().id == id)
            return row;
    return nullptr;
}

// A window with the picker open over it, its answers in `chosen`.
struct Opened : test::ThemedWindow
{
    // Shows the window and then opens the picker over it. Opening starts a list read at once, and
    // a by-id read too if `currentId` is given, so they are already waiting for an answer when the
    // constructor ends.
    explicit Opened(std::optional<QString> currentId = std::nullopt, AppThemeMode mode = AppThemeMode::light,
                    const AppPalette *palette = nullptr)
        : ThemedWindow(mode, QSize(760, 760))
        , repository(std::make_shared<DelayedRepository>())
    {
        shown = show();
        route = ClientPickerDialog::open(&window, std::move(currentId),
                                         [this](const Client &client) {
                                             chosen.push_back(client);
                                             // Noted inside the callback, the only moment that
                                             // shows whether the dialog had left the screen before
                                             // the choice was handed out. A route already deleted
                                             // counts as gone too.
                                             routeGoneWhenChosen = !route || !route->isVisible();
                                         },
                                         repository, palette);
        picker = route->findChild<ClientPickerDialog *>();
    }

    // Held here as well as by the picker, so the pending reads can still be answered after the
    // dialog has closed.
    std::shared_ptr<DelayedRepository> repository;
    QPointer<DialogRoute> route;
    QPointer<ClientPickerDialog> picker;
    std::vector<Client> chosen;
    bool routeGoneWhenChosen = false;
    bool shown = false;
};

} // namespace

void ClientPickerTest::cleanup()
{
    // Ends whatever a test left open, so that the next one starts without a route. The loop relies
    // on finish() taking the route off the top.
    while (DialogRoute *route = DialogRoute::topmost())
        route->finish(DialogRoute::gone);
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() == nullptr; }, 1s));
}

void ClientPickerTest::typingRunsOneLoadAfterThePause()
{
    Opened opened;
    ClientPickerDialog *picker = opened.picker;
    QVERIFY(picker);
    // Opening asks for the first 100 in the default order, without a keyword.
    QCOMPARE(opened.repository->listCalls.size(), size_t(1));
    const ClientQuery &first = opened.repository->listCalls.front().query;
    QCOMPARE(first.offset, 0);
    QCOMPARE(first.limit, 100);
    QVERIFY(!first.search);
    QVERIFY(!first.sortBy);
    QVERIFY(!first.includeFacets);
    QCOMPARE(picker->debounceTimer()->interval(), 300);
    for (const char key : {'a', 'b', 'c'}) {
        QTest::keyClick(picker->searchInput()->lineEdit(), key);
        QVERIFY(picker->debounceTimer()->isActive());
        // The timer is running and there is still only the opening load, so a key alone does not
        // cause a read.
        QCOMPARE(opened.repository->listCalls.size(), size_t(1));
    }
    QCOMPARE(picker->searchInput()->text(), QStringLiteral("abc"));
    // Ends as soon as the load is there; the limit of 2 s leaves plenty of room for the pause of
    // 300 ms.
    QVERIFY(test::waitUntil([&] { return opened.repository->listCalls.size() == 2; }, 2s));
    QCOMPARE(opened.repository->listCalls.back().query.search, std::optional<QString>(QStringLiteral("abc")));
    // Longer than the pause. If one of the earlier keys had left a load of its own behind, it
    // would be counted by now and make three.
    QTest::qWait(400);
    QCOMPARE(opened.repository->listCalls.size(), size_t(2));
}

void ClientPickerTest::anOlderLoadNeverReplacesANewerOne()
{
    Opened opened;
    ClientPickerDialog *picker = opened.picker;
    picker->searchInput()->setText(QStringLiteral("新"));
    // Called directly, past the typing pause. Call 0 from the opening and call 1 for "新" are now
    // both unanswered.
    picker->load();
    QCOMPARE(opened.repository->listCalls.size(), size_t(2));
    // The newer call is answered first, the reverse of the order in which the two were made.
    opened.repository->listCalls[1].pending->answer(pageOf(2, 2, QStringLiteral("new")));
    QCOMPARE(rowIds(picker), QStringList({QStringLiteral("new0"), QStringLiteral("new1")}));
    // The slow first answer, a page and then a raised error, changes nothing.
    opened.repository->listCalls[0].pending->answer(pageOf(5, 5, QStringLiteral("old")));
    QCOMPARE(rowIds(picker), QStringList({QStringLiteral("new0"), QStringLiteral("new1")}));
    QCOMPARE(picker->shownView(), picker->listView());
    picker->load();
    picker->load();
    // Calls 2 and 3 come from the two loads above. Call 3 delivers its page, after which the error
    // of call 2 may set neither the error text nor other rows.
    opened.repository->listCalls[3].pending->answer(pageOf(1, 1, QStringLiteral("latest")));
    opened.repository->listCalls[2].pending->raise();
    QVERIFY(!picker->errorText());
    QCOMPARE(rowIds(picker), QStringList({QStringLiteral("latest0")}));
}

void ClientPickerTest::longResultsEndWithTheClosingLine_data()
{
    // A page has at most 100 rows, and the closing line is for totals beyond that: 250 matches get
    // it, exactly 100 do not. An empty `closing` means that no line is expected.
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("closing");
    QTest::newRow("250 matches") << 100 << qint64(250)
                                 << QStringLiteral("匹配 250 个，仅显示前 100 条，请输入更多关键词缩小范围");
    QTest::newRow("exactly 100") << 100 << qint64(100) << QString();
    QTest::newRow("a few") << 3 << qint64(3) << QString();
}

void ClientPickerTest::longResultsEndWithTheClosingLine()
{
    QFETCH(int, count);
    QFETCH(qint64, total);
    QFETCH(QString, closing);
    Opened opened;
    ClientPickerDialog *picker = opened.picker;
    QCOMPARE(picker->shownView(), picker->loadingView());
    opened.repository->listCalls[0].pending->answer(pageOf(count, total));
    QCOMPARE(picker->shownView(), picker->listView());
    QCOMPARE(picker->rows().size(), count);
    QCOMPARE(picker->total(), total);
    if (closing.isEmpty()) {
        // The line must not exist at all, not merely be empty.
        QVERIFY(!picker->closingLine());
        return;
    }
    QVERIFY(picker->closingLine());
    QCOMPARE(picker->closingLine()->plainText(), closing);
    QCOMPARE(picker->closingLine()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

void ClientPickerTest::linkedCompanyIsPinned()
{
    Opened opened(QStringLiteral("linked"));
    ClientPickerDialog *picker = opened.picker;
    QCOMPARE(opened.repository->byIdCalls.size(), size_t(1));
    QCOMPARE(opened.repository->byIdCalls[0].first, QStringLiteral("linked"));
    opened.repository->listCalls[0].pending->answer(pageOf(2, 2));
    // The list has arrived but the linked company has not, so there is nothing yet that could be
    // confirmed.
    QVERIFY(!picker->confirmButton()->isActive());
    opened.repository->byIdCalls[0].second->answer(std::optional<Client>(company(QStringLiteral("linked"),
                                                                                 QStringLiteral("澜序科技"))));
    // A page of two gives three rows: the linked company is not in the page and is put on top of
    // it.
    QCOMPARE(rowIds(picker), QStringList({QStringLiteral("linked"), QStringLiteral("c0"), QStringLiteral("c1")}));
    QCOMPARE(picker->rows().first()->subtitle(), QStringLiteral("当前关联"));
    QVERIFY(picker->rows().first()->isSelected());
    QVERIFY(picker->confirmButton()->isActive());

    // A listed choice needs no pin; searched away, it is pinned as "已选".
    tap(rowOf(picker, QStringLiteral("c1")));
    // With the choice moved to "c1", the linked company loses its pin and the three rows become
    // two.
    QCOMPARE(rowIds(picker), QStringList({QStringLiteral("c0"), QStringLiteral("c1")}));
    QVERIFY(rowOf(picker, QStringLiteral("c1"))->isSelected());
    QVERIFY(!rowOf(picker, QStringLiteral("c0"))->isSelected());
    picker->searchInput()->setText(QStringLiteral("x"));
    picker->load();
    opened.repository->listCalls.back().pending->answer(pageOf(1, 1, QStringLiteral("x")));
    QCOMPARE(rowIds(picker), QStringList({QStringLiteral("c1"), QStringLiteral("x0")}));
    // A pinned row says why it is there: "当前关联" for the company linked at the opening, "已选" for
    // one chosen since.
    QCOMPARE(picker->rows().first()->subtitle(), QStringLiteral("已选"));
}

void ClientPickerTest::aTapBeforeTheLinkedCompanyArrivesWins()
{
    Opened opened(QStringLiteral("linked"));
    ClientPickerDialog *picker = opened.picker;
    ClientPage page = pageOf(1, 1);
    page.items.front().industry = QStringLiteral("信息科技-软件");
    opened.repository->listCalls[0].pending->answer(page);
    // A row that is not pinned shows its industry as the subtitle.
    QCOMPARE(picker->rows().first()->subtitle(), QStringLiteral("信息科技-软件"));
    tap(picker->rows().first());
    // Answers the by-id read after the tap. A linked company arriving late may fill an empty
    // choice but not replace one the user made, and it gets no pinned row either.
    opened.repository->byIdCalls[0].second->answer(std::optional<Client>(company(QStringLiteral("linked"),
                                                                                 QStringLiteral("澜序科技"))));
    QCOMPARE(picker->selected()->id, QStringLiteral("c0"));
    QCOMPARE(rowIds(picker), QStringList({QStringLiteral("c0")}));
}

void ClientPickerTest::failuresShowTheErrorWithRetry_data()
{
    // A read can fail in two ways: by returning a page marked as failed, or by throwing. Both must
    // lead to the same view and text.
    QTest::addColumn<bool>("raised");
    QTest::newRow("failed page") << false;
    QTest::newRow("raised error") << true;
}

void ClientPickerTest::failuresShowTheErrorWithRetry()
{
    QFETCH(bool, raised);
    Opened opened(QStringLiteral("linked"));
    ClientPickerDialog *picker = opened.picker;
    if (raised) {
        opened.repository->listCalls[0].pending->raise();
    } else {
        ClientPage failed;
        failed.failed = true;
        opened.repository->listCalls[0].pending->answer(failed);
    }
    // The linked company failing changes nothing on screen either.
    opened.repository->byIdCalls[0].second->raise();
    QVERIFY(!picker->selected());
    QCOMPARE(picker->errorText(), std::optional<QString>(QStringLiteral("加载失败，请稍后重试")));
    QCOMPARE(picker->shownView(), picker->errorView());
    QVERIFY(picker->errorView()->isVisible());
    QCOMPARE(picker->retryButton()->label(), QStringLiteral("重试"));
    tap(picker->retryButton());
    // Retry starts a new read at once, without the typing pause, and brings the loading view back.
    QCOMPARE(opened.repository->listCalls.size(), size_t(2));
    QCOMPARE(picker->shownView(), picker->loadingView());
    opened.repository->listCalls[1].pending->answer(pageOf(1, 1));
    QCOMPARE(picker->shownView(), picker->listView());
    QVERIFY(!picker->errorText());
}

void ClientPickerTest::nothingFoundShowsTheEmptyView()
{
    Opened opened;
    ClientPickerDialog *picker = opened.picker;
    // A page without items is a proper answer and not a failure, so it has a view of its own.
    opened.repository->listCalls[0].pending->answer(pageOf(0, 0));
    QCOMPARE(picker->shownView(), picker->emptyView());
    QVERIFY(picker->emptyView()->isVisible());
    QVERIFY(picker->rows().isEmpty());
    bool titled = false;
    // Goes through the labels by their text, so the check does not depend on how the view is laid
    // out.
    for (QLabel *label : picker->emptyView()->findChildren<QLabel *>())
        titled = titled || label->text() == QStringLiteral("未找到公司");
    QVERIFY(titled);
}

void ClientPickerTest::confirmNeedsAChoiceAndAnswersAfterClosing()
{
    Opened opened;
    ClientPickerDialog *picker = opened.picker;
    opened.repository->listCalls[0].pending->answer(pageOf(3, 3));
    QVERIFY(!picker->confirmButton()->isActive());
    // Without a choice the click must have no effect: the dialog stays open and, as the single
    // entry in `chosen` later shows, nothing is handed out.
    tap(picker->confirmButton());
    QVERIFY(opened.route && opened.route->isVisible());
    tap(rowOf(picker, QStringLiteral("c2")));
    QVERIFY(picker->confirmButton()->isActive());
    tap(picker->confirmButton());
    // The choice is handed out once, and `routeGoneWhenChosen` confirms that the dialog had left
    // the screen by then.
    QCOMPARE(opened.chosen.size(), size_t(1));
    QCOMPARE(opened.chosen.front().id, QStringLiteral("c2"));
    QVERIFY(opened.routeGoneWhenChosen);
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() == nullptr; }, 1s));
}

void ClientPickerTest::cancelAndLateAnswersSelectNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("取消") << QStringLiteral("取消");
    QTest::newRow("close control") << QStringLiteral("close");
    QTest::newRow("Escape") << QStringLiteral("escape");
}

void ClientPickerTest::cancelAndLateAnswersSelectNothing()
{
    QFETCH(QString, how);
    Opened opened(QStringLiteral("linked"));
    ClientPickerDialog *picker = opened.picker;
    // A choice made, a search typed and both first answers still out.
    picker->choose(company(QStringLiteral("c7"), QStringLiteral("已点")));
    // Typing leaves a load waiting in the timer. Closing has to stop that timer, or a second list
    // read would start afterwards; the count of 1 at the end checks this.
    picker->searchInput()->setText(QStringLiteral("abc"));
    QVERIFY(picker->debounceTimer()->isActive());
    if (how == QStringLiteral("close"))
        tap(opened.route->findChild<DialogFrame *>()->closeButton());
    else if (how == QStringLiteral("escape"))
        QTest::keyClick(opened.route, Qt::Key_Escape);
    else
        tap(picker->cancelButton());
    QVERIFY(picker->isClosed());
    QVERIFY(!picker->debounceTimer()->isActive());
    // Both reads from the opening are answered only now, after the closing.
    opened.repository->listCalls[0].pending->answer(pageOf(4, 4));
    opened.repository->byIdCalls[0].second->answer(std::optional<Client>(company(QStringLiteral("linked"),
                                                                                 QStringLiteral("澜序科技"))));
    if (picker) {
        QVERIFY(picker->results().empty());
        QCOMPARE(picker->selected()->id, QStringLiteral("c7"));
    }
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() == nullptr; }, 1s));
    QVERIFY(test::waitUntil([&] { return !opened.picker; }, 1s));
    QCOMPARE(opened.repository->listCalls.size(), size_t(1));
    // "c7" was chosen but not confirmed, so the callback must not have run.
    QVERIFY(opened.chosen.empty());
}

void ClientPickerTest::pickerInBothPalettes()
{
    for (const bool dark : {true, false}) {
        // The host in the other palette: the picker follows the one it is given.
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        Opened opened(QStringLiteral("linked"), dark ? AppThemeMode::light : AppThemeMode::dark, &palette);
        ClientPickerDialog *picker = opened.picker;
        // Taken before any read is answered, so the picture has the loading view.
        QVERIFY(test::saveWindowPicture(&opened.window, QStringLiteral("client-picker-loading-")
                                                            + test::paletteSuffix(dark) + QStringLiteral(".png")));
        ClientPage page = pageOf(100, 250);
        // The first three rows are the awkward ones: a very long name, an empty one and one in
        // small Latin letters.
        page.items[0].name = QStringLiteral("上海澜序信息科技有限公司华东区域销售与服务中心（浦东新区张江高科技园区分部）");
        page.items[0].industry = QStringLiteral("信息科技-软件");
        page.items[1].name = QString();
        page.items[2].name = QStringLiteral("acme");
        opened.repository->listCalls[0].pending->answer(page);
        opened.repository->byIdCalls[0].second->answer(std::optional<Client>(company(QStringLiteral("linked"),
                                                                                     QStringLiteral("澜序科技"),
                                                                                     QStringLiteral("大消费-零售"))));
        // Compares addresses: the picker has to use the very palette it was given, not one that
        // looks the same.
        QCOMPARE(&AppPalette::of(picker), &palette);
        QTest::qWait(200); // the enabled "确认" fades in
        QVERIFY(test::saveWindowPicture(&opened.window, QStringLiteral("client-picker-")
                                                            + test::paletteSuffix(dark) + QStringLiteral(".png")));
        // A company without a name still gets a letter, "C", and "acme" is raised to "A".
        QCOMPARE(ClientPickerRow::badgeLetter(page.items[1].name), QStringLiteral("C"));
        QCOMPARE(ClientPickerRow::badgeLetter(page.items[2].name), QStringLiteral("A"));
        // The pinned, chosen row: its badge in the accent.
        ClientPickerRow *pinned = picker->rows().first();
        QVERIFY(pinned->isVisible());
        QImage panel = opened.route->grab().toImage();
        const QPoint badgeEdge = pinned->mapTo(opened.route, QPoint(14, pinned->height() / 2));
        // Widget positions are in logical pixels and the grabbed image is in device pixels, so the
        // point is scaled: (14, 30) at a ratio of 2 is read at (28, 60).
        QCOMPARE(panel.pixelColor(badgeEdge * panel.devicePixelRatio()).rgb(), palette.accent.rgb());
        QCOMPARE(picker->closingLine()->currentStyle().color, palette.textSecondary);
        ClientPage failed;
        failed.failed = true;
        picker->load();
        // The load just made is the last entry, so back() answers that one.
        opened.repository->listCalls.back().pending->answer(failed);
        QVERIFY(test::saveWindowPicture(&opened.window, QStringLiteral("client-picker-error-")
                                                            + test::paletteSuffix(dark) + QStringLiteral(".png")));
        picker->load();
        opened.repository->listCalls.back().pending->answer(pageOf(0, 0));
        QVERIFY(test::saveWindowPicture(&opened.window, QStringLiteral("client-picker-empty-")
                                                            + test::paletteSuffix(dark) + QStringLiteral(".png")));
        // With a choice made and an empty page, the pinned row is all the list holds: the chosen
        // company stays in view although the search found nothing.
        picker->choose(company(QStringLiteral("x"), QStringLiteral("x")));
        picker->load();
        opened.repository->listCalls.back().pending->answer(pageOf(0, 0));
        QCOMPARE(rowIds(picker), QStringList({QStringLiteral("x")}));
        // Closes this round's dialog before the other palette has its turn.
        picker->cancel();
    }
}

#include "client_picker_test.moc"

#include "moc_client_picker_test.cpp"
