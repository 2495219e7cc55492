/*
 * Tests the import wizard and the import history page as real widgets in a themed window over a
 * fake backend. Harness structs own the backend, the window and the page, and record what the page
 * asks of its host, such as closing, opening a route or syncing. Tests move the wizard by calling
 * its methods or clicking its buttons, then compare its state, the visible step, the banners and
 * the uploads sent. Replies that are held back let a test look at the screen while a request is
 * under way. Banners are compared as "title|message".
 */
#include "clients_ui_test.h"

#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/crm/clients/import/import_batch_repository.h"
#include "app/crm/clients/import/import_history_page.h"
#include "app/crm/clients/import/import_duplicate_step.h"
#include "app/crm/clients/import/import_mapping_step.h"
#include "app/crm/clients/import/import_preview_step.h"
#include "app/crm/clients/import/import_steps.h"
#include "app/crm/clients/import/import_wizard.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/sync_runner.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/horizontal_stepper.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/toggle_switch.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_import_routes.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

namespace {

using import_routes::Refusal;

// The first header carries the " *" of a required column, while the mapping is keyed by the name
// without it. The city header has no mapping. Both duplicates belong to row 12 and name different
// existing clients, so one row has two candidates. Tests splice further keys in right behind the
// opening brace, so the text must begin with it.
const QByteArray kAnalysis = R"({
    "headers": ["公司名称 *", "电话", "城市", "标签"],
    "field_mapping": {"公司名称": "name", "电话": "phone", "标签": "tags"},
    "mapping_sources": {"公司名称": "精确匹配", "电话": "规则匹配"},
    "total": 3, "valid_count": 3,
    "preview_data": [{"name": "甲公司", "phone": "1"}, {"name": "乙公司"}, {"name": "丙公司", "city": " "}],
    "suspected_duplicates": [
        {"row_number": 12, "incoming": {"name": "甲公司"}, "existing": {"id": "c1", "name": "甲公司（旧）", "phone": "1"},
         "reason": "same_phone", "similarity": 0.876},
        {"row_number": 12, "incoming": {"name": "甲公司"}, "existing": {"id": "c2", "name": "甲"}, "similarity": 0.5}
    ]
})";

// Has neither headers nor preview rows, and its valid count (2) differs from its total (3), so a
// test can tell which of the two a screen shows.
const QByteArray kRefresh = R"({"total": 3, "valid_count": 2, "duplicate_count": 1,
    "suspected_duplicates": [{"row_number": 12, "existing": {"id": "c1"}}, {"row_number": 12, "existing": {"id": "c2"}}]})";

// A wizard in a themed window over the fake backend, with a three-row CSV.
struct WizardHarness
{
    // With realSync the sync option stays unset and the wizard runs its own sync. Otherwise the
    // stub below counts the calls and can fail on demand.
    explicit WizardHarness(bool dark = true, bool realSync = false)
        : window(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(980, 760))
    {
        file = dir.filePath(QStringLiteral("clients.csv"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write("公司名称 *,电话,城市,标签\n甲公司,1,,\n乙公司,,,\n丙公司,,,\n");
        out.close();
        // Routed before the wizard is built, so its request for custom field definitions finds an
        // empty list whenever it comes.
        fx.backend().route("GET", QStringLiteral("/api/v1/clients/custom-fields"), FakeReply::json("[]"));
        ImportWizard::Options options;
        options.deviceId = QStringLiteral("dev-route");
        // Counts the calls and keeps the last result, so a test can tell leaving without a result
        // from returning after an import.
        options.close = [this](const QVariant &result) {
            ++closes;
            closedWith = result;
        };
        // Records the route and the device id as "route:deviceId" and completes at once, as if the
        // user had come straight back from the pushed page.
        options.push = [this](const QString &route, const QVariantMap &args) -> QCoro::Task<> {
            pushed.append(route + QLatin1Char(':') + args.value(QStringLiteral("deviceId")).toString());
            co_return;
        };
        if (!realSync) {
            options.sync = [this]() -> QCoro::Task<> {
                // Counted before the throw, so a failed sync still shows as one attempt.
                ++syncs;
                if (syncFails)
                    throw std::runtime_error("push failed");
                co_return;
            };
        }
        wizard = new ImportWizard(std::move(options));
        window.column->addWidget(wizard);
        (void)window.show();
    }
    // Drops the file chooser a test may have installed. Such a chooser can capture the test's
    // locals by reference and must not outlive them.
    ~WizardHarness() { setOpenFileChooser({}); }

    // Answers all three kinds of upload on the one import path. An upload that is no preview is
    // the import itself; a preview carrying "field_mapping" is a refresh, and one without it is an
    // analysis. Calling this again replaces the answers for later requests.
    void answer(const QByteArray &analysis, const QByteArray &refresh = kRefresh,
                FakeReply result = FakeReply::json(R"({"success":true,"imported":3,"updated":0,"skipped":0})"))
    {
        fx.backend().route("POST", import_routes::importPath,
                           [analysis, refresh, result](const RecordedRequest &request) {
                               const auto upload = import_routes::readUpload(request);
                               if (!upload.isPreview())
                                   return result;
                               return upload.has(QStringLiteral("field_mapping")) ? FakeReply::json(refresh)
                                                                                  : FakeReply::json(analysis);
                           });
    }
    void choose() { wizard->onFileSelected(file, QStringLiteral("clients.csv")); }
    // Runs the analysis to its end. Where the routed answer is a refusal, the wizard may be on
    // step 0 or step 1 afterwards.
    void toMapping()
    {
        choose();
        QVERIFY(runTask(wizard->runAnalysis()));
    }
    // Analysed, refreshed and on to the confirmation step.
    void toConfirmStep()
    {
        toMapping();
        // This step starts the refresh. It has to finish before the two calls below, since a
        // refresh that fails takes the wizard back to step 1.
        wizard->next();
        QVERIFY(waitUntil([&] { return !state().isRefreshingPreview; }));
        wizard->next();
        wizard->next();
    }
    // Lists analyses, refreshes and imports alike, in the order sent; tests tell them apart with
    // isPreview().
    [[nodiscard]] QList<import_routes::Upload> uploads() { return import_routes::uploads(fx.backend()); }
    [[nodiscard]] QStringList banners() { return shownBanners(&window.window); }
    [[nodiscard]] const ImportWizardState &state() const { return wizard->state(); }

    // Members are destroyed in reverse order, so the window goes before the fixture and the fake
    // backend is still there while the widgets are torn down.
    SyncFixture fx;
    QTemporaryDir dir;
    QString file;
    ThemedWindow window;
    ImportWizard *wizard = nullptr;
    int closes = 0;
    // Stays an invalid QVariant until close hands over a value.
    QVariant closedWith;
    QStringList pushed;
    int syncs = 0;
    bool syncFails = false;
};

// A finished route can still be the topmost one for a while, so it counts as no dialog here.
DialogRoute *shownDialog()
{
    DialogRoute *route = DialogRoute::topmost();
    return route && !route->isFinished() ? route : nullptr;
}

// Searches the whole subtree and gives null when nothing matches. Hidden widgets are found too,
// which is why many callers also test isVisible().
template<typename W>
W *childNamed(QWidget *root, const QString &name)
{
    return root->findChild<W *>(name);
}

QString textOf(QWidget *root, const QString &name)
{
    auto *label = root->findChild<StyledLabel *>(name);
    return label ? label->plainText() : QStringLiteral("<none>");
}

} // namespace

void ImportWizardTest::nextWithoutFileWarns()
{
    // Without a file the wizard stays on step 0, warns and sends nothing.
    WizardHarness h;
    h.wizard->next();
    QCOMPARE(h.state().currentStep, 0);
    QVERIFY(h.banners().contains(QStringLiteral("请先上传文件|请选择要导入的Excel或CSV文件")));
    QCOMPARE(h.uploads().size(), 0);
    // A path without a display name is accepted, and the name shown is a fixed placeholder rather
    // than one taken from the path.
    h.wizard->onFileSelected(h.file, std::nullopt);
    QCOMPARE(textOf(h.wizard, QStringLiteral("importFileName")), QStringLiteral("未知文件"));
}

void ImportWizardTest::analysisShowsThePanelAtOnce()
{
    // The held reply keeps the analysis under way, so the panel can be checked before an answer
    // exists. next() must move to step 1 and show it without waiting.
    WizardHarness h;
    auto hold = std::make_shared<ReplyHold>();
    h.fx.backend().route("POST", import_routes::importPath, FakeReply::json(kAnalysis).heldBy(hold));
    h.choose();
    h.wizard->next();
    QCOMPARE(h.state().currentStep, 1);
    QVERIFY(h.state().isAnalyzing);
    QCOMPARE(h.wizard->stepContent()->objectName(), QStringLiteral("importAnalysisPanel"));
    QCOMPARE(textOf(h.wizard, QStringLiteral("analysisTitle")), QStringLiteral("正在识别表头与规则匹配…"));
    QCOMPARE(textOf(h.wizard, QStringLiteral("analysisLine")), QStringLiteral("规则匹配不消耗 AI 积分"));
    hold->release();
    QVERIFY(waitUntil([&] { return !h.state().isAnalyzing; }));
    QCOMPARE(h.wizard->stepContent()->objectName(), QStringLiteral("importMappingStep"));
    QCOMPARE(h.state().headers.size(), 4);
    // The analysis keyed the required header by its cleaned form; it stands under both.
    QCOMPARE(h.state().fieldMapping.value(QStringLiteral("公司名称 *")), QStringLiteral("name"));
    // A suspected duplicate starts at "create" without the user touching it.
    QCOMPARE(h.state().rulingFor(12), QStringLiteral("create"));
    // AI is off unless switched on, and the device id is the one the wizard was opened with.
    QCOMPARE(h.uploads().at(0).value(QStringLiteral("enable_ai")), QStringLiteral("false"));
    QCOMPARE(h.uploads().at(0).value(QStringLiteral("device_id")), QStringLiteral("dev-route"));
}

// Refusals shown in a dialog take the wizard back to step 0. The others keep it on step 1 with the
// reason in the panel. A 402 can be either: too few credits opens a dialog, an exceeded quota does
// not.
void ImportWizardTest::analysisFailures_data()
{
    QTest::addColumn<int>("refusal");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("error");  // analysisError, empty: none
    QTest::addColumn<QString>("dialog"); // object name, empty: none
    QTest::newRow("403") << int(Refusal::blocked) << 0 << QString() << QStringLiteral("importBlockedDialog");
    QTest::newRow("402 credits") << int(Refusal::creditsShort) << 0 << QString() << QStringLiteral("importCreditsDialog");
    QTest::newRow("402 quota") << int(Refusal::quota) << 1 << QStringLiteral("超出配额") << QString();
    QTest::newRow("400") << int(Refusal::badRequest) << 1 << QStringLiteral("超出配额") << QString();
    QTest::newRow("500") << int(Refusal::serverError) << 1 << QStringLiteral("文件分析失败，请检查文件格式后重试") << QString();
}

void ImportWizardTest::analysisFailures()
{
    QFETCH(int, refusal);
    QFETCH(int, step);
    QFETCH(QString, error);
    QFETCH(QString, dialog);
    WizardHarness h;
    // The detail has blanks around it and the expected texts do not, so it must be trimmed before
    // it is shown. For a 500 the detail is dropped in favour of a fixed text.
    h.fx.backend().route("POST", import_routes::importPath,
                         import_routes::refusal(Refusal(refusal), QStringLiteral("  超出配额 ")));
    h.toMapping();
    QCOMPARE(h.state().currentStep, step);
    QVERIFY(!h.state().isAnalyzing);
    QCOMPARE(h.state().analysisError.value_or(QString()), error);
    DialogRoute *route = shownDialog();
    if (dialog.isEmpty()) {
        QVERIFY(!route);
        QCOMPARE(textOf(h.wizard, QStringLiteral("analysisTitle")), QStringLiteral("分析未完成"));
        QVERIFY(childNamed<CorvanaButton>(h.wizard, QStringLiteral("analysisRetry"))->isVisible());
    } else {
        QVERIFY(route);
        QCOMPARE(route->objectName(), dialog);
        // The blocked dialog carries the server's reason in its last label.
        if (refusal == int(Refusal::blocked))
            QVERIFY(!route->findChildren<StyledLabel *>().isEmpty()
                    && route->findChildren<StyledLabel *>().last()->plainText() == QStringLiteral("超出配额"));
        route->finish(0);
    }
}

// A reason that wraps (a file renamed to .xlsx, say) gets the lines it needs, in both palettes.
void ImportWizardTest::longAnalysisReasonShowsWhole()
{
    for (const bool dark : {true, false}) {
        WizardHarness h(dark);
        const QString reason = QStringLiteral("无法读取表格文件：文件内容不是有效的 Excel 工作簿，可能只是改了扩展名，请另存为 .xlsx 或 .csv 后重新上传");
        h.fx.backend().route("POST", import_routes::importPath, import_routes::refusal(Refusal::badRequest, reason));
        h.toMapping();
        QCOMPARE(h.state().analysisError.value_or(QString()), reason);
        auto *box = childNamed<QWidget>(h.wizard, QStringLiteral("analysisError"));
        QVERIFY(box && box->isVisible());
        // The window lays itself out over several events; heights measured before the box has its
        // real width would say nothing.
        QTRY_VERIFY(box->width() > 300);
        auto *label = box->findChild<StyledLabel *>();
        QVERIFY(label);
        QCOMPARE(label->plainText(), reason);
        // Guards the checks below, which would pass trivially for a one-line reason. With a line
        // height of 20 the bound is 30, so one line (20) fails and two lines (40) pass.
        QVERIFY2(label->heightForWidth(label->width()) > label->fontMetrics().height() * 3 / 2,
                 "the reason should wrap at this width");
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QString::number(label->height()) + QStringLiteral(" < ")
                            + QString::number(label->heightForWidth(label->width()))));
        // The label's rectangle in the box's coordinates: it must not only be tall enough but also
        // lie inside the visible frame.
        const QRect inBox(label->mapTo(box, QPoint(0, 0)), label->size());
        QVERIFY(box->rect().contains(inBox));
        QVERIFY(saveWindowPicture(&h.window.window,
                                  QStringLiteral("import-analysis-long-reason-") + paletteSuffix(dark) + QStringLiteral(".png")));
    }
}

