/*
 * Drives the client merge dialog against a faked backend: two clients are chosen, a preview
 * arrives, the absorbed client's name is typed and the merge is sent. The tests check both the
 * state of the dialog and the recorded requests. In requests and replies the source is the
 * absorbed client and the target the kept one, so choose(acme, beta) goes with
 * previewJson(beta.id, acme.id). Clients must be added to the fake before MergeHost is built,
 * because the dialog loads them while opening. Held replies fix the order of overlapping answers,
 * so that the states in between can be checked.
 */
#include "maintenance_test.h"

#include "app/core/json_reader.h"
#include "app/crm/clients/forms/client_form_widgets.h"
#include "app/crm/clients/forms/client_picker_dialog.h"
#include "app/crm/clients/maintenance/client_merge_dialog.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/tinted_note.h"
#include "maintenance_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_client_maintenance_routes.h"
#include "tests/support/test_env.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

namespace {

// Made anew by init() for each test and data row. The unnamed namespace keeps it apart from the
// variable of the same name in recycle_bin_test.cpp.
std::unique_ptr<SyncFixture> fixture;

Client clientOf(const QString &id, const QString &name)
{
    Client c;
    c.id = id;
    c.name = name;
    return c;
}

// `more` is a run of raw JSON members without outer braces or a leading comma. The names are fixed
// to "s" and "t", so a client name seen in the dialog cannot have come from the preview. Ids go in
// unescaped and must not contain quotes.
QByteArray previewJson(const QString &source, const QString &target, const QByteArray &more = {})
{
    QByteArray body = "{\"source\":{\"id\":\"" + source.toUtf8() + "\",\"name\":\"s\"},\"target\":{\"id\":\""
                      + target.toUtf8() + "\",\"name\":\"t\"}";
    // The comma is added only when something follows it; a trailing one would make the body
    // invalid JSON.
    if (!more.isEmpty())
        body += ',' + more;
    return body + '}';
}

// The dialog open over a themed window, its clients loaded.
struct MergeHost
{
    explicit MergeHost(bool dark = true)
        : host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1100, 820))
    {
        (void)host.show();
        // The window is shown first. open() returns a task that stays pending while the dialog is
        // up, so the dialog is fetched through current() once its clients have loaded; `dialog` is
        // null if none appeared in time.
        opening.emplace(ClientMergeDialog::open(&host.window, clientRepository()));
        (void)waitUntil([] { return ClientMergeDialog::current() && !ClientMergeDialog::current()->isLoadingClients(); });
        dialog = ClientMergeDialog::current();
    }
    // Both sides chosen and their preview settled.
    bool choose(const Client &keep, const Client &absorbed)
    {
        // The wait relies on isLoadingPreview() being true as soon as the second side is chosen,
        // otherwise it would end at once. True means only that the load is over: a failed preview
        // settles too, so callers check preview() or previewError() themselves.
        dialog->chooseKeep(keep);
        dialog->chooseAbsorbed(absorbed);
        return waitUntil([&] { return !dialog->isLoadingPreview(); });
    }
    [[nodiscard]] QString banners() { return shownBanners(&host.window).join(QLatin1Char('\n')); }

    // Declared first and therefore destroyed last, after the task of the dialog that lies over it.
    ThemedWindow host;
    // Optional because the task can only be started once the window is shown. It yields the
    // dialog's answer; mergeOutcomes() moves it out to wait for that.
    std::optional<QCoro::Task<bool>> opening;
    // Not owned, and dangling once a successful merge has closed the dialog.
    ClientMergeDialog *dialog = nullptr;
};

// Where a test chooses a pair, acme starts as the kept side and beta as the absorbed one; gamma is
// the client to switch to.
const Client acme = clientOf(QStringLiteral("k1"), QStringLiteral("Acme 澜海"));
const Client beta = clientOf(QStringLiteral("k2"), QStringLiteral("Beta 科技"));
const Client gamma = clientOf(QStringLiteral("k3"), QStringLiteral("Gamma"));

void addThree(FakeClientMaintenance &fake)
{
    for (const Client &c : {acme, beta, gamma})
        fake.addClient(c.id, c.name);
}

} // namespace

void ClientMergeTest::init()
{
    fixture = std::make_unique<SyncFixture>();
    // Set for each test, since localModeSendsNothing() leaves local mode switched on.
    useLocalDataMode(false);
}

