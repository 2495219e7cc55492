#include "maintenance_test.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/plan_refusals.h"
#include "app/core/rest.h"
#include "app/crm/clients/maintenance/client_export.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/file_reveal.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toggle_switch.h"
#include "maintenance_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_client_maintenance_routes.h"
#include "tests/support/test_env.h"
#include "tests/support/zone_scope.h"

#include <QDir>

#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace corvana::test {

namespace {

// Both pointers are null outside a running test. The folder is also the export target, so a test
// sees just the files it made itself.
std::unique_ptr<SyncFixture> fixture;
std::unique_ptr<QTemporaryDir> folder;

// Serves `count` made-up clients page by page and by id, and records each query.
class CountingRepository : public ClientRepository
{
public:
    // No clients are stored: `count` sets the reported total, and the records are made from their
    // index when asked for. That keeps a 25,000 client run cheap.
    explicit CountingRepository(qint64 count) : m_count(count) {}
    [[nodiscard]] bool isLocal() const override { return true; }
    QCoro::Task<ClientPage> list(ClientQuery query) override
    {
        // Recorded before the page is built, so the order and number of calls can be checked
        // afterwards, including a call that returns no clients.
        queries.push_back(query);
        ClientPage page;
        page.total = m_count;
        // Two bounds end the page: the total and the limit. With 4,500 clients, offset 4000 and
        // limit 2000 the loop runs from 4000 to 4499 and gives 500 items; an offset at or past the
        // total gives an empty page.
        for (qint64 i = query.offset; i < m_count && i < query.offset + query.limit; ++i)
            page.items.push_back(made(i));
        co_return page;
    }
    QCoro::Task<std::optional<Client>> getById(QString id) override
    {
        bool number = false;
        // Drops the first character and reads the rest as the index, so "k12" finds client 12. An
        // id with no number after it, or with one outside 0 to count - 1, finds nothing.
        const qint64 i = id.mid(1).toLongLong(&number);
        if (!number || i < 0 || i >= m_count)
            co_return std::nullopt;
        co_return made(i);
    }
    QCoro::Task<std::optional<Client>> create(ClientWriteRequest) override { co_return std::nullopt; }
    QCoro::Task<std::optional<Client>> update(QString, ClientWriteRequest) override { co_return std::nullopt; }
    QCoro::Task<bool> remove(QString) override { co_return false; }

    std::vector<ClientQuery> queries;
    std::function<void()> afterFirstPage;

private:
    static Client made(qint64 i)
    {
        Client c;
        c.id = QStringLiteral("k%1").arg(i);
        c.name = QStringLiteral("客户%1").arg(i);
        return c;
    }

    qint64 m_count;
};

// Builds a built-in style column. Tests that need a custom field set isCustom, and customType
// where it matters, on the result.
ClientColumn column(const QString &id, const QString &label, bool visible = true)
{
    ClientColumn c;
    c.id = id;
    c.defaultLabel = label;
    c.visible = visible;
    return c;
}

QStringList exportedFiles()
{
    // Hidden files are listed as well, so a leftover temporary with a leading dot would be
    // counted. Subfolders are not listed.
    return QDir(folder->path()).entryList(QDir::Files | QDir::Hidden);
}

// The file's text after its byte-order mark; empty when the mark is missing.
QString readExport(const QString &name)
{
    QFile file(folder->filePath(name));
    // A file that cannot be opened reads as an empty string, while one without the mark reads as a
    // bracketed notice, so a failed comparison shows which of the two happened.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("<no byte-order mark>");
    // The mark takes three bytes in UTF-8, and the text proper starts right after it.
    return QString::fromUtf8(bytes.mid(3));
}

// A shown window for the dialogs and banners of one test. It has to outlive the export or dialog
// task that was given a pointer to its window.
struct ExportHost
{
    explicit ExportHost(bool dark = true) : host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1100, 760))
    {
        (void)host.show();
    }
    // Joins the banners into one text, one per line, so a test can search for a part of any of
    // them. A banner reads as title, a vertical bar, then message.
    [[nodiscard]] QString banners() { return shownBanners(&host.window).join(QLatin1Char('\n')); }
    ThemedWindow host;
};