// The extra text is spliced in right behind the analysis's opening brace, so every non-empty one
// ends in a comma.
void ImportWizardTest::leavingTheMappingStep_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray() << true << QString();
    // The server's verdict holds the step even though the mapping itself does have a column on
    // "name".
    QTest::newRow("summary not satisfied") << QByteArray(R"("mapping_summary": {"required_fields_satisfied": false},)")
                                           << false << QStringLiteral("必须映射「公司名称」字段");
    QTest::newRow("flagged with target")
        << QByteArray(R"("column_mappings": [{"header_clean": "电话", "requires_manual_confirm": true, "mapped_api_key": "phone"}],)")
        << true << QString();
    // A column flagged for confirmation blocks while it has no target; the row above, with a
    // target, passes.
    QTest::newRow("flagged without target")
        << QByteArray(R"("column_mappings": [{"header_clean": "城市", "requires_manual_confirm": true}],)") << false
        << QStringLiteral("存在置信度较低的 AI 映射列，请检查并选择澜序字段后再继续");
}

void ImportWizardTest::leavingTheMappingStep()
{
    QFETCH(QByteArray, extra);
    QFETCH(bool, passes);
    QFETCH(QString, text);
    WizardHarness h;
    QByteArray analysis = kAnalysis;
    analysis.insert(analysis.indexOf('{') + 1, extra);
    h.answer(analysis);
    h.toMapping();
    // next() has to agree with this answer: when it is false, next() stays on step 1 and says why.
    QCOMPARE(h.wizard->canLeaveMappingStep(), passes);
    if (!passes) {
        h.wizard->next();
        QVERIFY(h.banners().contains(QStringLiteral("请完成字段映射确认|") + text));
        QCOMPARE(h.state().currentStep, 1);
    }
    if (extra.contains("城市")) {
        // "不导入" on the flagged column settles it; the trailing-blank form counts too.
        h.wizard->onMappingChanged(QStringLiteral("城市 "), std::nullopt);
        QVERIFY(h.wizard->canLeaveMappingStep());
    }
    // Without any column on "name" the step holds as well.
    h.wizard->onMappingChanged(QStringLiteral("公司名称 *"), std::nullopt);
    // The change came in under the raw header "公司名称 *", yet the entry under the cleaned name is
    // gone too. Were it left, the step would still count "name" as mapped.
    QVERIFY(!h.state().fieldMapping.contains(QStringLiteral("公司名称")));
    QVERIFY(!h.wizard->canLeaveMappingStep());
}

void ImportWizardTest::refreshShowsSpinnerAndFailureReturns()
{
    // Moving on shows step 2 with a spinner before the server has answered; when the refresh fails
    // the wizard falls back to step 1.
    WizardHarness h;
    h.answer(kAnalysis);
    h.toMapping();
    auto hold = std::make_shared<ReplyHold>();
    // Routed after the analysis, so the analysis succeeds and the refresh is the request that
    // fails.
    h.fx.backend().route("POST", import_routes::importPath,
                         import_routes::refusal(Refusal::serverError).heldBy(hold));
    h.wizard->next();
    QCOMPARE(h.state().currentStep, 2);
    QVERIFY(h.state().isRefreshingPreview);
    QVERIFY(childNamed<QWidget>(h.wizard, QStringLiteral("duplicateSpinner"))->isVisible());
    hold->release();
    QVERIFY(waitUntil([&] { return !h.state().isRefreshingPreview; }));
    QCOMPARE(h.state().currentStep, 1);
    QVERIFY(h.banners().contains(QStringLiteral("预览刷新失败|操作失败，请稍后重试")));
}