void ClientMergeTest::cleanup()
{
    // Dialogs go before the fixture, so that none is left open when the backend behind it is
    // destroyed.
    closeAllDialogs();
    fixture.reset();
}

void ClientMergeTest::oneClientIsTooFew()
{
    FakeClientMaintenance fake(fixture->backend());
    fake.addClient(acme.id, acme.name);
    MergeHost h;
    // A merge needs two clients. With one, the dialog shows a notice in place of the choice of
    // sides.
    QCOMPARE(h.dialog->shownState(), QStringLiteral("tooFew"));
    QVERIFY(h.dialog->findChild<QWidget *>(QStringLiteral("mergeTooFew"))->isVisible());
    QVERIFY(!h.dialog->keepBox()->isVisible());
}

void ClientMergeTest::pickerSearchesTheSpaceWithoutTheOtherSide()
{
    FakeClientMaintenance fake(fixture->backend());
    // Names are padded to three digits, 客户000 to 客户349. The keyword 客户34 therefore matches just
    // 客户340 to 客户349; unpadded, client 34 would match as well.
    for (int i = 0; i < 350; ++i)
        fake.addClient(QStringLiteral("c%1").arg(i), QStringLiteral("客户%1").arg(i, 3, 10, QLatin1Char('0')));
    ThemedWindow host(AppThemeMode::dark, QSize(900, 700));
    (void)host.show();
    // The kept side is 客户340: the absorbed picker never offers it, and a
    // keyword reaches clients far past the first page.
    auto picking = ClientPickerDialog::pick(&host.window, QStringLiteral("被吸收客户（合并后删除）"), QStringLiteral("c340"),
                                            std::nullopt, clientRepository());
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<ClientPickerDialog *>(); }));
    auto *picker = DialogRoute::topmost()->findChild<ClientPickerDialog *>();
    // The timer has to be checked too: between typing and the request nothing is loading yet, and
    // the old results would pass for the new ones.
    auto searched = [&] { return !picker->debounceTimer()->isActive() && !picker->isLoading(); };
    QVERIFY(waitUntil(searched));
    // The first search has no keyword and fills one page up to the limit, far short of the 350
    // clients.
    QCOMPARE(picker->results().size(), std::size_t(ClientPickerDialog::pageLimit));
    // Without the debounce pause the following searches start as soon as the event loop runs.
    picker->setDebounceInterval(std::chrono::milliseconds(0));
    picker->searchInput()->setText(QStringLiteral(" 客户34 "));
    QVERIFY(waitUntil(searched));
    // The typed text had a space on each side; the request carries it trimmed.
    QCOMPARE(fixture->backend().requestsTo(QStringLiteral("/api/v1/clients")).back().query(QStringLiteral("search")),
             QStringLiteral("客户34"));
    QStringList ids;
    for (const Client &c : picker->results())
        ids.append(c.id);
    // Ten names match and the kept side, c340, is left out, which makes nine.
    QCOMPARE(ids.size(), 9);
    QVERIFY(!ids.contains(QStringLiteral("c340")));
    QVERIFY(ids.contains(QStringLiteral("c349")));
    picker->searchInput()->setText(QStringLiteral("无此客户"));
    // The empty view is part of the condition because a settled search alone could still be the
    // previous one.
    QVERIFY(waitUntil([&] { return searched() && picker->shownView() == picker->emptyView(); }));
    picker->searchInput()->setText(QStringLiteral("客户349"));
    QVERIFY(waitUntil([&] { return searched() && picker->rows().size() == 1; }));
    picker->rows().front()->activate();
    picker->confirmButton()->activate();
    // The task finishes only after the confirm button has been pressed, with the client of the
    // chosen row.
    const std::optional<Client> chosen = runTaskValue(std::move(picking));
    QVERIFY(chosen);
    QCOMPARE(chosen->id, QStringLiteral("c349"));
    QVERIFY(!DialogRoute::topmost());
}

void ClientMergeTest::confirmationIsExactAfterTrimming_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("exact") << QStringLiteral("Beta 科技") << true;
    QTest::newRow("surrounding spaces") << QStringLiteral("  Beta 科技 ") << true;
    QTest::newRow("other case") << QStringLiteral("beta 科技") << false;
    QTest::newRow("kept name") << QStringLiteral("Acme 澜海") << false;
    QTest::newRow("empty") << QString() << false;
}