// Gives the text of the export result dialog, or an empty string when no dialog is open, the
// topmost one has no such label, or the label is of another type. This lets the tests poll it
// before the dialog exists.
QString resultText()
{
    DialogRoute *route = DialogRoute::topmost();
    auto *label = route ? qobject_cast<StyledLabel *>(route->findChild<QLabel *>(QStringLiteral("exportResultText"))) : nullptr;
    return label ? label->plainText() : QString();
}

} // namespace

// QTest runs this before each test function and again for each data row, so no row sees the files
// or database rows of the one before.
void ClientExportTest::init()
{
    fixture = std::make_unique<SyncFixture>();
    folder = std::make_unique<QTemporaryDir>();
    setClientExportFolder(folder->path());
}

void ClientExportTest::cleanup()
{
    // Dialogs are closed first, while the fixture and the folder still exist. This also runs after
    // a failed check has left a test early with a dialog still open.
    closeAllDialogs();
    setClientExportFolder(std::nullopt);
    // A test may install a revealer that holds a reference to one of its own locals. Clearing it
    // here keeps that function from being called after the local is gone.
    setFileRevealer({});
    folder.reset();
    fixture.reset();
}

// The rows fix two separate rules. A comma, a quote or a line break puts the cell in quotes, with
// inner quotes doubled. A leading =, +, - or @ gets an apostrophe in front, so that a spreadsheet
// takes the cell as text, unless the text reads as a number or a phone number.
void ClientExportTest::csvEscape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");
    QTest::newRow("comma") << QStringLiteral("上海市,浦东") << QStringLiteral("\"上海市,浦东\"");
    QTest::newRow("quote") << QStringLiteral("他说\"好\"") << QStringLiteral("\"他说\"\"好\"\"\"");
    QTest::newRow("line feed") << QStringLiteral("一\n二") << QStringLiteral("\"一\n二\"");
    QTest::newRow("carriage return") << QStringLiteral("一\r二") << QStringLiteral("\"一\r二\"");
    QTest::newRow("semicolon") << QStringLiteral("a;b") << QStringLiteral("a;b");
    QTest::newRow("spaces") << QStringLiteral("  ") << QStringLiteral("  ");
    QTest::newRow("empty") << QString() << QString();
    // Both rules apply here, the apostrophe first: it ends up inside the surrounding quotes.
    // Putting it outside them would break the quoting of the cell.
    QTest::newRow("=") << QStringLiteral("=HYPERLINK(\"x\")") << QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\"");
    QTest::newRow("+") << QStringLiteral("+cmd|' /C calc'!A0") << QStringLiteral("'+cmd|' /C calc'!A0");
    QTest::newRow("-") << QStringLiteral("-1+A1") << QStringLiteral("'-1+A1");
    // Differs from the row above only in having no letter. Digits, signs, spaces and brackets
    // alone pass unchanged, while the A in "-1+A1" makes that text a formula.
    QTest::newRow("digits and signs read as a phone") << QStringLiteral("-2+3") << QStringLiteral("-2+3");
    QTest::newRow("@") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
    QTest::newRow("formula with a comma") << QStringLiteral("=1,2") << QStringLiteral("\"'=1,2\"");
    QTest::newRow("negative number") << QStringLiteral("-12.5") << QStringLiteral("-12.5");
    QTest::newRow("signed number") << QStringLiteral("+3") << QStringLiteral("+3");
    QTest::newRow("phone") << QStringLiteral("+86 138-0013 8000") << QStringLiteral("+86 138-0013 8000");
    QTest::newRow("phone in brackets") << QStringLiteral("+(010) 8888 6666") << QStringLiteral("+(010) 8888 6666");
    // Phone punctuation is not enough by itself: without a single digit the leading minus still
    // gets its apostrophe.
    QTest::newRow("no digits") << QStringLiteral("- ( )") << QStringLiteral("'- ( )");
}

void ClientExportTest::csvEscape()
{
    QFETCH(QString, text);
    QFETCH(QString, cell);
    QCOMPARE(corvana::csvEscape(text), cell);
}