void ImportWizardTest::matchKeySwitch()
{
    // Follows the match key through three cases: the same key again, a new key, and a new key
    // whose refresh fails.
    WizardHarness h;
    h.answer(kAnalysis);
    h.toMapping();
    h.wizard->next();
    QVERIFY(waitUntil([&] { return !h.state().isRefreshingPreview; }));
    const int sent = int(h.uploads().size());
    // "name_norm" is already the current key, so nothing is sent.
    QVERIFY(runTask(h.wizard->changeMatchKey(QStringLiteral("name_norm"))));
    QCOMPARE(h.uploads().size(), sent);
    // Set just before the switch, to show that the refresh for the new key discards it: row 12 is
    // back at "create" below.
    h.wizard->setRuling(12, QStringLiteral("skip"), std::nullopt);
    QVERIFY(runTask(h.wizard->changeMatchKey(QStringLiteral("phone"))));
    QCOMPARE(h.uploads().last().value(QStringLiteral("match_fields")), QStringLiteral(R"(["phone"])"));
    QCOMPARE(h.state().rulingFor(12), QStringLiteral("create"));
    h.fx.backend().route("POST", import_routes::importPath, import_routes::refusal(Refusal::serverError));
    // Two keys are given as one comma-separated text. The refresh fails, so the key that last
    // worked, "phone", is put back and still matches the duplicates on screen.
    QVERIFY(runTask(h.wizard->changeMatchKey(QStringLiteral("name_norm,phone"))));
    QCOMPARE(h.state().matchKey, QStringLiteral("phone"));
    QVERIFY(h.banners().contains(QStringLiteral("刷新失败|匹配键切换失败，请稍后重试")));
}

void ImportWizardTest::rulingsAndMergeTargets()
{
    // Changing a row from merge to another ruling keeps the merge target that was picked, so going
    // back to merge need not ask again; a refresh is what clears it.
    WizardHarness h;
    h.answer(kAnalysis);
    h.toMapping();
    h.wizard->setRuling(12, QStringLiteral("merge"), QStringLiteral("c2"));
    h.wizard->setRuling(12, QStringLiteral("skip"), std::nullopt);
    QCOMPARE(h.state().mergeTargets.value(12), QStringLiteral("c2"));
    h.wizard->next();
    QVERIFY(waitUntil([&] { return !h.state().isRefreshingPreview; }));
    // A refresh starts every row again at "create", with no targets.
    QCOMPARE(h.state().rulingFor(12), QStringLiteral("create"));
    QVERIFY(h.state().mergeTargets.isEmpty());
}

void ImportWizardTest::importRunsOnceAndReturnsTrueOnlyFromTheList()
{
    // Covers the double start, the move from progress to result, and the value handed back when
    // the user returns to the list.
    WizardHarness h;
    auto hold = std::make_shared<ReplyHold>();
    // Just the import's reply is held; the analysis and the refresh answer at once and the test
    // can reach step 4.
    h.answer(kAnalysis, kRefresh, FakeReply::json(R"({"success":true,"imported":3})").heldBy(hold));
    h.toMapping();
    h.wizard->next();
    QVERIFY(waitUntil([&] { return !h.state().isRefreshingPreview; }));
    h.wizard->next();
    h.wizard->next();
    QCOMPARE(h.state().currentStep, 4);
    // The last step has no "next"; its own button starts the import.
    QVERIFY(!h.wizard->nextButton()->isVisible());
    // Not awaited: the call runs until it waits for the held reply, which leaves the import under
    // way for the second call.
    auto first = h.wizard->startImport();
    // A second tap before the progress screen draws imports nothing more.
    QVERIFY(runTask(h.wizard->startImport()));
    QCOMPARE(h.wizard->stepContent()->objectName(), QStringLiteral("importFinal_progress"));
    hold->release();
    QVERIFY(runTask(std::move(first)));
    int imports = 0;
    // Previews use the same path, so only uploads that are no preview count as imports.
    for (const auto &u : h.uploads())
        imports += u.isPreview() ? 0 : 1;
    QCOMPARE(imports, 1);
    QCOMPARE(h.state().importProgress, 1.0);
    QCOMPARE(h.wizard->stepContent()->objectName(), QStringLiteral("importFinal_result"));
    QCOMPARE(textOf(h.wizard, QStringLiteral("resultTitle")), QStringLiteral("导入成功！"));
    QCOMPARE(h.syncs, 0); // a cloud space
    QCOMPARE(h.closes, 0);
    childNamed<CorvanaButton>(h.wizard, QStringLiteral("returnToList"))->activate();
    // The wizard stays open after a successful import. Returning to the list is what closes it,
    // and the value true marks that clients were imported.
    QCOMPARE(h.closes, 1);
    QCOMPARE(h.closedWith, QVariant(true));
}

// The refusals with a dialog of their own show it, while a 500 shows a banner. The error kept in
// the state is the same general text in these rows, as none of the refusals carries a detail.
void ImportWizardTest::importRefusals_data()
{
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("lastError");
    QTest::newRow("402 quota without detail") << int(Refusal::quota) << QStringLiteral("importQuotaDialog")
                                              << QStringLiteral("导入失败，请稍后重试");
    QTest::newRow("402 credits") << int(Refusal::creditsShort) << QStringLiteral("importCreditsDialog")
                                 << QStringLiteral("导入失败，请稍后重试");
    QTest::newRow("403") << int(Refusal::blocked) << QStringLiteral("importBlockedDialog")
                         << QStringLiteral("导入失败，请稍后重试");
    QTest::newRow("500") << int(Refusal::serverError) << QString() << QStringLiteral("导入失败，请稍后重试");
}

void ImportWizardTest::importRefusals()
{
    QFETCH(int, refusal);
    QFETCH(QString, dialog);
    QFETCH(QString, lastError);
    WizardHarness h;
    // The refusal stands for the import alone, so the steps before it pass as usual.
    h.answer(kAnalysis, kRefresh, import_routes::refusal(Refusal(refusal)));
    h.toMapping();
    h.wizard->next();
    QVERIFY(waitUntil([&] { return !h.state().isRefreshingPreview; }));
    h.wizard->next();
    h.wizard->next();
    QVERIFY(runTask(h.wizard->startImport()));
    // A refused import leaves no result behind and returns to the confirmation screen with an
    // error line, from which the user can try again.
    QVERIFY(!h.state().isImporting);
    QVERIFY(!h.state().importResult);
    QCOMPARE(h.state().lastImportError.value_or(QString()), lastError);
    QCOMPARE(h.wizard->stepContent()->objectName(), QStringLiteral("importFinal_confirm"));
    QVERIFY(childNamed<QWidget>(h.wizard, QStringLiteral("lastImportError")));
    DialogRoute *route = shownDialog();
    if (dialog.isEmpty()) {
        QVERIFY(!route);
        // Checks the banner's title only and leaves its message open.
        bool titled = false;
        for (const QString &b : h.banners())
            titled = titled || b.startsWith(QStringLiteral("导入失败|"));
        QVERIFY2(titled, qPrintable(h.banners().join(QLatin1Char(';'))));
    } else {
        QVERIFY(route);
        QCOMPARE(route->objectName(), dialog);
        route->finish(0);
    }
}

namespace {

// What a file can become between choosing it and sending it.
enum class FileChange { removed, replacedByFolder, grownPastLimit };

// The file is removed first in all cases; mkpath could not make a folder where a file of that name
// still stands.
void changeChosenFile(const QString &path, FileChange change)
{
    QFile::remove(path);
    if (change == FileChange::replacedByFolder) {
        QDir().mkpath(path);
    } else if (change == FileChange::grownPastLimit) {
        // Ten bytes over the limit, so it is the size that is refused, not the content.
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray(kImportMaxBytes + 10, 'a'));
    }
}

} // namespace

// A missing file and a folder in its place get the same reason, which names the file. Too large a
// file gets the size limit instead.
void ImportWizardTest::fileChangedAfterChoosing_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("reason");
    const QString gone = QStringLiteral("无法读取文件「clients.csv」，文件可能已被移动、删除或没有读取权限，请重新选择文件");
    QTest::newRow("removed") << int(FileChange::removed) << gone;
    QTest::newRow("a folder now") << int(FileChange::replacedByFolder) << gone;
    QTest::newRow("grown past the limit") << int(FileChange::grownPastLimit)
                                          << QStringLiteral("文件大小超过限制（最大 5MB），请重新选择文件");
}

// The user learns in Chinese that the file is the fault, at the analysis and at the import.
void ImportWizardTest::fileChangedAfterChoosing()
{
    QFETCH(int, change);
    QFETCH(QString, reason);
    WizardHarness h;
    h.answer(kAnalysis);
    h.toConfirmStep();
    // Taken after the analysis and refresh uploads, so any further upload would show as a
    // difference.
    const qsizetype sent = h.uploads().size();
    changeChosenFile(h.file, FileChange(change));

    auto *start = childNamed<CorvanaButton>(h.wizard, QStringLiteral("startImport"));
    QVERIFY(start && start->isVisible());
    // A click rather than a direct startImport() call, so the way from the button to the error is
    // covered as well.
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !h.state().isImporting; }));
    // The file is examined before the request is made: nothing was sent for any of the three
    // changes.
    QCOMPARE(h.uploads().size(), sent);
    QVERIFY(!h.state().importResult);
    QCOMPARE(h.state().lastImportError.value_or(QString()), reason);
    QVERIFY2(h.banners().contains(QStringLiteral("导入失败|") + reason), qPrintable(h.banners().join(QLatin1Char(';'))));

    // Analysing the same path again says the same, not that the format is wrong.
    h.choose();
    QVERIFY(runTask(h.wizard->runAnalysis()));
    QCOMPARE(h.state().analysisError.value_or(QString()), reason);
    QCOMPARE(h.uploads().size(), sent);
}

// Both bodies are valid JSON under a success status, but neither is an object, so the counts
// cannot be read from them.
void ImportWizardTest::unreadableImportAnswerChecksTheHistoryFirst_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("dark");
    QTest::newRow("200 with a list") << QByteArray("[]") << 200 << true;
    QTest::newRow("201 with a text") << QByteArray(R"("ok")") << 201 << false;
}