// The preview has already arrived here, so the typed name is the only condition left open. It is
// compared with the absorbed client's name, case included. The dialog keeps the text as typed: "
// Beta 科技 " stays in confirmText() with its spaces and still enables the button.
void ClientMergeTest::confirmationIsExactAfterTrimming()
{
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    FakeClientMaintenance fake(fixture->backend());
    addThree(fake);
    fake.routePreview(previewJson(beta.id, acme.id));
    MergeHost h;
    QVERIFY(h.choose(acme, beta));
    QVERIFY(h.dialog->preview());
    const RecordedRequest asked = fixture->backend().requestsTo(FakeClientMaintenance::previewPath).back();
    QCOMPARE(asked.query(QStringLiteral("source_id")), beta.id);
    QCOMPARE(asked.query(QStringLiteral("target_id")), acme.id);
    // As typing does: the edit signal, not a programmatic text change.
    QLineEdit *edit = h.dialog->confirmField()->lineEdit();
    edit->setText(typed);
    Q_EMIT edit->textEdited(typed);
    QCOMPARE(h.dialog->confirmText(), typed);
    QCOMPARE(h.dialog->canConfirm(), enabled);
    QCOMPARE(h.dialog->mergeButton()->isActive(), enabled);
}

void ClientMergeTest::changingASideStartsOver()
{
    FakeClientMaintenance fake(fixture->backend());
    addThree(fake);
    fake.routePreview(previewJson(beta.id, acme.id));
    MergeHost h;
    QVERIFY(h.choose(acme, beta));
    h.dialog->setConfirmText(beta.name);
    QVERIFY(h.dialog->canConfirm());
    // Holding the reply keeps the dialog in the state between the new choice and its preview. The
    // new route has to be set before chooseKeep(), which sends the request.
    auto hold = std::make_shared<ReplyHold>();
    fixture->backend().route("GET", FakeClientMaintenance::previewPath,
                             FakeReply::json(previewJson(beta.id, gamma.id)).heldBy(hold));
    h.dialog->chooseKeep(gamma);
    // The typed name confirmed the old pair, so it is cleared both in the dialog's state and in
    // the field.
    QCOMPARE(h.dialog->confirmText(), QString());
    QCOMPARE(h.dialog->confirmField()->text(), QString());
    QVERIFY(!h.dialog->preview());
    h.dialog->setConfirmText(beta.name);
    // The right name is not enough while there is no preview for the pair on show.
    QVERIFY(!h.dialog->canConfirm());
    QVERIFY(h.dialog->isLoadingPreview());
    hold->release();
    QVERIFY(waitUntil([&] { return !h.dialog->isLoadingPreview(); }));
    // What was typed while the new preview loaded counts once it has arrived.
    QVERIFY(h.dialog->canConfirm());
    QVERIFY(h.dialog->warningBox()->text().contains(QStringLiteral("并入「Gamma」")));
}

void ClientMergeTest::latePreviewForTheOldPairIsDropped()
{
    FakeClientMaintenance fake(fixture->backend());
    addThree(fake);
    MergeHost h;
    auto hold = std::make_shared<ReplyHold>();
    // Answers are handed out in order of request: the first pair gets the held preview, the second
    // pair the 500.
    fixture->backend().routeSequence("GET", FakeClientMaintenance::previewPath,
                                     {FakeReply::json(previewJson(beta.id, acme.id)).heldBy(hold),
                                      FakeReply::json(R"({"detail":"预览失败"})", 500)});
    h.dialog->chooseKeep(acme);
    h.dialog->chooseAbsorbed(beta);
    // The first request must have taken the held answer before the side changes, or the second
    // pair could be given it.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    h.dialog->chooseAbsorbed(gamma);
    QVERIFY(waitUntil([&] { return bool(h.dialog->previewError()); }));
    hold->release();
    // A dropped answer leaves nothing to wait for, so a fixed pause gives it time to arrive. Taken
    // over by mistake, it would fill preview() and replace the error.
    QTest::qWait(100);
    QVERIFY(!h.dialog->preview());
    // The dialog shows its own fixed text, not the detail sent by the server.
    QCOMPARE(h.dialog->previewError(), std::optional<QString>(QStringLiteral("获取预览失败，请稍后重试")));
    // Neither name may unlock the button: beta belongs to the dropped pair, and gamma's preview
    // failed.
    h.dialog->setConfirmText(beta.name);
    QVERIFY(!h.dialog->canConfirm());
    h.dialog->setConfirmText(gamma.name);
    QVERIFY(!h.dialog->canConfirm());
    QVERIFY(!h.dialog->mergeButton()->isActive());
}