void ClientExportTest::cellsFollowTheColumns()
{
    // Fixes the local zone, because the last activity is stored in UTC and written in local time.
    // Without it the expected cell would depend on the machine.
    ZoneScope zone("Asia/Shanghai");
    // Every column hidden: the "name" column still goes out, under its shown name.
    ClientColumns hidden{column(QStringLiteral("level"), QStringLiteral("等级"), false),
                         column(QStringLiteral("name"), QStringLiteral("客户名称"), false)};
    // A custom label wins over the default one, which is why the header below is expected to be 公司
    // and not 客户名称.
    hidden[1].customLabel = QStringLiteral("公司");
    const ClientColumns onlyName = exportColumnsFor(hidden);
    QCOMPARE(onlyName.size(), std::size_t(1));
    QCOMPARE(onlyName.front().displayLabel(), QStringLiteral("公司"));
    // An empty column list is handled like one with all columns hidden, and the name column then
    // carries its default label.
    QCOMPARE(exportColumnsFor({}).front().defaultLabel, QStringLiteral("客户名称"));

    ClientColumn checkbox = column(QStringLiteral("cf1"), QStringLiteral("偏好"));
    checkbox.isCustom = true;
    checkbox.customType = QStringLiteral("checkbox");
    ClientColumn text = column(QStringLiteral("cf2"), QStringLiteral("备注2"));
    text.isCustom = true;
    text.customType = QStringLiteral("text");
    ClientColumn missing = column(QStringLiteral("cf3"), QStringLiteral("无值"));
    missing.isCustom = true;
    // The order matters twice: the expected cells below follow it, and the checks on the bare
    // client pick columns by index (1 stage, 3 projects, 4 last activity, 5 owner).
    const ClientColumns columns{column(QStringLiteral("name"), QStringLiteral("客户名称")),
                                column(QStringLiteral("stage"), QStringLiteral("销售阶段")),
                                column(QStringLiteral("contacts"), QStringLiteral("联系人")),
                                column(QStringLiteral("projects"), QStringLiteral("商机")),
                                column(QStringLiteral("lastActivity"), QStringLiteral("最近活动")),
                                column(QStringLiteral("owner"), QStringLiteral("负责人")),
                                column(QStringLiteral("tags"), QStringLiteral("标签")),
                                column(QStringLiteral("unknown"), QStringLiteral("其他")),
                                checkbox, text, missing};
    Client full;
    full.name = QStringLiteral("澜海");
    full.defaultProjectStage = QStringLiteral("negotiating");
    full.contactsBrief = {{QStringLiteral("张三"), {}}, {QStringLiteral("李四"), {}}};
    full.activeProjectCount = 2;
    // 01:02:03 UTC is 09:02:03 in Shanghai, eight hours ahead, and that is the time expected in
    // the cell.
    full.lastActivityAt = DateTime::utc(2024, 5, 1, 1, 2, 3);
    full.tags = {QStringLiteral("重点"), QStringLiteral("老客户")};
    // The checkbox field holds a JSON list and comes out joined with 、. The text field merely
    // starts like a list and must pass through untouched. The third custom column, cf3, gets no
    // value here and gives an empty cell.
    full.customFields = {{QStringLiteral("cf1"), {}, QStringLiteral(R"(["电话","邮件"])")},
                         {QStringLiteral("cf2"), {}, QStringLiteral("[不是JSON")}};
    QStringList cells;
    for (const ClientColumn &c : columns)
        cells.append(exportCellText(full, c));
    // The empty cells are, in order, the owner that was never set, the column with an id the
    // export does not know, and the custom field without a value. Each still takes its place, so
    // later cells stay under their headers.
    QCOMPARE(cells, (QStringList{QStringLiteral("澜海"), QStringLiteral("谈判中"), QStringLiteral("张三、李四"),
                                 QStringLiteral("2"), QStringLiteral("2024-05-01 09:02:03"), QString(),
                                 QStringLiteral("重点、老客户"), QString(), QStringLiteral("电话、邮件"),
                                 QStringLiteral("[不是JSON"), QString()}));
    // A checkbox value that is no JSON list is written as stored.
    Client raw;
    raw.customFields = {{QStringLiteral("cf1"), {}, QStringLiteral("电话")}};
    QCOMPARE(exportCellText(raw, checkbox), QStringLiteral("电话"));
    // Nothing there: empty cells, counts 0.
    Client bare;
    QCOMPARE(exportCellText(bare, columns[1]), QString());
    QCOMPARE(exportCellText(bare, columns[3]), QStringLiteral("0"));
    QCOMPARE(exportCellText(bare, columns[4]), QString());
    QCOMPARE(exportCellText(bare, columns[5]), QString());
}

