/*
 * Drives the archive dialog through a fake deal repository, from opening to the result it hands
 * back. Some tests build the dialog without a window through open and read its rows and result;
 * the others put it in a themed window, where they look for banners, routes and pictures.
 * FakeDeals can pause a list or a create, so a test can inspect the waiting dialog and then let
 * the answer in with release. A test that relies on the chosen deal first waits for
 * isLoadingProjects to turn false, since the choice is made when the list arrives.
 */
#include "intake_test.h"

#include "app/crm/clients/forms/industry_picker_dialog.h"
#include "app/crm/deals/project_repository.h"
#include "app/intake/archive_confirm_dialog.h"
#include "app/intake/pending_list_state.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <qcoro/qcorosignal.h>

namespace corvana::test {

namespace {

// Deals held in memory; a list or a create waits for `release` while `hold` is set.
class FakeDeals : public QObject, public ProjectRepository
{
    Q_OBJECT
public:
    // Returned whole for any company id. A created deal is not added here, so a new entry in the
    // dialog's list has to come from the value create returned.
    std::vector<Project> deals;
    bool hold = false;
    bool refuseCreate = false;
    int creates = 0;

    // Wakes the calls that are waiting now and leaves hold as it was, so a later call waits again.
    // A release sent before a call has reached its wait is lost.
    void release() { Q_EMIT released(); }