void ClientMergeTest::previewLinesInTableOrder()
{
    // The members are in another order than the lines expected below and hold odd values on
    // purpose: a count of 0, a fraction, a count under an unlisted key, a field without a key and
    // a tag that is a number.
    const auto body = json::parse(previewJson(QStringLiteral("s1"), QStringLiteral("t1"),
                                              R"("relation_counts": {"events": 2, "contacts": 0, "quotations": 1.9, "other": 4},
                                                 "fields_to_fill": [{"field": "phone", "label": "电话"}, {"label": "网址", "source_value": null}],
                                                 "fields_kept": [{"label": "地址"}],
                                                 "tags_union": ["重点", 7],
                                                 "default_project_fill": true)"));
    const ClientMergePreview preview = ClientMergePreview::fromReader(readObject(*body));
    QCOMPARE(preview.sourceId, QStringLiteral("s1"));
    // Fractions are cut, not rounded: 1.9 gives 1.
    QCOMPARE(preview.relationCounts.value(QStringLiteral("quotations")), qint64(1));
    FakeClientMaintenance fake(fixture->backend());
    addThree(fake);
    // Reuses the same body for the chosen pair by turning "s1" into "k2" and "t1" into "k1". The
    // quotes in the patterns limit the change to whole values.
    fake.routePreview(json::dumpBytes(*body).replace("\"s1\"", "\"k2\"").replace("\"t1\"", "\"k1\""));
    MergeHost h;
    QVERIFY(h.choose(acme, beta));
    // Contacts come before events although the JSON has them the other way round, and a count of 0
    // still gets its line. "other" and fields_kept give no line, and the tag 7 is shown as text.
    QCOMPARE(h.dialog->previewLines(),
             (QStringList{QStringLiteral("联系人 0"), QStringLiteral("日程 2"), QStringLiteral("报价 1"),
                          QStringLiteral("补空字段（保留方为空时填充）：电话、网址"), QStringLiteral("合并标签：重点、7"),
                          QStringLiteral("将继承被吸收客户的默认项目")}));
    // The names are those of the chosen clients; the preview itself said "s" and "t".
    QCOMPARE(h.dialog->warningBox()->text(),
             QStringLiteral("「Beta 科技」的全部数据将并入「Acme 澜海」，该客户随即删除且不进入回收站，操作不可恢复。"));
}

// Four of the rows answer with status 200: a value of the wrong type fails the whole preview just
// as a refusal does, and no part of it is shown.
void ClientMergeTest::unreadablePreviewsFail_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("source id a number") << QByteArray(R"({"source":{"id":2},"target":{"id":"k1"}})") << 200;
    QTest::newRow("name not text") << QByteArray(R"({"source":{"id":"k2","name":[]},"target":{"id":"k1"}})") << 200;
    QTest::newRow("flag not a flag") << QByteArray(R"({"source":{"id":"k2"},"target":{"id":"k1"},"default_project_fill":"yes"})")
                                     << 200;
    QTest::newRow("refused") << QByteArray(R"({"detail":"无权限"})") << 403;
    QTest::newRow("no object") << QByteArray("[]") << 200;
}

void ClientMergeTest::unreadablePreviewsFail()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    FakeClientMaintenance fake(fixture->backend());
    addThree(fake);
    fake.routePreview(body, status);
    MergeHost h;
    // Settling is all that choose() reports, so this holds although the preview fails.
    QVERIFY(h.choose(acme, beta));
    QVERIFY(!h.dialog->preview());
    QCOMPARE(h.dialog->previewError(), std::optional<QString>(QStringLiteral("获取预览失败，请稍后重试")));
    QVERIFY(h.dialog->findChild<QWidget *>(QStringLiteral("mergePreviewError"))->isVisible());
    // Without a readable preview the button is hidden altogether, not merely inactive.
    QVERIFY(!h.dialog->mergeButton()->isVisible());
}