void ClientExportTest::emptyResultKeepsMarkAndHeader()
{
    ClientColumns columns{column(QStringLiteral("name"), QStringLiteral("客户名称")),
                          column(QStringLiteral("address"), QStringLiteral("地址"))};
    // The comma shows that header labels go through the same quoting as the cells below them.
    columns[1].customLabel = QStringLiteral("地址,详细");
    QCOMPARE(buildClientsCsv(columns, {}), QByteArray("\xEF\xBB\xBF") + QStringLiteral("客户名称,\"地址,详细\"\n").toUtf8());
    Client c;
    c.name = QStringLiteral("甲");
    c.address = QStringLiteral("北京,朝阳");
    // Each line ends with a line feed, the last one too. The header count and row count checks of
    // the paging test rely on this.
    QCOMPARE(buildClientsCsv(columns, {c}),
             QByteArray("\xEF\xBB\xBF") + QStringLiteral("客户名称,\"地址,详细\"\n甲,\"北京,朝阳\"\n").toUtf8());
}

// Each row gives the number of clients and the page offsets the export has to ask for, in order,
// with 2,000 clients to a page.
void ClientExportTest::localExportPagesToTheEnd_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<qint64>>("offsets");
    QTest::newRow("4,500 in three pages") << 4500 << QList<qint64>{0, 2000, 4000};
    // Even with nothing to export one query goes out, since the total is known only from the first
    // page.
    QTest::newRow("none") << 0 << QList<qint64>{0};
    // A full first page must not lead to a second query: the total of 2,000 already says that all
    // clients are there.
    QTest::newRow("exactly one page") << 2000 << QList<qint64>{0};
    QList<qint64> many;
    // Runs 0, 2000 and so on up to 24000, which makes 13 pages, the last with 1,000 clients.
    for (qint64 o = 0; o < 25000; o += 2000)
        many.append(o);
    QTest::newRow("25,000, past the old cap") << 25000 << many;
}

void ClientExportTest::localExportPagesToTheEnd()
{
    QFETCH(int, count);
    QFETCH(QList<qint64>, offsets);
    ExportHost h;
    auto repository = std::make_shared<CountingRepository>(count);
    ClientExportRequest request;
    request.columns = {column(QStringLiteral("name"), QStringLiteral("客户名称"))};
    request.sortColumn = QStringLiteral("name");
    request.sortOrder = QStringLiteral("desc");
    auto exporting = exportClientsCsvLocally(&h.host.window, request, repository);
    // Waits for the line with the record count and not just for any dialog. The limit is generous
    // because the largest row writes 25,000 clients.
    QVERIFY(waitUntil([] { return resultText().contains(QStringLiteral("共 ")); }, std::chrono::seconds(30)));
    QList<qint64> asked;
    for (const ClientQuery &q : repository->queries) {
        asked.append(q.offset);
        // Holds for each page, so paging must not lose the sort order on the way: pages sorted
        // differently could repeat some clients and skip others.
        QCOMPARE(q.limit, qint64(2000));
        QVERIFY(!q.includeFacets);
        QCOMPARE(q.sortBy, std::optional<QString>(QStringLiteral("name")));
        QCOMPARE(q.sortOrder, std::optional<QString>(QStringLiteral("desc")));
    }
    QCOMPARE(asked, offsets);
    const QStringList files = exportedFiles();
    QCOMPARE(files.size(), 1);
    QVERIFY(files.front().startsWith(QStringLiteral("clients_export_")) && files.front().endsWith(QStringLiteral(".csv")));
    const QString content = readExport(files.front());
    // One line feed for the header and one per client. The made-up names contain none, so 4,500
    // clients give 4,501.
    QCOMPARE(content.count(QLatin1Char('\n')), count + 1);
    QVERIFY(content.startsWith(QStringLiteral("客户名称\n")));
    QVERIFY(resultText().endsWith(QStringLiteral("\n共 %1 条记录，1 列（按当前列显示设置导出）").arg(count)));
    // The result text has three lines: the full path, the file name alone, and the count of
    // records and columns checked just above.
    QVERIFY(resultText().startsWith(QStringLiteral("文件已保存至: ") + folder->filePath(files.front())
                                    + QStringLiteral("\n文件名: ") + files.front()));
}