// A success status with an unreadable body means the rows may already be stored. The start button
// therefore first leads to the history, and a second import needs another click after that.
void ImportWizardTest::unreadableImportAnswerChecksTheHistoryFirst()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, dark);
    WizardHarness h(dark);
    h.answer(kAnalysis, kRefresh, FakeReply::json(body, status));
    h.toMapping();
    h.wizard->next();
    QVERIFY(waitUntil([&] { return !h.state().isRefreshingPreview; }));
    h.wizard->next();
    h.wizard->next();
    auto imports = [&] {
        int n = 0;
        for (const auto &u : h.uploads())
            n += u.isPreview() ? 0 : 1;
        return n;
    };
    // Joins the texts of the labels inside the error line, or gives an empty text when the line is
    // not there.
    auto lineText = [&] {
        auto *line = childNamed<QWidget>(h.wizard, QStringLiteral("lastImportError"));
        QStringList texts;
        if (line)
            for (auto *label : line->findChildren<StyledLabel *>())
                texts.append(label->plainText());
        return texts.join(QLatin1Char('\n'));
    };
    auto clickStart = [&] {
        // Looks the button up anew at every click instead of keeping a pointer to it across screen
        // changes.
        auto *start = childNamed<CorvanaButton>(h.wizard, QStringLiteral("startImport"));
        QVERIFY(start && start->isVisible());
        QTest::mouseClick(start, Qt::LeftButton);
    };
    clickStart();
    QVERIFY(waitUntil([&] { return !h.state().isImporting; }));
    QCOMPARE(imports(), 1);
    // The unknown outcome counts neither as a result nor as progress: the confirmation screen is
    // shown again.
    QVERIFY(!h.state().importResult);
    QCOMPARE(h.wizard->stepContent()->objectName(), QStringLiteral("importFinal_confirm"));
    // The rows may be in: said in Chinese, never as a failure to retry at once.
    QVERIFY2(lineText().startsWith(QStringLiteral("上次导入结果未知：服务器已收到导入请求，但没有返回可读的结果，数据可能已经导入")), qPrintable(lineText()));
    // The wording of a parser error must not reach the user.
    QVERIFY(!lineText().contains(QStringLiteral("object")));
    QVERIFY(h.banners().contains(QStringLiteral("请注意|导入结果未知，请先查看导入历史")));
    // The same button now opens the history; its object name has not changed, which is why
    // clickStart() still finds it.
    QCOMPARE(childNamed<CorvanaButton>(h.wizard, QStringLiteral("startImport"))->label(), QStringLiteral("查看导入历史"));
    QVERIFY(saveWindowPicture(&h.window.window,
                              QStringLiteral("import-outcome-unknown-") + paletteSuffix(dark) + QStringLiteral(".png")));

    // The button opens the history, which loads afresh; nothing is sent again.
    clickStart();
    QVERIFY(waitUntil([&] { return !h.pushed.isEmpty(); }));
    QCOMPARE(h.pushed, QStringList{kImportHistoryRoute + QStringLiteral(":dev-route")});
    // Opening the history must not repeat the import, so the count is still 1.
    QCOMPARE(imports(), 1);

    // Back from it, the retry is the user's to choose.
    QVERIFY(waitUntil([&] {
        auto *start = childNamed<CorvanaButton>(h.wizard, QStringLiteral("startImport"));
        return start && start->label() == QStringLiteral("确认导入");
    }));
    QVERIFY2(lineText().contains(QStringLiteral("导入历史中没有本次导入时，可点击「确认导入」重试")), qPrintable(lineText()));
    clickStart();
    // The third click imports again, which brings the count to 2.
    QVERIFY(waitUntil([&] { return imports() == 2 && !h.state().isImporting; }));
}

// Leaving during an import asks first. Cancelling keeps the progress screen; confirming closes
// without a result.
void ImportWizardTest::leaveWhileImporting()
{
    WizardHarness h;
    auto hold = std::make_shared<ReplyHold>();
    h.answer(kAnalysis, kRefresh, FakeReply::json(R"({"success":true})").heldBy(hold));
    h.toMapping();
    h.wizard->next();
    QVERIFY(waitUntil([&] { return !h.state().isRefreshingPreview; }));
    h.wizard->next();
    h.wizard->next();
    auto importing = h.wizard->startImport();
    // Escape takes the same guarded way out as requestLeave() below.
    QTest::keyClick(h.wizard, Qt::Key_Escape);
    DialogRoute *route = shownDialog();
    QVERIFY(route);
    route->finish(0); // "取消"
    // The dialog has to be gone before leaving again, or shownDialog() might return the old one.
    QVERIFY(waitUntil([&] { return !shownDialog(); }));
    QCOMPARE(h.closes, 0);
    QCOMPARE(h.wizard->stepContent()->objectName(), QStringLiteral("importFinal_progress"));
    auto leaving = h.wizard->requestLeave();
    route = shownDialog();
    QVERIFY(route);
    auto *leave = route->findChild<TextButton *>(QStringLiteral("confirmButton"));
    QVERIFY(leave);
    QCOMPARE(leave->label(), QStringLiteral("仍要离开"));
    leave->activate();
    QVERIFY(runTask(std::move(leaving)));
    QCOMPARE(h.closes, 1);
    // The outcome is not known at this point, so no value is handed over, unlike the true given
    // after a finished import.
    QVERIFY(!h.closedWith.isValid());
    // The reply arrives after the wizard has asked to be closed; the import task must still run to
    // its end.
    hold->release();
    QVERIFY(runTask(std::move(importing)));
}

// reset() clears what belongs to the file, namely the step, headers and loaded presets, but keeps
// the three choices the user made for importing.
void ImportWizardTest::resetKeepsChoices()
{
    WizardHarness h;
    h.answer(kAnalysis);
    h.wizard->setAiAnalysisEnabled(true);
    h.wizard->setImportMode(QStringLiteral("create_and_update"));
    h.wizard->setDuplicateHandling(QStringLiteral("merge"));
    h.toMapping();
    h.fx.backend().route("GET", import_routes::presetsPath, FakeReply::json(R"({"presets":[{"preset_id":"fx","display_name":"纷享"}]})"));
    // Opening the picker loads the presets into the state. It is dismissed without a choice, as
    // the test needs just the loaded list.
    auto choosing = h.wizard->choosePreset();
    QVERIFY(waitUntil([&] { return shownDialog() != nullptr; }));
    shownDialog()->finish(0);
    QVERIFY(runTask(std::move(choosing)));
    QCOMPARE(h.state().presets.size(), std::size_t(1));
    h.wizard->reset();
    QCOMPARE(h.state().currentStep, 0);
    QVERIFY(!h.state().selectedFile);
    QVERIFY(h.state().headers.isEmpty());
    QVERIFY(h.state().presets.empty());
    QVERIFY(h.state().aiAnalysisEnabled);
    QCOMPARE(h.state().importMode, QStringLiteral("create_and_update"));
    QCOMPARE(h.state().duplicateHandling, QStringLiteral("merge"));
}

void ImportWizardTest::answersAfterCloseChangeNothing()
{
    // Declared outside the block so the hold outlives the harness. The QPointer turns null by
    // itself when the wizard is deleted.
    auto hold = std::make_shared<ReplyHold>();
    QPointer<ImportWizard> gone;
    {
        WizardHarness h;
        h.fx.backend().route("POST", import_routes::importPath, FakeReply::json(kAnalysis).heldBy(hold));
        h.choose();
        auto analysing = h.wizard->runAnalysis();
        Q_UNUSED(analysing);
        // Waits until the request has reached the backend; deleting earlier would not test a
        // pending reply.
        QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
        gone = h.wizard;
        // Deletes the wizard while its analysis is still waiting for the answer.
        delete h.wizard;
        hold->release();
        // Lets the event loop deliver the late reply, which must neither touch the deleted wizard
        // nor open a dialog.
        QTest::qWait(0);
        QVERIFY(!gone);
        QVERIFY(!shownDialog());
    }
}

// Choosing another file makes the answer still under way for the first one worthless, whenever it
// arrives.
void ImportWizardTest::newFileDropsTheOldAnswer()
{
    WizardHarness h;
    auto hold = std::make_shared<ReplyHold>();
    h.fx.backend().route("POST", import_routes::importPath, FakeReply::json(kAnalysis).heldBy(hold));
    h.choose();
    auto old = h.wizard->runAnalysis();
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    h.wizard->back();
    h.wizard->onFileSelected(h.file, QStringLiteral("second.csv"));
    // The new choice ends the analysing state at once, although the old request has not been
    // answered.
    QVERIFY(!h.state().isAnalyzing);
    // New requests get this unheld answer, while the first one stays with its hold. The second
    // analysis therefore finishes before the first.
    h.fx.backend().route("POST", import_routes::importPath, FakeReply::json(R"({"headers":["名称"],"total":1})"));
    QVERIFY(runTask(h.wizard->runAnalysis()));
    QCOMPARE(h.state().headers, QStringList{QStringLiteral("名称")});
    hold->release();
    QVERIFY(runTask(std::move(old)));
    // The first file's late answer leaves the second file's analysis alone.
    QCOMPARE(h.state().headers, QStringList{QStringLiteral("名称")});
    // The second answer contains no mapping, so "名称" was put on "name" by the wizard itself.
    QCOMPARE(h.state().fieldMapping.value(QStringLiteral("名称")), QStringLiteral("name"));
    QVERIFY(!h.state().isAnalyzing);
}