// Only a real boolean true counts as merged. Status 200 with success false, or with the text
// "true", is a failure, while an empty message or a count written as 3.0 does no harm.
void ClientMergeTest::mergeOutcomes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("merged");
    QTest::newRow("success, empty message") << QByteArray(R"({"success": true, "message": ""})") << 200 << true;
    QTest::newRow("success with counts") << QByteArray(R"({"success": true, "message": "已合并", "moved_followups": 3.0})") << 200
                                         << true;
    QTest::newRow("success false") << QByteArray(R"({"success": false, "message": "冲突"})") << 200 << false;
    QTest::newRow("server error") << QByteArray(R"({"detail": "坏了"})") << 500 << false;
    QTest::newRow("success not a flag") << QByteArray(R"({"success": "true"})") << 200 << false;
}

void ClientMergeTest::mergeOutcomes()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(bool, merged);
    FakeClientMaintenance fake(fixture->backend());
    addThree(fake);
    fake.routePreview(previewJson(beta.id, acme.id));
    fake.routeMerge(answer, status);
    MergeHost h;
    QVERIFY(h.choose(acme, beta));
    h.dialog->setConfirmText(beta.name);
    // A successful merge deletes the dialog. The QPointer turns null then, whereas h.dialog would
    // keep the old address.
    QPointer<ClientMergeDialog> dialog = h.dialog;
    h.dialog->mergeButton()->activate();
    if (merged) {
        // Waits for the task from open(), which answers true after a merge.
        QVERIFY(runTaskValue(std::move(*h.opening)));
        QVERIFY(!dialog);
        QVERIFY(h.banners().contains(QStringLiteral("|")));
    } else {
        // On failure the dialog stays open and the task from open() stays pending, so the dialog's
        // own flag is watched instead.
        QVERIFY(waitUntil([&] { return !dialog->isMerging(); }));
        QVERIFY(h.banners().contains(QStringLiteral("合并失败，请稍后重试")));
        // Everything stays for another try.
        QCOMPARE(dialog->keepClient()->id, acme.id);
        QCOMPARE(dialog->absorbedClient()->id, beta.id);
        QVERIFY(dialog->preview());
        QCOMPARE(dialog->confirmText(), beta.name);
        QVERIFY(dialog->mergeButton()->isActive());
    }
    const RecordedRequest sent = fixture->backend().requestsTo(FakeClientMaintenance::mergePath).back();
    // Checked for failed merges as well. The absorbed client k2 is the source and the kept k1 the
    // target; the body holds nothing else, as device_id travels in the query.
    QCOMPARE(json::parse(sent.body)->dump(), std::string(R"({"source_id":"k2","target_id":"k1"})"));
    QVERIFY(!sent.query(QStringLiteral("device_id")).isEmpty());
}

void ClientMergeTest::localModeSendsNothing()
{
    // The mode is switched before the repository is asked for, so that the repository fetched is
    // one for local mode.
    useLocalDataMode(true);
    std::shared_ptr<ClientRepository> repo = clientRepository();
    QVERIFY(!runTaskValue(repo->mergePreview(beta.id, acme.id)));
    QVERIFY(!runTaskValue(repo->merge(beta.id, acme.id)));
    // Counts requests to any path, so a stray call elsewhere would fail the test too.
    QCOMPARE(fixture->backend().requests().size(), 0);
}

void ClientMergeTest::dialogInBothPalettes()
{
    for (const bool dark : {true, false}) {
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        FakeClientMaintenance fake(fixture->backend());
        addThree(fake);
        fake.routePreview(previewJson(beta.id, acme.id, R"("relation_counts": {"contacts": 3, "followups": 8, "contracts": 1},
                                                         "fields_to_fill": [{"label": "电话"}, {"label": "网址"}],
                                                         "tags_union": ["重点", "老客户"])"));
        MergeHost h(dark);
        QVERIFY(h.choose(acme, beta));
        h.dialog->setConfirmText(beta.name);
        QVERIFY(h.dialog->mergeButton()->isVisible() && h.dialog->mergeButton()->isActive());
        // Compares the colour the button is heading for, which does not depend on how far its
        // fade-in has got.
        QCOMPARE(h.dialog->mergeButton()->targetFill(), withAlpha(palette.danger, 0.12));
        QVERIFY(h.dialog->warningBox()->isVisible());
        QCOMPARE(h.dialog->warningBox()->tint(), palette.warning);
        QCOMPARE(h.dialog->keepBox()->shownText(), acme.name);
        QTest::qWait(200); // the button's fade-in
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("client_merge_preview_%1.png").arg(paletteSuffix(dark))));
        // Closes this pass's dialog so that ClientMergeDialog::current() cannot return it to the
        // next MergeHost.
        closeAllDialogs();
    }
}

} // namespace corvana::test