void ClientExportTest::keywordExportsOnlyItsMatches()
{
    // Set before clientRepository() is called below, so that the export reads the rows inserted
    // here.
    useLocalDataMode(true);
    LocalClientsCompanion row;
    for (const auto &[id, name] : {std::pair{"k1", "澜海科技"}, std::pair{"k2", "北辰贸易"}, std::pair{"k3", "澜序咨询"}}) {
        LocalClientsCompanion r;
        r.set(LocalClientsTable::id, QString::fromLatin1(id))
            .set(LocalClientsTable::name, QString::fromUtf8(name))
            .set(LocalClientsTable::createdAt, DateTime::local(2024, 5, 1, 9));
        fixture->insert(r);
    }
    ExportHost h;
    ClientExportRequest request;
    request.columns = {column(QStringLiteral("name"), QStringLiteral("客户名称"))};
    request.sortColumn = QStringLiteral("name");
    request.sortOrder = QStringLiteral("asc");
    request.keyword = QStringLiteral("澜");
    auto exporting = exportClientsCsvLocally(&h.host.window, request, clientRepository());
    QVERIFY(waitUntil([] { return !resultText().isEmpty(); }));
    const QString content = readExport(exportedFiles().front());
    // 北辰贸易 lacks the keyword and stays out. The order is by code point: after the shared 澜, 序
    // (U+5E8F) comes before 海 (U+6D77), whereas sorting by pinyin would put hai before xu.
    QCOMPARE(content, QStringLiteral("客户名称\n澜序咨询\n澜海科技\n"));
}