// Uploads come in the order analysis, refresh on leaving step 1, refresh for the new match key,
// import. With AI switched on, their flags read true, false, false, true.
void ImportWizardTest::aiSwitchReachesAnalysesAndImportNotRefreshes()
{
    WizardHarness h;
    h.answer(kAnalysis);
    h.wizard->setAiAnalysisEnabled(true);
    h.toMapping();
    h.wizard->next();
    QVERIFY(waitUntil([&] { return !h.state().isRefreshingPreview; }));
    QVERIFY(runTask(h.wizard->changeMatchKey(QStringLiteral("phone"))));
    h.wizard->next();
    h.wizard->next();
    QVERIFY(runTask(h.wizard->startImport()));
    QStringList ai;
    for (const auto &u : h.uploads())
        ai.append(u.value(QStringLiteral("enable_ai")));
    QCOMPARE(ai, (QStringList{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("false"),
                              QStringLiteral("true")}));
}

// After an import in local mode the wizard syncs once. A failing sync adds a notice but leaves the
// import a success, as the rows are already on the server.
void ImportWizardTest::localModeSyncsOnceAfterImport()
{
    for (const bool fails : {false, true}) {
        WizardHarness h;
        h.syncFails = fails;
        h.answer(kAnalysis);
        h.toMapping();
        h.wizard->next();
        QVERIFY(waitUntil([&] { return !h.state().isRefreshingPreview; }));
        h.wizard->next();
        h.wizard->next();
        // The list refuses the local mode: the space switched while the wizard was open.
        useLocalDataMode(true);
        // The mode is looked at when the import runs, not when the wizard was opened.
        QVERIFY(runTask(h.wizard->startImport()));
        QCOMPARE(h.syncs, 1);
        QVERIFY(h.state().importResult);
        QCOMPARE(h.wizard->stepContent()->objectName(), QStringLiteral("importFinal_result"));
        QCOMPARE(h.banners().contains(QStringLiteral("请注意|已导入云端，本地数据稍后自动同步")), fails);
        // The data mode outlives the harness, so it is put back for the next round and the next
        // test.
        useLocalDataMode(false);
    }
}

// The same outcome as with the stub, but through the sync the wizard runs when no sync option is
// given: a refused push has to come back as the notice.
void ImportWizardTest::localModeRunsTheRealSync()
{
    for (const bool pushFails : {false, true}) {
        WizardHarness h(true, true);
        h.answer(kAnalysis);
        h.toMapping();
        h.wizard->next();
        QVERIFY(waitUntil([&] { return !h.state().isRefreshingPreview; }));
        h.wizard->next();
        h.wizard->next();
        useLocalDataMode(true);
        // Pulls find nothing new, so whether the sync succeeds rests on the push.
        h.fx.emptyPulls();
        if (pushFails)
            h.fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), FakeReply::json(R"({"detail":"x"})", 500));
        else
            h.fx.acceptAllPushes();
        // A change waits in the outbox, so the run pushes.
        h.fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("create"), Json{{"id", "k1"}, {"name", "甲"}},
                   DateTime::now());
        QVERIFY(runTask(h.wizard->startImport()));
        QVERIFY(h.state().importResult);
        // At least one push; how often a failing one is repeated is left open.
        QVERIFY(h.fx.backend().countTo(QStringLiteral("/api/v1/sync/push")) >= 1);
        QCOMPARE(h.banners().contains(QStringLiteral("请注意|已导入云端，本地数据稍后自动同步")), pushFails);
        useLocalDataMode(false);
    }
}

// Walks through the ways to set a preset: the picker, skipping, and taking the detected one. Each
// change is visible in the "preset_id" of the last upload.
void ImportWizardTest::presetsChooseSkipApply()
{
    WizardHarness h;
    QByteArray analysis = kAnalysis;
    analysis.insert(1, R"("detected_preset": {"preset_id": "fx", "display_name": "纷享销客", "score": 0.59},)");
    h.answer(analysis);
    h.toMapping();
    h.fx.backend().route("GET", import_routes::presetsPath,
                         FakeReply::json(R"({"presets":[{"preset_id":"fx","display_name":"纷享销客"},{"preset_id":"sf","display_name":"Salesforce"}]})"));
    auto choosing = h.wizard->choosePreset();
    QVERIFY(waitUntil([&] { return shownDialog() != nullptr; }));
    auto rows = shownDialog()->findChildren<PresetRow *>();
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows.at(0)->isMarked()); // the detected one
    rows.at(0)->activate();          // the current one: nothing more
    QVERIFY(runTask(std::move(choosing)));
    // Counted after the current preset was picked again, as the base for the single analysis that
    // a real change adds.
    const int sent = int(h.uploads().size());
    QCOMPARE(h.fx.backend().countTo(import_routes::presetsPath), 1);
    auto again = h.wizard->choosePreset();
    QVERIFY(waitUntil([&] { return shownDialog() != nullptr; }));
    // The second opening uses the list loaded by the first, so the request count stays at 1.
    QCOMPARE(h.fx.backend().countTo(import_routes::presetsPath), 1);
    shownDialog()->findChildren<PresetRow *>().at(1)->activate();
    QVERIFY(runTask(std::move(again)));
    QCOMPARE(h.uploads().size(), sent + 1);
    QCOMPARE(h.uploads().last().value(QStringLiteral("preset_id")), QStringLiteral("sf"));
    // Skipping is sent as the word "none", not as a missing field.
    h.wizard->skipPreset();
    QVERIFY(waitUntil([&] { return !h.state().isAnalyzing; }));
    QCOMPARE(h.uploads().last().value(QStringLiteral("preset_id")), QStringLiteral("none"));
    // The answer to the skipped analysis names the detected preset again, so it can still be
    // applied.
    h.wizard->applyDetectedPreset();
    QVERIFY(waitUntil([&] { return !h.state().isAnalyzing; }));
    QCOMPARE(h.uploads().last().value(QStringLiteral("preset_id")), QStringLiteral("fx"));
    // The template: 500 leaves no file and says so.
    h.fx.backend().route("GET", import_routes::templatePath, FakeReply::json(R"({"detail":"x"})", 500));
    QVERIFY(runTask(h.wizard->downloadTemplate()));
    bool failedToast = false;
    for (const QString &b : h.banners())
        failedToast = failedToast || b.startsWith(QStringLiteral("模板下载失败|"));
    QVERIFY(failedToast);
}

// The limit itself is allowed: 5 * 1024 * 1024 = 5242880 bytes pass, and 5242881 do not.
void ImportWizardTest::uploadStepChecksTheFile_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("5 MB exactly") << qint64(5242880) << true;
    QTest::newRow("one byte more") << qint64(5242881) << false;
    QTest::newRow("1.5 KB") << qint64(1536) << true;
}

void ImportWizardTest::uploadStepChecksTheFile()
{
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    WizardHarness h;
    const QString path = h.dir.filePath(QStringLiteral("picked.xlsx"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Gives the file its size without writing any content, which is enough since the upload step
    // looks at the size here.
    QVERIFY(f.resize(size));
    f.close();
    QStringList purposes;
    // Stands in for the system's file dialog and records the purpose it was opened for. It
    // captures locals by reference; the harness destructor removes it.
    setOpenFileChooser([&](QWidget *, const FilePickerRequest &request) {
        purposes.append(request.purpose);
        return QStringList{path};
    });
    auto *zone = childNamed<Clickable>(h.wizard, QStringLiteral("importDropZone"));
    QVERIFY(zone);
    zone->activate();
    QCOMPARE(purposes, QStringList{QStringLiteral("client_import")});
    QCOMPARE(h.state().selectedFile.has_value(), accepted);
    if (accepted) {
        QCOMPARE(textOf(h.wizard, QStringLiteral("importFileName")), QStringLiteral("picked.xlsx"));
        // 1536 / 1024 = 1.5, shown with one decimal.
        if (size == 1536)
            QCOMPARE(textOf(h.wizard, QStringLiteral("importFileSize")), QStringLiteral("1.5 KB"));
        // A cancelled pick keeps the file.
        setOpenFileChooser([](QWidget *, const FilePickerRequest &) { return QStringList(); });
        zone->activate();
        QCOMPARE(h.state().selectedFile, path);
    } else {
        QVERIFY(h.banners().contains(QStringLiteral("操作失败|文件大小超过限制（最大 5MB）")));
    }
}

// Builds rows for the cases the mapping step has to mark: a required header, a field that failed
// cleaning, a column for preview only, and a target missing from the standard choices.
void ImportWizardTest::mappingStepRows()
{
    WizardHarness h;
    QByteArray analysis = kAnalysis;
    analysis.insert(1, R"("column_mappings": [{"header_raw": "城市", "import_action": "preview_only"}],
                         "normalize_report": {"errors": [{"row": 2, "field": "phone"}, {"row": 5, "field": "phone"}]},)");
    h.answer(analysis);
    h.toMapping();
    // Rows follow the order of the headers: name, phone, city, tags.
    const QList<MappingRowData> rows = mappingRowsOf(h.state());
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).cleaned, QStringLiteral("公司名称"));
    QVERIFY(rows.at(0).required);
    QCOMPARE(rows.at(0).shownText, QStringLiteral("公司名称 *"));
    QVERIFY(rows.at(1).flagged); // phone failed cleaning
    QVERIFY(rows.at(2).previewOnly);
    QCOMPARE(rows.at(2).shownText, QStringLiteral("（本次不导入）"));
    // "tags" is sent with the import: the drop-down shows and lists it.
    QCOMPARE(rows.at(3).shownText, QStringLiteral("tags"));
    const QList<MappingChoice> choices = mappingChoicesFor(rows.at(3), h.state().customFieldDefs);
    // A target the drop-down does not know is added at the end; otherwise the row would show a
    // choice its own list lacks.
    QCOMPARE(choices.last().value, QStringLiteral("tags"));
    // Entry 1 is a section caption, listed among the choices but not selectable.
    QVERIFY(!choices.at(1).enabled);
    QCOMPARE(choices.at(1).label, QStringLiteral("── 标准字段 ──"));
    // Both errors concern the same field, so their rows 2 and 5 are joined behind one name while
    // the leading count stays at 2.
    QCOMPARE(normalizeWarningText(*h.state().normalizeReport), QStringLiteral("2 处数据清洗失败已保留原值：phone（第2/5行）"));
    auto *list = childNamed<QListView>(h.wizard, QStringLiteral("mappingRows"));
    QVERIFY(list && list->isVisible());
    QCOMPARE(list->model()->rowCount(), 4);
}