    [[nodiscard]] bool isLocal() const override { return true; }
    QCoro::Task<std::vector<Project>> listByCompany(QString) override
    {
        if (hold)
            co_await qCoro(this, &FakeDeals::released);
        co_return std::vector<Project>(deals); // a copy: the list stays for the next call
    }
    QCoro::Task<std::optional<Project>> create(ProjectCreateRequest request) override
    {
        // Counted before the wait, so a second request shows even while the first is held.
        ++creates;
        if (hold)
            co_await qCoro(this, &FakeDeals::released);
        if (refuseCreate)
            co_return std::nullopt;
        Project p;
        p.id = QStringLiteral("new-") + QString::number(creates);
        p.companyId = request.clientId;
        p.name = request.name;
        p.salesStage = request.salesStage.value_or(QStringLiteral("initial"));
        co_return p;
    }
    QCoro::Task<std::optional<Project>> update(QString, ProjectCreateRequest) override { co_return std::nullopt; }
    QCoro::Task<ProjectDeleteResult> remove(QString) override { co_return ProjectDeleteResult{}; }
    QCoro::Task<bool> setDefault(QString) override { co_return false; }

Q_SIGNALS:
    // The class has Q_OBJECT in a .cpp file, so dialog_test.moc must be included at the end of the
    // file; without it this signal has no body and the program doesn't link.
    void released();
};

Project deal(const char *id, const char *name, const char *stage)
{
    Project p;
    p.id = QString::fromUtf8(id);
    p.companyId = QStringLiteral("c1");
    p.name = QString::fromUtf8(name);
    p.salesStage = QString::fromUtf8(stage);
    return p;
}

// Agrees with summary on name, industry and city but has level B against A, so the default pair
// yields a replacement for the level and no row for the other three.
Client client(const QString &name = QStringLiteral("星河科技"))
{
    Client c;
    c.id = QStringLiteral("c1");
    c.name = name;
    c.industry = QStringLiteral("信息科技-软件");
    c.city = QStringLiteral("杭州");
    c.customerLevel = QStringLiteral("B");
    return c;
}

// Its stage, qualifying, matches none of the deals in these tests, so a stage read back from the
// dialog shows whether it came from the deal or from the summary.
ClusterSummary summary()
{
    ClusterSummary s;
    s.pendingIds = {QStringLiteral("p1"), QStringLiteral("p2")};
    s.summarizedIds = s.pendingIds;
    s.company = QStringLiteral("星河科技");
    s.customer = QStringLiteral("张三");
    s.phone = QStringLiteral("13900000000");
    s.needs = {QStringLiteral("报价"), QStringLiteral("试用")};
    s.amount = QStringLiteral("20万");
    s.summary = QStringLiteral("客户想了解企业版报价，下周安排演示。");
    s.industry = QStringLiteral("信息科技-软件");
    s.city = QStringLiteral("杭州");
    s.salesStage = QStringLiteral("qualifying");
    s.customerLevel = QStringLiteral("A");
    return s;
}

// Keeps a share of the fake beside the dialog, so a test can release a held call even after the
// dialog is gone.
struct Opened
{
    std::unique_ptr<ArchiveConfirmDialog> dialog;
    std::shared_ptr<FakeDeals> deals;
};

// The deals and hold are set before the dialog is built, because it is already loading when this
// returns. The dialog gets no parent, so the unique_ptr is its one owner.
Opened open(std::optional<Client> c, ClusterSummary s, std::vector<Project> deals = {}, bool hold = false)
{
    Opened o;
    o.deals = std::make_shared<FakeDeals>();
    o.deals->deals = std::move(deals);
    o.deals->hold = hold;
    o.dialog = std::make_unique<ArchiveConfirmDialog>(std::move(c), std::move(s), o.deals,
                                                      [](std::optional<ClusterSummary>) {}, AppPalette::dark());
    return o;
}

// Flattens each row to its label and kind, such as 城市:替换, for simple lookups. A kind other than
// added reads as 替换.
QStringList rowLabels(const std::vector<ArchiveDiffRow> &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out << row.label + u':' + (row.diff.kind == ArchiveFieldChange::added ? QStringLiteral("新增") : QStringLiteral("替换"));
    return out;
}

// As the user types, so that the field reports the edit.
void type(FormTextField *field, const QString &text)
{
    auto *line = field->findChild<QLineEdit *>();
    // On failure QVERIFY returns from this helper alone; the test that called it goes on.
    QVERIFY(line);
    // One key event carrying the whole text: QTest's key clicks know Latin keys only.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(line, &press);
}

// Takes the topmost route, so it fits tests where the archive dialog sits in the host window's
// column. If that dialog were opened by show, its own route could be found first and the search
// would give null.
IndustryPickerDialog *openPicker()
{
    DialogRoute *route = nullptr;
    if (!waitUntil([&route] { return (route = DialogRoute::topmost()) != nullptr; }))
        return nullptr;
    return route->findChild<IndustryPickerDialog *>();
}

} // namespace

void ArchiveDialogTest::withoutAClient()
{
    auto o = open(std::nullopt, summary());
    QVERIFY(!o.dialog->linkedCard());
    QVERIFY(!o.dialog->dealSection());
    const auto rows = o.dialog->diffRows();
    QVERIFY(!rows.empty());
    for (const auto &row : rows)
        QCOMPARE(row.diff.kind, ArchiveFieldChange::added);
    QVERIFY(rowLabels(rows).contains(QStringLiteral("需求:新增")));
    QVERIFY(!o.dialog->buildResult().projectId);
    QCOMPARE(o.dialog->title(), QStringLiteral("确认归档"));
    o.dialog->setEditing(true);
    QCOMPARE(o.dialog->title(), QStringLiteral("编辑归档信息"));
}

void ArchiveDialogTest::rowsFollowTheForm()
{
    auto o = open(client(QStringLiteral("星河科技 ")), summary(), {deal("d1", "一期", "initial")});
    // The deal is chosen when the list arrives, and the choice sets the stage; rows read earlier
    // could miss it.
    QVERIFY(waitUntil([&o] { return !o.dialog->isLoadingProjects(); }));
    QStringList labels = rowLabels(o.dialog->diffRows());
    // Equal but for a trailing blank: replaced, not equal.
    QVERIFY(labels.contains(QStringLiteral("公司名称:替换")));
    QVERIFY(!labels.contains(QStringLiteral("城市:替换")) && !labels.contains(QStringLiteral("行业:替换")));
    // Choosing the deal took its stage: nothing to change there until the user picks another.
    QVERIFY(!labels.join(u' ').contains(QStringLiteral("销售阶段")));
    QVERIFY(labels.contains(QStringLiteral("客户等级:替换")));
    o.dialog->setSalesStage(QStringLiteral("won"));
    QVERIFY(rowLabels(o.dialog->diffRows()).contains(QStringLiteral("销售阶段:替换")));

    // Blanks alone count as no phone: the row goes and the result holds none.
    o.dialog->field(QStringLiteral("phone"))->setText(QStringLiteral("  "));
    // Needs are split at 、 and trimmed, and blank pieces are dropped, so three parts give A and B.
    o.dialog->field(QStringLiteral("needs"))->setText(QStringLiteral("A、 、B"));
    o.dialog->setCustomerLevel(QStringLiteral("E"));
    labels = rowLabels(o.dialog->diffRows());
    QVERIFY(!labels.contains(QStringLiteral("电话:新增")));
    const ClusterSummary result = o.dialog->buildResult();
    QVERIFY(!result.phone);
    QCOMPARE(result.needs, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(result.pendingIds, summary().pendingIds);
    QCOMPARE(result.projectId, std::optional<QString>(QStringLiteral("d1")));
    // Starts false, so a missing row fails too. The old grade B is shown under its full name,
    // while E is shown as the bare code.
    bool gradeShown = false;
    for (const auto &row : o.dialog->diffRows())
        if (row.label == QStringLiteral("客户等级"))
            gradeShown = row.diff.newValue == std::optional<QString>(QStringLiteral("E"))
                         && row.diff.oldValue == std::optional<QString>(QStringLiteral("B级（优质客户）"));
    QVERIFY(gradeShown);
}

void ArchiveDialogTest::dealChoiceAndCreation()
{
    Client c = client();
    // Names no deal in the list, so the dialog falls back to the first one, d1, and takes its
    // stage proposing over the summary's qualifying.
    c.defaultProjectId = QStringLiteral("gone");
    auto o = open(c, summary(), {deal("d1", "一期", "proposing"), deal("d2", "二期", "initial")});
    QVERIFY(waitUntil([&o] { return !o.dialog->isLoadingProjects(); }));
    QCOMPARE(o.dialog->selectedProject()->id, QStringLiteral("d1"));
    QCOMPARE(o.dialog->salesStage(), std::optional<QString>(QStringLiteral("proposing")));

    o.dialog->setCreatingProject(true);
    QVERIFY(!o.dialog->createButton()->isActive());
    type(o.dialog->field(QStringLiteral("newProjectName")), QStringLiteral("三期"));
    QVERIFY(o.dialog->createButton()->isActive());
    o.dialog->setNewProjectStage(QStringLiteral("negotiating"));
    // Held after the list has loaded, so that the create alone waits. The second activate comes
    // while the first is pending and must not reach the repository.
    o.deals->hold = true;
    o.dialog->createButton()->activate();
    o.dialog->createButton()->activate();
    QVERIFY(!o.dialog->createButton()->isActive());
    o.deals->release();
    QVERIFY(waitUntil([&o] { return o.dialog->projects().size() == 3; }));
    QCOMPARE(o.deals->creates, 1);
    QCOMPARE(o.dialog->projects().front().name, QStringLiteral("三期"));
    QCOMPARE(o.dialog->selectedProject()->name, QStringLiteral("三期"));
    // The new deal has the stage negotiating, yet becoming the selected deal doesn't change the
    // stage of the archive, unlike the choice made on load.
    QCOMPARE(o.dialog->salesStage(), std::optional<QString>(QStringLiteral("proposing")));
    QVERIFY(!o.dialog->isCreatingProject());
    QVERIFY(o.dialog->field(QStringLiteral("newProjectName"))->text().isEmpty());
}

void ArchiveDialogTest::failedCreateKeepsTheName()
{
    ThemedWindow host(AppThemeMode::dark, QSize(700, 500));
    QVERIFY(host.show());
    auto deals = std::make_shared<FakeDeals>();
    deals->refuseCreate = true;
    auto *dialog = new ArchiveConfirmDialog(client(), summary(), deals, [](std::optional<ClusterSummary>) {},
                                            AppPalette::dark(), &host.window);
    host.column->addWidget(dialog);
    QVERIFY(waitUntil([dialog] { return !dialog->isLoadingProjects(); }));
    QVERIFY(dialog->shownTexts().contains(QStringLiteral("暂无商机，请新建")));
    dialog->setCreatingProject(true);
    type(dialog->field(QStringLiteral("newProjectName")), QStringLiteral("三期"));
    // Calls the task itself instead of the button, so the test can run it to its end before it
    // looks for the banner.
    QVERIFY(runTask(dialog->createProject()));
    QVERIFY(shownBanners(&host.window).join(u'\n').contains(QStringLiteral("创建商机失败")));
    QCOMPARE(dialog->field(QStringLiteral("newProjectName"))->text(), QStringLiteral("三期"));
    QVERIFY(dialog->projects().empty());
}

void ArchiveDialogTest::industryPicker()
{
    ThemedWindow host(AppThemeMode::dark, QSize(700, 700));
    QVERIFY(host.show());
    auto deals = std::make_shared<FakeDeals>();
    auto *dialog = new ArchiveConfirmDialog(client(), summary(), deals, [](std::optional<ClusterSummary>) {},
                                            AppPalette::dark(), &host.window);
    host.column->addWidget(dialog);
    QCOMPARE(dialog->industryText(), QStringLiteral("信息科技 > 软件"));
    // Not awaited here: the task stays suspended until the picker closes, and the test has to work
    // the picker meanwhile.
    auto picking = dialog->pickArchiveIndustry();
    IndustryPickerDialog *picker = openPicker();
    QVERIFY(picker);
    // The stored value 信息科技-软件 is split at the hyphen, so the picker opens with both the category
    // and the subcategory already chosen.
    QCOMPARE(picker->category(), std::optional<QString>(QStringLiteral("信息科技")));
    QCOMPARE(picker->subcategory(), std::optional<QString>(QStringLiteral("软件")));
    QCOMPARE(picker->confirmButton()->label(), QStringLiteral("确认"));
    QCOMPARE(picker->actions().size(), 2); // no "清空"
    QVERIFY(saveWindowPicture(&host.window, QStringLiteral("archive_industry_picker_dark.png")));
    picker->chooseCategory(QStringLiteral("大健康"));
    QVERIFY(picker->confirmButton()->isActive());
    picker->confirmButton()->activate();
    QVERIFY(waitUntil([dialog] { return dialog->industry() == std::optional<QString>(QStringLiteral("大健康")); }));
    QCOMPARE(dialog->industryText(), QStringLiteral("大健康"));
    QCOMPARE(dialog->buildResult().industry, std::optional<QString>(QStringLiteral("大健康")));
}

void ArchiveDialogTest::lateDealListChangesNothing()
{
    auto o = open(client(), summary(), {deal("d1", "一期", "won")}, true);
    QVERIFY(o.dialog->isLoadingProjects());
    // Turns null when the dialog is destroyed, which proves that the release below finds no dialog
    // left.
    QPointer<ArchiveConfirmDialog> gone(o.dialog.get());
    o.dialog.reset();
    // The answer comes after the dialog closed: the load ends without touching it.
    o.deals->release();
    // Runs the event loop so the suspended load can resume; a touch of the destroyed dialog would
    // happen here.
    QTest::qWait(20);
    QVERIFY(!gone);
    QCOMPARE(int(o.deals->deals.size()), 1);
}

void ArchiveDialogTest::noContactNamedAfterTheCompany_data()
{
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("contact");
    QTest::newRow("the company's name") << false << QStringLiteral("上海远航科技有限公司") << QString();
    // Matches the linked client's short name once trimmed; the summary's company is the longer
    // name, so both names have to be compared.
    QTest::newRow("the linked client's name") << true << QStringLiteral(" 远航科技 ") << QString();
    QTest::newRow("a person") << true << QStringLiteral("周明远") << QStringLiteral("周明远");
}

// Fault pinned: a capture filed to a client sent the company as the customer,
// and the archive proposed "联系人姓名 新增 上海远航科技有限公司".
void ArchiveDialogTest::noContactNamedAfterTheCompany()
{
    QFETCH(bool, linked);
    QFETCH(QString, customer);
    QFETCH(QString, contact);
    ClusterSummary s = summary();
    s.company = QStringLiteral("上海远航科技有限公司");
    s.customer = customer;
    auto o = open(linked ? std::optional<Client>(client(QStringLiteral("远航科技"))) : std::nullopt, s);
    QCOMPARE(o.dialog->field(QStringLiteral("contactName"))->text(), contact);
    QCOMPARE(o.dialog->buildResult().customer.value_or(QString()), contact);
    QCOMPARE(rowLabels(o.dialog->diffRows()).contains(QStringLiteral("联系人姓名:新增")), !contact.isEmpty());
    // Typed into the form, the company's name is no contact either.
    o.dialog->field(QStringLiteral("contactName"))->setText(QStringLiteral("上海远航科技有限公司 "));
    QVERIFY(!o.dialog->buildResult().customer);
    QVERIFY(!rowLabels(o.dialog->diffRows()).join(u' ').contains(QStringLiteral("联系人姓名")));
}

void ArchiveDialogTest::frameRefitsToItsDeals_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Fault pinned: the frame kept the height it had before its deal list arrived,
// and the change list's last card ("沟通信息") was cut off.
void ArchiveDialogTest::frameRefitsToItsDeals()
{
    QFETCH(bool, dark);
    ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(900, 1100));
    QVERIFY(host.show());
    auto deals = std::make_shared<FakeDeals>();
    deals->deals = {deal("d1", "企业版一期", "proposing"), deal("d2", "续约", "won"), deal("d3", "二期扩容", "initial")};
    deals->hold = true;
    // Opens the dialog in its own route. The task gives its result when the dialog closes, so it
    // is kept until the end.
    auto shown = ArchiveConfirmDialog::show(&host.window, client(), summary(), deals);
    DialogRoute *route = nullptr;
    QVERIFY(waitUntil([&route] { return (route = DialogRoute::topmost()) != nullptr; }));
    auto *dialog = route->findChild<ArchiveConfirmDialog *>();
    auto *frame = qobject_cast<DialogFrame *>(route->content());
    QVERIFY(dialog && frame);
    QVERIFY(dialog->isLoadingProjects());
    // Lets the first layout settle, or the height kept as loading could be a passing one.
    QTest::qWait(20);
    // The frame's height is what its content asks, up to the room the window leaves.
    const int room = route->height() - 2 * 32;
    // The room is measured once, so this holds while the window keeps its size. A route 1100 high
    // leaves 1036, with 32 free at each end; a frame that asks for more gets that and no more.
    const auto fitted = [frame, room] { return frame->height() == qMin(frame->heightForWidth(frame->width()), room); };
    QVERIFY(fitted());
    const int loading = frame->height();

    deals->release();
    QVERIFY(waitUntil([dialog] { return !dialog->isLoadingProjects(); }));
    // The list arriving and the layout that follows are separate steps, so each has its own wait.
    QVERIFY(waitUntil(fitted));
    QVERIFY2(frame->height() > loading, qPrintable(QString::number(frame->height())));
    QVERIFY(frame->height() < room); // all of it shows: nothing left to scroll
    const QString suffix = paletteSuffix(dark);
    QVERIFY(saveWindowPicture(&host.window, QStringLiteral("archive_deals_arrived_%1.png").arg(suffix)));

    // The creation row opens and closes: the frame follows both ways.
    dialog->setCreatingProject(true);
    QVERIFY(waitUntil([&] { return fitted() && frame->height() > loading; }));
    const int creating = frame->height();
    dialog->setCreatingProject(false);
    QVERIFY(waitUntil([&] { return fitted() && frame->height() < creating; }));

    // Closing by cancel ends the task with no result. The move is needed because the task can't be
    // copied.
    dialog->cancel();
    QVERIFY(!runTaskValue(std::move(shown)));
}

void ArchiveDialogTest::pictures_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void ArchiveDialogTest::pictures()
{
    QFETCH(bool, dark);
    ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(900, 900));
    QVERIFY(host.show());
    auto deals = std::make_shared<FakeDeals>();
    deals->deals = {deal("d1", "企业版一期", "proposing"), deal("d2", "续约", "won")};
    auto shown = ArchiveConfirmDialog::show(&host.window, client(), summary(), deals);
    DialogRoute *route = nullptr;
    QVERIFY(waitUntil([&route] { return (route = DialogRoute::topmost()) != nullptr; }));
    auto *dialog = route->findChild<ArchiveConfirmDialog *>();
    QVERIFY(dialog);
    QVERIFY(waitUntil([dialog] { return !dialog->isLoadingProjects(); }));
    QVERIFY(dialog->changeList()->isVisible());
    QVERIFY(dialog->dealSection()->isVisible());
    QVERIFY(dialog->confirmButton()->isVisible() && dialog->confirmButton()->isActive());
    const QString suffix = paletteSuffix(dark);
    QVERIFY(saveWindowPicture(&host.window, QStringLiteral("archive_changes_%1.png").arg(suffix)));
    dialog->setEditing(true);
    QVERIFY(dialog->form()->isVisible());
    QVERIFY(dialog->dealSection()->isVisible());
    QVERIFY(saveWindowPicture(&host.window, QStringLiteral("archive_form_%1.png").arg(suffix)));
    dialog->setCreatingProject(true);
    type(dialog->field(QStringLiteral("newProjectName")), QStringLiteral("二期扩容"));
    QVERIFY(saveWindowPicture(&host.window, QStringLiteral("archive_deals_%1.png").arg(suffix)));
    // The sampled colour of the primary action is the palette's success role.
    const QImage shot = dialog->confirmButton()->grab().toImage();
    // Samples the middle column near the top edge and compares the hue alone, within 20 degrees,
    // so a lighter or darker shade of the same colour passes.
    const QColor fill = shot.pixelColor(shot.width() / 2, 3);
    const QColor success = (dark ? AppPalette::dark() : AppPalette::light()).success;
    QVERIFY2(std::abs(fill.hue() - success.hue()) < 20, qPrintable(fill.name() + u' ' + success.name()));
    // A name is typed in the creation row but not submitted; confirming passes over it and returns
    // the deal that was chosen on load, d1.
    dialog->confirm();
    const auto result = runTaskValue(std::move(shown));
    QVERIFY(result);
    QCOMPARE(result->projectId, std::optional<QString>(QStringLiteral("d1")));
}

} // namespace corvana::test

#include "dialog_test.moc"