void ClientExportTest::unwritableFolderLeavesNothing()
{
    // A folder that cannot be made: its parent is a file.
    QFile blocker(folder->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    setClientExportFolder(folder->filePath(QStringLiteral("blocker/exports")));
    ExportHost h;
    auto repository = std::make_shared<CountingRepository>(3);
    ClientExportRequest request;
    // Counted before the export so that only the increase is compared and earlier log entries do
    // not matter.
    const int logsBefore = SyncFixture::logCount(QStringLiteral("本地导出失败"));
    auto exporting = exportClientsCsvLocally(&h.host.window, request, repository);
    QVERIFY(waitUntil([&] { return h.banners().contains(QStringLiteral("导出失败|导出过程中出错，请重试")); }));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("本地导出失败")), logsBefore + 1);
    // The blocker is the test's own file, so finding it alone means that the export left nothing
    // behind.
    QCOMPARE(exportedFiles(), QStringList{QStringLiteral("blocker")});
    // A failed export has to take down its progress dialog and must not open a result dialog; the
    // banner is the only thing left on screen.
    QVERIFY(!ExportProgressDialog::current());
    QVERIFY(!DialogRoute::topmost());
    // A folder made read-only (for a user other than root): neither the file nor its temporary stays.
    if (geteuid() != 0) {
        const QString locked = folder->filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        // Read and execute allow the folder to be listed for the check below, but no file can be
        // created in it.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        setClientExportFolder(locked);
        auto again = exportClientsCsvLocally(&h.host.window, request, repository);
        QVERIFY(waitUntil([&] { return h.banners().count(QStringLiteral("导出过程中出错，请重试")) >= 1; }));
        QVERIFY(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

void ClientExportTest::takenNameMovesToTheNextMillisecond()
{
    QFile old(folder->filePath(QStringLiteral("clients_export_1000.csv")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The last argument is the time in milliseconds that goes into the name. 1000 is taken by the
    // file above, so the path moves on to 1001 instead of overwriting it.
    const QString path = clientExportPath(folder->path(), QStringLiteral("csv"), 1000);
    QCOMPARE(path, folder->filePath(QStringLiteral("clients_export_1001.csv")));
    ClientsCsvWriter writer(path, {column(QStringLiteral("name"), QStringLiteral("客户名称"))});
    writer.open();
    writer.commit();
    QFile kept(folder->filePath(QStringLiteral("clients_export_1000.csv")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old"));
    QCOMPARE(exportedFiles().size(), 2);
    // Not committed: nothing at the target, no temporary beside it.
    {
        // The inner block matters: the writer is destroyed at its end, before the files are
        // counted again, and that is when an uncommitted temporary has to be gone.
        ClientsCsvWriter dropped(folder->filePath(QStringLiteral("dropped.csv")), {});
        dropped.open();
    }
    QCOMPARE(exportedFiles().size(), 2);
}

// An export that began under one tenant must not finish under another, since its file could then
// mix the data of both. It fails with the general error banner and saves nothing.
void ClientExportTest::tenantSwitchFailsTheExport()
{
    ExportHost h;
    auto repository = std::make_shared<CountingRepository>(1200);
    // The switch lands while the first page is read.
    struct SwitchingRepository : CountingRepository
    {
        using CountingRepository::CountingRepository;
        QCoro::Task<ClientPage> list(ClientQuery query) override
        {
            // Noted from inside the page read, when the export is already under way. The base
            // class then answers as usual, so the failure comes from the switch and not from
            // missing data.
            TenantScope::noteTenantSwitch();
            auto page = CountingRepository::list(std::move(query));
            co_return co_await page;
        }
    };
    auto switching = std::make_shared<SwitchingRepository>(1200);
    auto exporting = exportClientsCsvLocally(&h.host.window, ClientExportRequest{}, switching);
    QVERIFY(waitUntil([&] { return h.banners().contains(QStringLiteral("导出过程中出错，请重试")); }));
    QCOMPARE(switching->queries.size(), std::size_t(1));
    QVERIFY(exportedFiles().isEmpty());
}

void ClientExportTest::serverExportSendsTheQueryAndSavesTheBytes()
{
    useLocalDataMode(false);
    FakeClientMaintenance fake(fixture->backend());
    // The length is given because the text holds a zero byte that would otherwise end it early. 20
    // covers the 19 bytes written out and the literal's closing zero. Bytes that are not valid
    // UTF-8 would not survive a detour through text, which the comparison at the end would show.
    const QByteArray bytes("PK\x03\x04 xlsx bytes \x00\x01\xFF", 20);
    fake.routeExport(bytes);
    ExportHost h;
    ClientExportRequest request;
    request.columns = defaultClientColumns();
    request.filters.entry(QStringLiteral("level")).selectedValues = QStringList{QStringLiteral("A")};
    // A filter with an empty search word counts as no filter and must not turn into an empty
    // parameter.
    request.filters.entry(QStringLiteral("name")).searchKeyword = QString();
    // The spaces around the keyword must be trimmed before it is sent; the search parameter below
    // is expected without them.
    request.keyword = QStringLiteral(" 澜海 ");
    request.sortColumn = QStringLiteral("name");
    request.sortOrder = QStringLiteral("asc");
    auto exporting = exportClientsFromServer(&h.host.window, QStringLiteral("xlsx"), true, request);
    QVERIFY(waitUntil([] { return !resultText().isEmpty(); }));
    const RecordedRequest sent = fixture->backend().requestsTo(FakeClientMaintenance::exportPath).front();
    QCOMPARE(sent.query(QStringLiteral("format")), QStringLiteral("xlsx"));
    QCOMPARE(sent.query(QStringLiteral("enable_ai")), QStringLiteral("true"));
    QCOMPARE(sent.query(QStringLiteral("preview")), QStringLiteral("false"));
    QCOMPARE(sent.query(QStringLiteral("filter_level")), QStringLiteral("A"));
    QCOMPARE(sent.query(QStringLiteral("search")), QStringLiteral("澜海"));
    // Only its presence is checked, as the value is not set by this test.
    QVERIFY(!sent.query(QStringLiteral("device_id")).isEmpty());
    // No sort and no empty parameter go out.
    QVERIFY(!sent.url.query().contains(QStringLiteral("sort")));
    QVERIFY(!sent.url.query().contains(QStringLiteral("filter_name")));
    const QStringList files = exportedFiles();
    QCOMPARE(files.size(), 1);
    QVERIFY(files.front().endsWith(QStringLiteral(".xlsx")));
    QFile saved(folder->filePath(files.front()));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), bytes);
    // No count line here, unlike the local export: the text ends with the file name.
    QCOMPARE(resultText(), QStringLiteral("文件已保存至: ") + folder->filePath(files.front()) + QStringLiteral("\n文件名: ")
                               + files.front());
}

// Each row pairs a server answer with the message the banner must show. The server's own "detail"
// text wins, and a general message stands in when the body has none.
void ClientExportTest::serverFailuresToast_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    QTest::newRow("500") << 500 << QByteArray(R"({"detail":"服务端出错"})") << QStringLiteral("服务端出错");
    // Fault pinned: the refusal's reason was lost in the raw-bytes read and only "导出失败" showed.
    QTest::newRow("402") << 402 << QByteArray(R"({"detail": "AI 积分不足，无法启用 AI 增强导出"})")
                         << QStringLiteral("AI 积分不足，无法启用 AI 增强导出");
    QTest::newRow("403") << 403 << QByteArray(R"({"detail":"当前套餐不支持导出"})") << QStringLiteral("当前套餐不支持导出");
    QTest::newRow("500 without a reason") << 500 << QByteArray(R"({"code":"E500"})")
                                          << QStringLiteral("服务器错误，请稍后重试");
}

void ClientExportTest::serverFailuresToast()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    useLocalDataMode(false);
    FakeClientMaintenance fake(fixture->backend());
    fake.routeExport(body, status);
    ExportHost h;
    auto exporting = exportClientsFromServer(&h.host.window, QStringLiteral("csv"), false, ClientExportRequest{});
    // Waits for the title alone and compares the message afterwards, so a wrong message fails at
    // once with the banners printed instead of running into the timeout.
    QVERIFY(waitUntil([&] { return h.banners().contains(QStringLiteral("导出失败|")); }));
    QVERIFY2(h.banners().contains(QStringLiteral("导出失败|") + shown), qPrintable(h.banners()));
    QVERIFY(exportedFiles().isEmpty());
    QVERIFY(!DialogRoute::topmost());
}

// Keeps the two refusals apart: 402 means the quota is used up, 403 means the plan does not
// include the feature. Neither predicate may answer yes to the other's status.
void ClientExportTest::planRefusalPredicates()
{
    // Builds an HttpError with the given status, or one for a failed connection, which carries no
    // response at all, when there is no status.
    auto errorWith = [](std::optional<int> status) {
        HttpRequest r;
        std::optional<HttpResponse> response;
        if (status) {
            response.emplace();
            response->status = *status;
        }
        return HttpError(status ? HttpErrorKind::badResponse : HttpErrorKind::connectionError, r, QString(), response);
    };
    QVERIFY(isQuotaExceededError(errorWith(402)));
    QVERIFY(!isQuotaExceededError(errorWith(403)));
    QVERIFY(isEntitlementRejectedError(errorWith(403)));
    QVERIFY(!isEntitlementRejectedError(errorWith(402)));
    // Without a response there is no status to read, and both predicates have to say no instead of
    // reaching into the empty optional.
    QVERIFY(!isQuotaExceededError(errorWith(std::nullopt)));
    QVERIFY(!isEntitlementRejectedError(errorWith(std::nullopt)));
    QVERIFY(isQuotaExceededError(std::make_exception_ptr(errorWith(402))));
    // The type decides, not the text: another exception that merely says "402" is no refusal. A
    // null exception pointer is accepted too and answers no.
    QVERIFY(!isQuotaExceededError(std::make_exception_ptr(std::runtime_error("402"))));
    QVERIFY(!isEntitlementRejectedError(std::exception_ptr()));
}

void ClientExportTest::folderButton()
{
    ExportHost h;
    const QString path = folder->filePath(QStringLiteral("clients_export_1.csv"));
    QStringList revealed;
    // Notes the path before it throws, so the failed attempt is counted too; that is why two
    // entries are expected at the end.
    setFileRevealer([&revealed](const QString &p) {
        revealed.append(p);
        throw std::runtime_error("no file manager");
    });
    const int logsBefore = SyncFixture::logCount(QStringLiteral("在文件管理器中显示文件失败"));
    auto showing = showExportResultDialog(&h.host.window, QStringLiteral("clients_export_1.csv"), path);
    QVERIFY(waitForDialogWith(QStringLiteral("openFolderButton")));
    QVERIFY(pressInDialog(QStringLiteral("openFolderButton")));
    QVERIFY(waitUntil([&] { return h.banners().contains(QStringLiteral("无法打开所在文件夹")); }));
    QCOMPARE(revealed, QStringList{path});
    QCOMPARE(SyncFixture::logCount(QStringLiteral("在文件管理器中显示文件失败")), logsBefore + 1);
    // The banner names the folder, not the file, so the user can open it by hand.
    QVERIFY(h.banners().contains(QStringLiteral("无法打开所在文件夹|请手动打开：") + folder->path()));
    // The dialog stays and its buttons work again.
    auto *open = DialogRoute::topmost()->findChild<CorvanaButton *>(QStringLiteral("openFolderButton"));
    QVERIFY(!open->isLoading() && open->isActive());
    QVERIFY(DialogRoute::topmost()->findChild<CorvanaButton *>(QStringLiteral("closeButton"))->isActive());
    // A revealer that works closes the dialog.
    setFileRevealer([&revealed](const QString &p) { revealed.append(p); });
    // The same dialog is used again after the failure. Its task ends only now, when the dialog
    // closes, so it is awaited after this press and not earlier.
    QVERIFY(pressInDialog(QStringLiteral("openFolderButton")));
    QVERIFY(runTask(std::move(showing)));
    QCOMPARE(revealed.size(), 2);
    QVERIFY(!DialogRoute::topmost());
}

// Goes through each export dialog once per palette and saves a picture of it. Each block ends its
// own dialog before the next begins, because the lookups go to the topmost dialog and would
// otherwise find the wrong one.
void ClientExportTest::dialogsInBothPalettes()
{
    for (const bool dark : {true, false}) {
        const QString suffix = paletteSuffix(dark);
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        ExportHost h(dark);
        {
            auto asking = showLocalExportDialog(&h.host.window);
            QVERIFY(waitForDialogWith(QStringLiteral("exportCsvChoice")));
            QVERIFY(dialogText().contains(QStringLiteral("本地数据直接导出，不消耗积分；xlsx 请使用云端模式")));
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("client_export_local_%1.png").arg(suffix)));
            QVERIFY(pressInDialog(QStringLiteral("exportCsvChoice")));
            const std::optional<ExportChoice> choice = runTaskValue(std::move(asking));
            QVERIFY(choice && choice->format == u"csv");
        }
        {
            auto asking = showServerExportDialog(&h.host.window);
            QVERIFY(waitForDialogWith(QStringLiteral("exportXlsxChoice")));
            auto *toggle = DialogRoute::topmost()->findChild<ToggleSwitch *>(QStringLiteral("exportAiSwitch"));
            QVERIFY(toggle->isVisible());
            // The switch is flipped before the format is pressed, as that press closes the dialog
            // and fixes the choice, with enableAi taken from the switch.
            toggle->activate();
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("client_export_server_%1.png").arg(suffix)));
            QVERIFY(pressInDialog(QStringLiteral("exportXlsxChoice")));
            const std::optional<ExportChoice> choice = runTaskValue(std::move(asking));
            QVERIFY(choice && choice->format == u"xlsx" && choice->enableAi);
        }
        {
            auto asking = showServerExportDialog(&h.host.window);
            QVERIFY(waitForDialogWith(QStringLiteral("cancelButton")));
            QVERIFY(pressInDialog(QStringLiteral("cancelButton")));
            // Cancelling gives an empty optional, which the caller can tell apart from a choice
            // with AI turned off.
            QVERIFY(!runTaskValue(std::move(asking)));
        }
        {
            ExportProgressDialog progress(&h.host.window);
            progress.setProgress(500, 1200);
            QCOMPARE(progress.detail(), QStringLiteral("500 / 1200"));
            // Untitled: the text starts under the panel's top margin, no empty title band above it.
            auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
            auto *text = frame->findChild<QLabel *>(QStringLiteral("exportProgressText"));
            QVERIFY(text->isVisible());
            QVERIFY2(text->mapTo(frame, QPoint(0, 0)).y() < 36, qPrintable(QString::number(text->mapTo(frame, QPoint(0, 0)).y())));
            // Escape must not close the progress dialog, since the export would go on running with
            // nothing on screen. It goes away with the object at the end of this block.
            QTest::keyClick(DialogRoute::topmost(), Qt::Key_Escape);
            QVERIFY(progress.isOpen());
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("client_export_progress_%1.png").arg(suffix)));
        }
        {
            // The path is only shown, never opened: the block creates no such file and leaves the
            // dialog by its close button.
            auto showing = showExportResultDialog(&h.host.window, QStringLiteral("clients_export_1734400000000.csv"),
                                                  QStringLiteral("/home/sales/Documents/clients_export_1734400000000.csv"),
                                                  QStringLiteral("共 3 条记录，12 列（按当前列显示设置导出）"));
            QVERIFY(waitForDialogWith(QStringLiteral("openFolderButton")));
            auto *open = DialogRoute::topmost()->findChild<CorvanaButton *>(QStringLiteral("openFolderButton"));
            QVERIFY(open->isVisible() && open->isActive());
            QCOMPARE(open->targetFill(), palette.accent);
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("client_export_result_%1.png").arg(suffix)));
            QVERIFY(pressInDialog(QStringLiteral("closeButton")));
            QVERIFY(runTask(std::move(showing)));
        }
    }
}

} // namespace corvana::test