// When the definitions cannot be loaded the mapping step still works, shows a warning row and
// offers to load them again.
void ImportWizardTest::customFieldsWarningRow()
{
    WizardHarness h;
    h.fx.backend().route("GET", QStringLiteral("/api/v1/clients/custom-fields"), FakeReply::json(R"({"detail":"x"})", 500));
    QVERIFY(runTask(h.wizard->loadCustomFieldDefs()));
    QVERIFY(h.state().customFieldsLoadFailed);
    h.answer(kAnalysis);
    h.toMapping();
    auto *row = childNamed<QWidget>(h.wizard, QStringLiteral("customFieldWarningRow"));
    QVERIFY(row && row->isVisible());
    // A stored custom target whose definition did not load is still shown as sent.
    h.wizard->onMappingChanged(QStringLiteral("城市"), QStringLiteral("custom_k1"));
    QCOMPARE(mappingRowsOf(h.state()).at(2).shownText, QStringLiteral("custom_k1"));
    h.fx.backend().route("GET", QStringLiteral("/api/v1/clients/custom-fields"),
                         FakeReply::json(R"([{"id":"k1","field_name":"行业细分","field_type":"text"}])"));
    // The row's own button retries, and the route now answers with the definition.
    row->findChild<CorvanaButton *>()->activate();
    QVERIFY(waitUntil([&] { return !h.state().customFieldsLoadFailed; }));
    // The row is hidden once the definitions are there.
    QVERIFY(!row->isVisible());
    // "custom_" followed by the id k1 now finds its definition, so the raw key gives way to the
    // field's name.
    QCOMPARE(mappingRowsOf(h.state()).at(2).shownText, QStringLiteral("行业细分"));
}

// Two cards for one row share its ruling but compete as merge targets.
void ImportWizardTest::duplicateStepCards()
{
    WizardHarness h;
    // The full analysis also serves as the refresh, so the refreshed cards still have names,
    // reasons and similarities to show.
    h.answer(kAnalysis, kAnalysis);
    h.toMapping();
    h.wizard->next();
    QVERIFY(waitUntil([&] { return !h.state().isRefreshingPreview; }));
    auto *list = childNamed<QListView>(h.wizard, QStringLiteral("duplicateCards"));
    QVERIFY(list && list->isVisible());
    QCOMPARE(textOf(h.wizard, QStringLiteral("duplicateHeading")), duplicateHeadingText(2));
    QList<DuplicateCardData> cards = duplicateCardsOf(h.state());
    QCOMPARE(cards.at(0).candidates, 2);
    // "合并" on the second card selects it there only.
    const QRect second = list->visualRect(list->model()->index(1, 0)).adjusted(0, 4, 0, -4);
    // The chips are painted by a delegate and are no widgets, so the click goes to the viewport at
    // the centre of the chip. Chip 0 is merge, chip 2 is create.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, DuplicateCardDelegate::chipRect(second, 0).center());
    // The cards are built from the state at the time of the call, so they are read again after
    // each click.
    cards = duplicateCardsOf(h.state());
    QVERIFY(!cards.at(0).mergeSelected);
    QVERIFY(cards.at(1).mergeSelected);
    QCOMPARE(h.state().mergeTargets.value(12), QStringLiteral("c2"));
    // "新建" afterwards selects "新建" on both.
    const QRect first = list->visualRect(list->model()->index(0, 0)).adjusted(0, 4, 0, -4);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, DuplicateCardDelegate::chipRect(first, 2).center());
    cards = duplicateCardsOf(h.state());
    QCOMPARE(cards.at(0).ruling, QStringLiteral("create"));
    QCOMPARE(cards.at(1).ruling, QStringLiteral("create"));
    // Missing parts show as dashes instead of leaving the line empty.
    QCOMPARE(duplicateSideLine(std::nullopt, QString()), QStringLiteral("— · —"));
}

// Checks the preview and confirmation screens and the stepper above them, going forward to step 4
// and back again.
void ImportWizardTest::previewAndFinalScreens()
{
    WizardHarness h;
    h.answer(kAnalysis);
    h.toMapping();
    h.wizard->next();
    QVERIFY(waitUntil([&] { return !h.state().isRefreshingPreview; }));
    h.wizard->next();
    QCOMPARE(h.wizard->stepContent()->objectName(), QStringLiteral("importPreviewStep"));
    // The refresh gave no preview rows but a total of 3, so the heading speaks of 0 shown out of
    // 3.
    QCOMPARE(textOf(h.wizard, QStringLiteral("previewHeading")), previewHeadingText(0, 3));
    // How to handle duplicates is a question only when existing clients may be updated, so the
    // choice appears with "create_and_update".
    QVERIFY(!childNamed<QWidget>(h.wizard, QStringLiteral("duplicateHandling_skip")));
    h.wizard->setImportMode(QStringLiteral("create_and_update"));
    QVERIFY(childNamed<QWidget>(h.wizard, QStringLiteral("duplicateHandling_skip")));
    // The preview is capped at 10 rows, however many there are.
    QCOMPARE(previewHeadingText(25, 25), QStringLiteral("数据预览（前 10 条 · 共 25 条）"));
    // The estimate is counted in tenths of a credit: 123 / 10 = 12.3.
    QCOMPARE(creditEstimateText(123), QStringLiteral("预计消耗: 12.3 积分"));
    h.wizard->setImportMode(QStringLiteral("create_only"));
    h.wizard->next();
    auto *start = childNamed<CorvanaButton>(h.wizard, QStringLiteral("startImport"));
    QVERIFY(start && start->isEnabled());
    // The count is the total of the refresh (3), not its valid count (2).
    QCOMPARE(textOf(h.wizard, QStringLiteral("value_导入数量")), QStringLiteral("3 条"));
    QCOMPARE(textOf(h.wizard, QStringLiteral("value_重复处理")), QStringLiteral("跳过"));
    // The stepper's headers follow the step.
    HorizontalStepper *stepper = h.wizard->stepper();
    QCOMPARE(stepper->stateOf(0), HorizontalStepper::StepState::completed);
    QCOMPARE(stepper->stateOf(4), HorizontalStepper::StepState::numbered);
    h.wizard->back();
    // Going back disables the step that was left; it does not stay open as visited.
    QCOMPARE(stepper->stateOf(4), HorizontalStepper::StepState::disabled);
    QCOMPARE(stepper->stateOf(3), HorizontalStepper::StepState::numbered);
}

// A total of 0 falls back to the valid count, so 7 valid rows can still be imported. With both at
// 0 the start button is disabled.
void ImportWizardTest::finalCountsAndFailedResult_data()
{
    QTest::addColumn<QByteArray>("counts");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("0 of 0") << QByteArray(R"("total": 0, "valid_count": 0)") << QStringLiteral("0 条") << false;
    QTest::newRow("0 total, 7 valid") << QByteArray(R"("total": 0, "valid_count": 7)") << QStringLiteral("7 条") << true;
}

void ImportWizardTest::finalCountsAndFailedResult()
{
    QFETCH(QByteArray, counts);
    QFETCH(QString, rows);
    QFETCH(bool, enabled);
    WizardHarness h;
    // The same text answers the analysis and the refresh, so the counts under test are still in
    // force at the confirmation step.
    const QByteArray analysis = R"({"headers": ["公司名称"], "field_mapping": {"公司名称": "name"}, )" + counts + "}";
    h.answer(analysis, analysis, FakeReply::json(R"({"imported": 1, "errors": [{"row": 2}, {"row": 3}, {"row": 4}]})"));
    h.toMapping();
    h.wizard->next();
    QVERIFY(waitUntil([&] { return !h.state().isRefreshingPreview; }));
    h.wizard->next();
    QCOMPARE(textOf(h.wizard, QStringLiteral("previewEmpty")), QStringLiteral("<none>"));
    h.wizard->next();
    QCOMPARE(textOf(h.wizard, QStringLiteral("value_导入数量")), rows);
    auto *start = childNamed<CorvanaButton>(h.wizard, QStringLiteral("startImport"));
    QVERIFY(start && start->isVisible());
    QCOMPARE(start->isEnabled(), enabled);
    // With nothing to import there is no result to check.
    if (!enabled)
        return;
    QVERIFY(runTask(h.wizard->startImport()));
    // An answer without "success" is a failed import, with its counts.
    QCOMPARE(textOf(h.wizard, QStringLiteral("resultTitle")), QStringLiteral("导入失败"));
    // The number comes from the length of the error list, here rows 2, 3 and 4.
    QCOMPARE(textOf(h.wizard, QStringLiteral("resultErrors")), QStringLiteral("有 3 条数据导入失败"));
    QCOMPARE(textOf(h.wizard, QStringLiteral("value_新增")), QStringLiteral("1 条"));
}

// Saves a picture of the wizard's screens and dialogs in both palettes, in one pass through the
// steps. The order matters: each picture shows the state left by the calls above it.
void ImportWizardTest::pictures()
{
    for (const bool dark : {true, false}) {
        WizardHarness h(dark);
        const QString suffix = paletteSuffix(dark);
        h.choose();
        QVERIFY(saveWindowPicture(&h.window.window, QStringLiteral("import-upload-") + suffix + QStringLiteral(".png")));
        h.fx.backend().route("POST", import_routes::importPath,
                             import_routes::refusal(Refusal::badRequest, QStringLiteral("第 1 行缺少表头")));
        QVERIFY(runTask(h.wizard->runAnalysis()));
        QVERIFY(childNamed<CorvanaButton>(h.wizard, QStringLiteral("analysisRetry"))->isVisible());
        QVERIFY(saveWindowPicture(&h.window.window, QStringLiteral("import-analysis-failed-") + suffix + QStringLiteral(".png")));
        QByteArray analysis = kAnalysis;
        analysis.insert(1, R"("detected_preset": {"preset_id": "fx", "display_name": "纷享销客", "score": 0.9},
                             "mapping_summary": {"mapped_count": 3, "low_confidence_count": 1, "required_fields_satisfied": true},
                             "column_mappings": [{"header_raw": "电话", "confidence": 0.7}],)");
        // Replaces the refusal, so the second analysis succeeds without choosing the file again.
        h.answer(analysis);
        h.wizard->setAiAnalysisEnabled(true);
        QVERIFY(runTask(h.wizard->runAnalysis()));
        QVERIFY(saveWindowPicture(&h.window.window, QStringLiteral("import-mapping-") + suffix + QStringLiteral(".png")));
        h.wizard->next();
        QVERIFY(waitUntil([&] { return !h.state().isRefreshingPreview; }));
        // The first refresh used the short answer, whose duplicates have no names. The key switch
        // refreshes again with full data, so the cards in the picture are filled.
        h.answer(analysis, kAnalysis);
        QVERIFY(runTask(h.wizard->changeMatchKey(QStringLiteral("phone"))));
        QVERIFY(saveWindowPicture(&h.window.window, QStringLiteral("import-duplicates-") + suffix + QStringLiteral(".png")));
        h.wizard->next();
        QVERIFY(saveWindowPicture(&h.window.window, QStringLiteral("import-preview-") + suffix + QStringLiteral(".png")));
        h.wizard->next();
        QVERIFY(saveWindowPicture(&h.window.window, QStringLiteral("import-confirm-") + suffix + QStringLiteral(".png")));
        auto hold = std::make_shared<ReplyHold>();
        h.answer(analysis, kAnalysis, FakeReply::json(R"({"success":true,"imported":3})").heldBy(hold));
        // Left waiting on the held reply, so the progress screen stays up for its picture.
        auto importing = h.wizard->startImport();
        QCOMPARE(h.wizard->stepContent()->objectName(), QStringLiteral("importFinal_progress"));
        QVERIFY(saveWindowPicture(&h.window.window, QStringLiteral("import-progress-") + suffix + QStringLiteral(".png")));
        hold->release();
        QVERIFY(runTask(std::move(importing)));
        QVERIFY(saveWindowPicture(&h.window.window, QStringLiteral("import-result-") + suffix + QStringLiteral(".png")));
        h.wizard->showCreditsShort(std::make_exception_ptr(std::runtime_error("x")));
        QVERIFY(saveWindowPicture(&h.window.window, QStringLiteral("import-credits-") + suffix + QStringLiteral(".png")));
        // Each dialog has to be closed and gone before the next opens, as shownDialog() sees just
        // the topmost one.
        shownDialog()->finish(0);
        QVERIFY(waitUntil([&] { return !shownDialog(); }));
        h.wizard->showImportBlocked(QStringLiteral("当前空间未开通导入功能，请联系客服处理"));
        QVERIFY(saveWindowPicture(&h.window.window, QStringLiteral("import-blocked-") + suffix + QStringLiteral(".png")));
        shownDialog()->finish(0);
        QVERIFY(waitUntil([&] { return !shownDialog(); }));
        auto picking = presetPickerDialog(h.wizard, QStringLiteral("fx"),
                                          {{QStringLiteral("fx"), QStringLiteral("纷享销客")},
                                           {QStringLiteral("sf"), QStringLiteral("Salesforce")}});
        QVERIFY(waitUntil([&] { return shownDialog() != nullptr; }));
        QVERIFY(saveWindowPicture(&h.window.window, QStringLiteral("import-presets-") + suffix + QStringLiteral(".png")));
        shownDialog()->finish(0);
        // runTask() is given a task without a value here, so a small coroutine awaits the picker
        // and drops its result. The task goes in as a parameter, not a capture, because the
        // coroutine keeps parameters alive after the lambda is gone.
        QVERIFY(runTask([](QCoro::Task<std::optional<QString>> t) -> QCoro::Task<> { co_await t; }(std::move(picking))));
        // The dark palette's accent on the stepper's current mark.
        const QImage shot = h.wizard->stepper()->grab().toImage();
        const QRect mark = h.wizard->stepper()->circleRect(4);
        // Three pixels below the top of the circle, on its centre line: inside the fill and clear
        // of the number in the middle.
        const QColor sampled = shot.pixelColor(mark.center().x(), mark.top() + 3);
        // rgb() leaves the alpha out of the comparison.
        QCOMPARE(sampled.rgb(), AppPalette::of(h.wizard).accent.rgb());
    }
}

// ---------------------------------------------------------------- history

namespace {

// Building the page is separate from building the harness, so a test can set up the history route
// before open() creates the page.
struct HistoryHarness
{
    explicit HistoryHarness(bool dark = true)
        : window(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(820, 700))
    {
    }
    void open()
    {
        ImportHistoryPage::Options options;
        options.deviceId = QString(); // the route gave none
        options.repository = std::make_shared<ApiImportBatchRepo>();
        options.close = [this] { ++closes; };
        page = new ImportHistoryPage(std::move(options));
        window.column->addWidget(page);
        (void)window.show();
    }
    SyncFixture fx;
    ThemedWindow window;
    ImportHistoryPage *page = nullptr;
    int closes = 0;
};

} // namespace

void ImportHistoryTest::pagerAndFailures()
{
    // A first load that fails shows an error screen; a later page that fails leaves the loaded
    // page standing.
    HistoryHarness h;
    int calls = 0;
    // Call 1 fails whatever the page, and so does page 2 later on. Page 1 succeeds from the second
    // call, with 21 batches in total, one more than a page holds.
    import_routes::routeHistory(h.fx.backend(), [&calls](int page, int size) {
        ++calls;
        if (calls == 1)
            return FakeReply::json(R"({"detail":"x"})", 500);
        if (page == 2)
            return FakeReply::json(R"({"detail":"x"})", 500);
        return FakeReply::json(import_routes::historyJson(1, size, 21));
    });
    h.open();
    QVERIFY(childNamed<QWidget>(h.page, QStringLiteral("historySpinner")));
    QVERIFY(runTask(h.page->loadPage()));
    QVERIFY(h.page->loadFailed());
    QVERIFY(waitUntil([&] { return childNamed<QWidget>(h.page, QStringLiteral("historyError")) != nullptr; }));
    QVERIFY(runTask(h.page->loadPage()));
    QCOMPARE(h.page->items().size(), std::size_t(20));
    QVERIFY(h.page->hasMore());
    QVERIFY(waitUntil([&] { return childNamed<CorvanaButton>(h.page, QStringLiteral("historyNext")) != nullptr; }));
    QVERIFY(childNamed<CorvanaButton>(h.page, QStringLiteral("historyNext"))->isEnabled());
    QVERIFY(!childNamed<CorvanaButton>(h.page, QStringLiteral("historyPrevious"))->isEnabled());
    h.page->goToPage(2);
    // goToPage() gives no task to await, so the test watches the loading flag.
    QVERIFY(waitUntil([&] { return !h.page->isLoading(); }));
    // Page 2 failed: page 1 stays with its number.
    QCOMPARE(h.page->page(), 1);
    QCOMPARE(h.page->items().size(), std::size_t(20));
    // loadFailed() stands for the error screen, so it stays false while older rows are still
    // shown.
    QVERIFY(!h.page->loadFailed());
    const RecordedRequest last = h.fx.backend().requestsTo(import_routes::historyPath).last();
    QCOMPARE(last.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    QCOMPARE(last.query(QStringLiteral("page_size")), QStringLiteral("20"));
}

void ImportHistoryTest::cardsAndBadges()
{
    HistoryHarness h;
    import_routes::routeHistory(h.fx.backend(), [](int, int) {
        // Holds a batch with little but a status, a number instead of an object, and a complete
        // batch.
        return FakeReply::json(R"({"items":[{"id":"b1","status":"processing"},5,{"id":"b2","file_name":"a.csv","status":"rolled_back","created_at":"2024-03-05T09:07:00"}],"total":20})");
    });
    h.open();
    QVERIFY(runTask(h.page->loadPage()));
    QCOMPARE(h.page->items().size(), std::size_t(2)); // the bad entry is skipped
    QVERIFY(waitUntil([&] { return h.page->findChildren<QWidget *>(QStringLiteral("importBatchCard")).size() == 2; }));
    const auto names = h.page->findChildren<StyledLabel *>(QStringLiteral("batchFileName"));
    QCOMPARE(names.at(0)->plainText(), QStringLiteral("未知文件"));
    const auto times = h.page->findChildren<StyledLabel *>(QStringLiteral("batchTime"));
    QCOMPARE(times.at(0)->plainText(), QStringLiteral("导入时间: -"));
    // The "T" becomes a blank and the seconds are dropped; the batch without a time shows a dash.
    QCOMPARE(times.at(1)->plainText(), QStringLiteral("导入时间: 2024-03-05 09:07"));
    const auto badges = h.page->findChildren<StyledLabel *>(QStringLiteral("batchStatus"));
    // A status without a translation is shown as the server sent it.
    QCOMPARE(badges.at(0)->plainText(), QStringLiteral("processing"));
    QCOMPARE(badges.at(1)->plainText(), QStringLiteral("已撤销"));
    QVERIFY(!childNamed<QWidget>(h.page, QStringLiteral("historyPager"))); // 20 of 20
    QCOMPARE(importStatusBadge(QStringLiteral("failed")).first, QStringLiteral("失败"));
}

// Follows a rollback from the question through the held request to the reload, after checking that
// a batch without an id is refused with a message.
void ImportHistoryTest::rollback()
{
    HistoryHarness h;
    import_routes::routeHistory(h.fx.backend(), [](int, int) {
        // The id contains a slash to test how it is put into the path. The second batch has no id
        // but still gets a button.
        return FakeReply::json(R"({"items":[{"id":"b/1","status":"success","can_rollback":true},{"status":"success","can_rollback":true}],"total":2})");
    });
    auto hold = std::make_shared<ReplyHold>();
    import_routes::routeRollback(h.fx.backend(), QStringLiteral("b/1"), FakeReply::json(R"({"ok":true})").heldBy(hold));
    h.open();
    QVERIFY(runTask(h.page->loadPage()));
    QVERIFY(runTask(h.page->rollback(QString())));
    QVERIFY(shownBanners(&h.window.window).contains(QStringLiteral("操作失败|缺少导入批次 ID，无法撤销")));
    auto rolling = h.page->rollback(QStringLiteral("b/1"));
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && !DialogRoute::topmost()->isFinished(); }));
    auto *confirm = DialogRoute::topmost()->findChild<TextButton *>(QStringLiteral("confirmButton"));
    QVERIFY(confirm);
    QCOMPARE(confirm->label(), QStringLiteral("确认撤销"));
    confirm->activate();
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    // While one rollback runs its own button says so, and the other batch's button is disabled, so
    // no second one can be started there.
    QVERIFY(waitUntil([&] {
        const auto buttons = h.page->findChildren<CorvanaButton *>(QStringLiteral("rollbackButton"));
        return buttons.size() == 2 && buttons.at(0)->label() == QStringLiteral("撤销中…") && !buttons.at(1)->isEnabled();
    }));
    hold->release();
    QVERIFY(runTask(std::move(rolling)));
    const RecordedRequest sent = h.fx.backend().requestsTo(import_routes::rollbackPath(QStringLiteral("b/1"))).at(0);
    // The route gave no device id: the rollback names ApiClient's, as the listing does.
    QCOMPARE(sent.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    // The slash is sent as %2F; left as it is, it would split the id into two path segments.
    QVERIFY(sent.url.toString(QUrl::FullyEncoded).contains(QStringLiteral("b%2F1")));
    bool succeeded = false;
    for (const QString &b : shownBanners(&h.window.window))
        succeeded = succeeded || b.contains(QStringLiteral("撤销成功"));
    QVERIFY2(succeeded, qPrintable(shownBanners(&h.window.window).join(QLatin1Char(';'))));
    // The same page loads again after the rollback.
    QVERIFY(waitUntil([&] { return h.fx.backend().countTo(import_routes::historyPath) == 2; }));
    QVERIFY(!h.page->rollingBackId());
}

// The local repository reads batches newest first and reports how many there are; the page on top
// of it offers no rollback.
void ImportHistoryTest::localHistoryHasNoRollback()
{
    SyncFixture fx;
    useLocalDataMode(true);
    using B = LocalImportBatchesTable;
    // One clock reading: rows a second apart must not tie when a second turns between them.
    const DateTime now = DateTime::now();
    // 21 rows, each a second older than the one before, so lb0 is the newest and one row goes
    // beyond the first page.
    for (int i = 0; i < 21; ++i) {
        LocalImportBatchesCompanion row;
        row.set(B::id, QStringLiteral("lb%1").arg(i))
            .set(B::fileName, std::optional<QString>(QStringLiteral("f%1.csv").arg(i)))
            .set(B::status, QStringLiteral("success"))
            .set(B::mode, QStringLiteral("create_only"))
            .set(B::createdAt, now.addSeconds(-i));
        fx.insert(row);
    }
    std::shared_ptr<ImportBatchRepository> repo = createImportBatchRepository();
    // Asks for 50 rows and gets 20: the page size is capped, while the total still counts all 21.
    const ImportBatchPage first = runTaskValue(repo->listPage(1, 50));
    QCOMPARE(first.items.size(), std::size_t(20));
    QCOMPARE(first.total, 21);
    QCOMPARE(json::textOf(first.items.front().at("id")), QStringLiteral("lb0"));
    // The row itself allows a rollback. The missing button below is therefore due to the page in
    // local mode, not to the data.
    QVERIFY(first.items.front().at("can_rollback").get<bool>());
    ThemedWindow window(AppThemeMode::dark, QSize(800, 600));
    ImportHistoryPage::Options options;
    options.repository = repo;
    auto *page = new ImportHistoryPage(std::move(options));
    window.column->addWidget(page);
    (void)window.show();
    QVERIFY(runTask(page->loadPage()));
    QVERIFY(waitUntil([&] { return page->findChildren<QWidget *>(QStringLiteral("importBatchCard")).size() == 20; }));
    QVERIFY(page->findChildren<CorvanaButton *>(QStringLiteral("rollbackButton")).isEmpty());
    useLocalDataMode(false);
}

// Imports another device made arrive with a sync pull while the history is
// open: the page the user turned to reads again and keeps its number.
void ImportHistoryTest::pullReloadsTheShownPage()
{
    SyncFixture fx;
    useLocalDataMode(true);
    using B = LocalImportBatchesTable;
    const DateTime now = DateTime::now();
    // A larger i is an older batch, and a negative one lies in the future of the clock reading.
    const auto addBatch = [&](int i) {
        LocalImportBatchesCompanion row;
        row.set(B::id, QStringLiteral("pb%1").arg(i))
            .set(B::status, QStringLiteral("success"))
            .set(B::mode, QStringLiteral("create_only"))
            .set(B::createdAt, now.addSeconds(-i));
        fx.insert(row);
    };
    for (int i = 0; i < 21; ++i)
        addBatch(i);
    ThemedWindow window(AppThemeMode::dark, QSize(800, 600));
    ImportHistoryPage::Options options;
    options.repository = createImportBatchRepository();
    auto *page = new ImportHistoryPage(std::move(options));
    window.column->addWidget(page);
    (void)window.show();
    QVERIFY(runTask(page->loadPage()));
    page->goToPage(2);
    // Page 2 holds the one row left over: 21 - 20 = 1.
    QVERIFY(waitUntil([&] { return !page->isLoading() && page->items().size() == 1; }));
    // Newer than all the others, so it goes to the top of page 1 and pushes pb19 over to page 2,
    // which then has 22 - 20 = 2 rows.
    addBatch(-1);
    SyncResult run;
    // Says that the sync run changed something locally; reporting the run is what makes the open
    // page read again.
    run.applied = 1;
    SyncRunNotifier::instance().reportRun(run);
    QVERIFY(waitUntil([&] { return !page->isLoading() && page->items().size() == 2; }));
    QCOMPARE(page->page(), 2);
    useLocalDataMode(false);
}

void ImportHistoryTest::pictures()
{
    for (const bool dark : {true, false}) {
        HistoryHarness h(dark);
        import_routes::routeHistory(h.fx.backend(),
                                    [](int, int) { return FakeReply::json(import_routes::historyJson(1, 3, 23)); });
        h.open();
        QVERIFY(runTask(h.page->loadPage()));
        QVERIFY(waitUntil([&] { return childNamed<QWidget>(h.page, QStringLiteral("historyPager")) != nullptr; }));
        QVERIFY(saveWindowPicture(&h.window.window, QStringLiteral("import-history-") + paletteSuffix(dark) + QStringLiteral(".png")));
        // value(0) gives null for an empty list where at(0) would assert, so the check below can
        // report a missing button.
        auto *button = h.page->findChildren<CorvanaButton *>(QStringLiteral("rollbackButton")).value(0);
        QVERIFY(button && button->isVisible() && button->isEnabled());
        QCOMPARE(button->label(), QStringLiteral("撤销导入"));
    }
}

} // namespace corvana::test
