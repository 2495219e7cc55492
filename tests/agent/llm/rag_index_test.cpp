/*
 * Checks that CRM rows become text documents with vectors, and that a search over such documents
 * gives a block of text for a prompt. The put helpers insert rows through the fixture, runIndexer
 * makes one indexing pass over the current space, and documents reads back the stored texts, which
 * the tests compare whole. The tests also count the summary lines in the log, which tell how many
 * documents a pass made, wrote and removed. The fixture is a global rebuilt around each test,
 * together with the shell registry and the shared store, so nothing here works before init() or
 * after cleanup().
 */
#include "tests/agent/llm/rag_index_test.h"

#include "app/agent/llm/bigram_embedder.h"
#include "app/agent/llm/llm_module.h"
#include "app/agent/llm/local_vector_store.h"
#include "app/agent/llm/rag/local_rag_indexer.h"
#include "app/agent/llm/rag/rag_retriever.h"
#include "app/agent/llm/shared_vector_store.h"
#include "app/core/api_client.h"
#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/contacts/record/local_contact_repo.h"
#include "app/crm/first_start/first_start_import.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/shell_api/shell_registry.h"
#include "tests/data/sync/sync_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace corvana;
using namespace corvana::test;

namespace {

// A fixed time shared by most rows, so no result depends on the clock. Tests that care about the
// order of clients add whole seconds to it.
const DateTime at = DateTime::local(2024, 5, 1, 9);

// Sets the session's tenant first and then resets the repositories for it. documents() and
// runIndexer() ask for LocalDatabase::current() on each call, so they work on the new space right
// after this.
void switchTo(const QString &tenant)
{
    ApiClient::instance().session().tenantId = tenant;
    resetRepositoriesForTenant(tenant);
}

// Inserting an id that exists replaces the row: rerunWritesOnlyChanges calls this again for k1
// with another city and still counts 8 documents. Industry and tags are fixed, so a changed client
// text comes from the arguments alone.
void putClient(SyncFixture &fx, const QString &id, const QString &name, const QString &city)
{
    LocalClientsCompanion row;
    row.set(LocalClientsTable::id, id)
        .set(LocalClientsTable::name, name)
        .set(LocalClientsTable::industry, std::optional<QString>(QStringLiteral("制造")))
        .set(LocalClientsTable::city, std::optional<QString>(city))
        .set(LocalClientsTable::tagsJson, QStringLiteral(R"(["重点","华东"])"))
        .set(LocalClientsTable::createdAt, at);
    fx.insert(row);
}

// The position decides more than one line of text. A contact that has one is also named in its
// client's document, as 王经理（采购总监）, while one without appears in its own document alone.
void putContact(SyncFixture &fx, const QString &id, const QString &clientId, const QString &name,
                const std::optional<QString> &position)
{
    LocalContactsCompanion row;
    row.set(LocalContactsTable::id, id)
        .set(LocalContactsTable::clientId, std::optional<QString>(clientId))
        .set(LocalContactsTable::name, name)
        .set(LocalContactsTable::position, position)
        .set(LocalContactsTable::phone, std::optional<QString>(QStringLiteral("13800000000")))
        .set(LocalContactsTable::createdAt, at);
    fx.insert(row);
}

// The stage is the stored key, such as proposing, and not the label the documents show. It also
// decides whether the client's text names the deal: proposing is listed there, won is not.
void putDeal(SyncFixture &fx, const QString &id, const QString &clientId, const QString &name, const QString &stage)
{
    LocalProjectsCompanion row;
    row.set(LocalProjectsTable::id, id)
        .set(LocalProjectsTable::clientId, clientId)
        .set(LocalProjectsTable::name, name)
        .set(LocalProjectsTable::salesStage, stage)
        .set(LocalProjectsTable::amount, std::optional<QString>(QStringLiteral("20万")))
        .set(LocalProjectsTable::createdAt, at);
    fx.insert(row);
}

// The screenshot link adds no line to the follow-up's text. It matters on delete: removing the
// client reaches the follow-up, and through this link the chunks of its screenshot.
void putFollowup(SyncFixture &fx, const QString &id, const QString &clientId, const std::optional<QString> &summary,
                 const std::optional<QString> &screenshotId = {})
{
    LocalFollowupsCompanion row;
    row.set(LocalFollowupsTable::id, id)
        .set(LocalFollowupsTable::companyId, std::optional<QString>(clientId))
        .set(LocalFollowupsTable::summary, summary)
        .set(LocalFollowupsTable::screenshotId, screenshotId)
        .set(LocalFollowupsTable::needsJson, QStringLiteral(R"(["报价","演示"])"))
        .set(LocalFollowupsTable::nextAction, std::optional<QString>(QStringLiteral("周五回访")))
        .set(LocalFollowupsTable::createdAt, at);
    fx.insert(row);
}

// Writes a quotation and its one item. The amounts agree with each other: 2 pieces at 6000 without
// a discount make 12000 in both rows.
void putQuotation(SyncFixture &fx, const QString &id, const QString &clientId)
{
    LocalQuotationsCompanion row;
    row.set(LocalQuotationsTable::id, id)
        .set(LocalQuotationsTable::quoteNumber, QStringLiteral("QUO-202405-0001"))
        .set(LocalQuotationsTable::customerId, clientId)
        .set(LocalQuotationsTable::customerName, QStringLiteral("澜海"))
        .set(LocalQuotationsTable::status, QStringLiteral("draft"))
        .set(LocalQuotationsTable::subtotal, 12000.0)
        .set(LocalQuotationsTable::discountAmount, 0.0)
        .set(LocalQuotationsTable::total, 12000.0)
        .set(LocalQuotationsTable::createdAt, at);
    fx.insert(row);
    // The item's id is built from the quotation's, so q1 gets the item q1-1; quotationId is what
    // ties the two rows together.
    LocalQuotationItemsCompanion item;
    item.set(LocalQuotationItemsTable::id, id + QStringLiteral("-1"))
        .set(LocalQuotationItemsTable::quotationId, id)
        .set(LocalQuotationItemsTable::productId, QStringLiteral("prod1"))
        .set(LocalQuotationItemsTable::productName, QStringLiteral("巡检仪"))
        .set(LocalQuotationItemsTable::quantity, 2.0)
        .set(LocalQuotationItemsTable::unitPrice, 6000.0)
        .set(LocalQuotationItemsTable::discountRate, 0.0)
        .set(LocalQuotationItemsTable::discountAmount, 0.0)
        .set(LocalQuotationItemsTable::subtotal, 12000.0)
        .set(LocalQuotationItemsTable::total, 12000.0)
        .set(LocalQuotationItemsTable::notes, std::optional<QString>(QStringLiteral("含安装")))
        .set(LocalQuotationItemsTable::sortOrder, qint64(0));
    fx.insert(item);
}

// The hash is derived from the id, h-s1 for s1, so screenshots with different ids never share one.
// The path may be empty, for a row without a file.
void putScreenshot(SyncFixture &fx, const QString &id, const QString &path)
{
    LocalScreenshotsCompanion row;
    row.set(LocalScreenshotsTable::id, id)
        .set(LocalScreenshotsTable::localPath, path)
        .set(LocalScreenshotsTable::hash, QStringLiteral("h-") + id)
        .set(LocalScreenshotsTable::sizeBytes, qint64(3))
        .set(LocalScreenshotsTable::createdAt, at);
    fx.insert(row);
}

// The file is flushed and closed when it goes out of scope, so the text is on disk before a run
// reads it. A failed QVERIFY leaves this helper only; the calling test carries on to its own
// checks.
void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// Reads the table itself and not a store, so tests see what was written rather than a loaded copy.
// The map sorts by id, which gives comparisons a fixed order but loses the order of writing; a
// test that needs that order has to query by rowid.
std::map<QString, QString> documents()
{
    std::map<QString, QString> out;
    const auto rows = runTaskValue(LocalDatabase::current()->selectRows<LocalEmbeddingsTable>(
        LocalQuery::of<LocalEmbeddingsTable>()));
    for (const auto &row : rows)
        out[row.get(LocalEmbeddingsTable::id)] = row.get(LocalEmbeddingsTable::content);
    return out;
}

// The ids are map keys and come out sorted, so an expected list must be sorted too: client,
// contact, followup, project, quotation, screenshot.
QStringList ids(const std::map<QString, QString> &docs)
{
    QStringList out;
    for (const auto &[id, text] : docs)
        out.append(id);
    return out;
}

// Each call makes a new indexer on the current space's database and waits for its pass to end, so
// the table can be read as soon as this returns.
void runIndexer(std::shared_ptr<TextEmbedder> embedder = std::make_shared<BigramEmbedder>())
{
    auto indexer = LocalRagIndexer::create(LocalDatabase::current(), std::move(embedder));
    QVERIFY(runTask(indexer->run()));
}

// Counts over the whole test so far, so two runs with equal counts give 2. The argument may be
// just the beginning of the counts: "documents=8" matches whatever follows, and an empty string
// matches the summary of any run.
int summaryLines(const QString &counts)
{
    return SyncFixture::logCount(QStringLiteral("LocalRagIndexer: 增量索引完成 ") + counts);
}

// One client with a positioned and an unpositioned contact, an open and a won
// deal, a follow-up, a quotation and a stored text file.
struct Records
{
    // The directory is deleted together with this object, so a test has to keep its Records alive
    // for as long as a run may read the note.
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    // Kept so that a test can rewrite the file after it was indexed.
    QString notePath;

    // These rows make eight documents: one client, two contacts, one follow-up, two deals, one
    // quotation and one chunk of the note. The tests count from that 8, so a row added here shifts
    // the totals they expect in the log.
    explicit Records(SyncFixture &fx)
    {
        putClient(fx, QStringLiteral("k1"), QStringLiteral("澜海"), QStringLiteral("上海"));
        putContact(fx, QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("王经理"), QStringLiteral("采购总监"));
        putContact(fx, QStringLiteral("c2"), QStringLiteral("k1"), QStringLiteral("李工"), std::nullopt);
        putDeal(fx, QStringLiteral("d1"), QStringLiteral("k1"), QStringLiteral("一期"), QStringLiteral("proposing"));
        putDeal(fx, QStringLiteral("d2"), QStringLiteral("k1"), QStringLiteral("旧单"), QStringLiteral("won"));
        putFollowup(fx, QStringLiteral("f1"), QStringLiteral("k1"), QStringLiteral("拜访客户"), QStringLiteral("s1"));
        putQuotation(fx, QStringLiteral("q1"), QStringLiteral("k1"));
        notePath = dir->filePath(QStringLiteral("纪要.txt"));
        writeText(notePath, QStringLiteral("会议纪要：下周签约"));
        putScreenshot(fx, QStringLiteral("s1"), notePath);
        putScreenshot(fx, QStringLiteral("s2"), QString()); // no file: no document
    }
};

// Vectors chosen per text, so scores are exact.
class ScoringEmbedder : public TextEmbedder
{
public:
    QString version() const override { return QStringLiteral("score-v1"); }
    int dims() const override { return 2; }
    // Every query becomes the unit vector (1, 0), whatever its text, so a passage's score is
    // simply its first component.
    QCoro::Task<std::vector<double>> embedQuery(QString) override { co_return std::vector<double>{1, 0}; }
    QCoro::Task<std::vector<double>> embedPassage(QString text) override
    {
        // at() throws for an unknown text, so a test has to enter the score before it puts the
        // text into a store.
        const double s = scores.at(text);
        // The second component brings the length to 1: a score of 0.8 gives (0.8, 0.6), whose dot
        // product and cosine with (1, 0) are both 0.8. The score must lie between -1 and 1, or the
        // root is not a number.
        co_return std::vector<double>{s, std::sqrt(1 - s * s)};
    }
    // Keyed by the complete passage text, and public so that a test can add scores while a store
    // already holds the embedder.
    std::map<QString, double> scores;
};

// Answers each request with a present but empty list, so an import from it brings in no rows and
// the index run that follows sees just the records a test inserted.
class EmptySource : public SeedSource
{
public:
    QCoro::Task<std::optional<std::vector<Client>>> clients(qint64) override { co_return std::vector<Client>{}; }
    QCoro::Task<std::optional<std::vector<Followup>>> followups(QString, qint64) override
    {
        co_return std::vector<Followup>{};
    }
    QCoro::Task<std::optional<std::vector<Project>>> projects(QString) override { co_return std::vector<Project>{}; }
    QCoro::Task<std::optional<std::vector<Contract>>> contracts(qint64) override { co_return std::vector<Contract>{}; }
    QCoro::Task<std::optional<std::vector<SalesAction>>> salesActions(qint64) override
    {
        co_return std::vector<SalesAction>{};
    }
};

// Alive from init() to cleanup() and null outside them.
std::unique_ptr<SyncFixture> fixture;

} // namespace

// The registry is emptied before the LLM area registers itself, so a slot replaced by an earlier
// test does not survive. The shared store outlives a single test, so a leftover one is dropped
// here; otherwise a test could be handed documents of another.
void RagIndexTest::init()
{
    fixture = std::make_unique<SyncFixture>();
    ShellRegistry::instance().reset();
    registerAgentLlmInto(ShellRegistry::instance());
    dropSharedVectorStore();
}

// The fixture goes last, after the shared store, the registry and the channels, so none of these
// is taken down with the database already gone. The channel link is reset because one test
// installs a handler that switches the space, which must not answer in a later test.
void RagIndexTest::cleanup()
{
    dropSharedVectorStore();
    ShellRegistry::instance().reset();
    ChannelLink::resetForTests();
    fixture.reset();
}

// Pins down the id scheme and the exact text of each kind of document. An id is the kind, an
// underscore and the row's id; a screenshot has one document per chunk, numbered from 0.
void RagIndexTest::documentsOfEveryRecord()
{
    const Records records(*fixture);
    runIndexer();
    const auto docs = documents();
    // Compared before the texts, because docs.at() throws on a missing id, while a failed
    // comparison here shows the difference and ends the test.
    QCOMPARE(ids(docs), (QStringList{QStringLiteral("client_k1"), QStringLiteral("contact_c1"),
                                     QStringLiteral("contact_c2"), QStringLiteral("followup_f1"),
                                     QStringLiteral("project_d1"), QStringLiteral("project_d2"),
                                     QStringLiteral("quotation_q1"), QStringLiteral("screenshot_s1_chunk0")}));
    // The client's text gathers parts of other rows. Of two contacts it names the one with a
    // position, and of two deals the open one; 李工 and 旧单 appear in their own documents instead.
    QCOMPARE(docs.at(QStringLiteral("client_k1")),
             QStringLiteral("客户：澜海\n行业：制造\n城市：上海\n标签：重点、华东\n联系人：王经理（采购总监）\n商机：一期（方案报价）"));
    // The missing position leaves out its whole line, label included, while the company line is
    // filled from the client's row.
    QCOMPARE(docs.at(QStringLiteral("contact_c2")),
             QStringLiteral("联系人：李工\n客户：澜海\n电话：13800000000"));
    QCOMPARE(docs.at(QStringLiteral("followup_f1")), QStringLiteral("跟进：拜访客户\n需求：报价、演示\n下一步：周五回访"));
    QCOMPARE(docs.at(QStringLiteral("project_d2")), QStringLiteral("商机：旧单\n阶段：已成交\n金额：20万"));
    // The amount is printed with one decimal place, and the product by its id, prod1, and not by
    // its name 巡检仪. The item's note follows in brackets.
    QCOMPARE(docs.at(QStringLiteral("quotation_q1")),
             QStringLiteral("报价：QUO-202405-0001\n金额：12000.0\n状态：draft\n产品：prod1（含安装）"));
    QCOMPARE(docs.at(QStringLiteral("screenshot_s1_chunk0")), QStringLiteral("会议纪要：下周签约"));
    // The table was empty, so every document made is also a document added.
    QCOMPARE(summaryLines(QStringLiteral("documents=8 added=8 removed=0")), 1);
    // Metadata splits the id at its first "_" and carries the embedder's version.
    const auto rows = runTaskValue(LocalDatabase::current()->selectRows<LocalEmbeddingsTable>(
        LocalQuery::of<LocalEmbeddingsTable>()));
    // The id has a second underscore: cut at the last one, screenshot_s1_chunk0 would give the id
    // chunk0 and lose its screenshot. The JSON is parsed before it is compared, so the order of
    // keys in the stored text does not matter.
    for (const auto &row : rows)
        if (row.get(LocalEmbeddingsTable::id) == u"screenshot_s1_chunk0")
            QVERIFY(*json::parse(row.get(LocalEmbeddingsTable::metadataJson))
                    == (Json{{"type", "screenshot"}, {"id", "s1_chunk0"}, {"embedding_version", "v1-bigram"}}));
    // Without an underscore the type falls back to unknown and the whole text is kept as the id.
    // The embedding version is not part of this function's result; it joins the metadata when a
    // document is stored.
    QVERIFY(metadataForId(QStringLiteral("plain")) == (Json{{"type", "unknown"}, {"id", "plain"}}));
}

// The client and follow-up reads take only the columns the texts use: each
// must land on its own line, empty values left out, lists parsed and broken
// lists read as none.
void RagIndexTest::describedColumnsReachTheirTexts()
{
    // Stands for a null column. The client k2 also has an empty string as its business, which has
    // to be left out just like a null.
    const std::optional<QString> none;
    const struct
    {
        // Serves as the client's name as well, so each text opens with the id of its own case.
        const char *id;
        std::optional<QString> industry, city, business, level;
        QString tags;
        std::optional<QString> notes;
        // The part made from the client's own row; for k3 the check below appends the lines of its
        // contact and deal.
        QString text;
    } cases[] = {
        {"k1", QStringLiteral("制造"), QStringLiteral("苏州"), QStringLiteral("精密零件"), QStringLiteral("A"),
         QStringLiteral(R"(["重点","华东"])"), QStringLiteral("年底扩产"),
         QStringLiteral("客户：k1\n行业：制造\n城市：苏州\n主营业务：精密零件\n客户等级：A\n标签：重点、华东\n备注：年底扩产")},
        {"k2", none, none, QStringLiteral(""), none, QStringLiteral("[]"), none, QStringLiteral("客户：k2")},
        {"k3", none, QStringLiteral("宁波"), none, QStringLiteral("B"), QStringLiteral("{broken"), none,
         QStringLiteral("客户：k3\n城市：宁波\n客户等级：B")},
    };
    // Counts up before use, so the clients are created 1, 2 and 3 seconds after the base time and
    // no two of them tie.
    qint64 second = 0;
    for (const auto &c : cases) {
        // The row also gets a phone number that no expected client text contains: a column outside
        // the described ones must not slip in.
        LocalClientsCompanion row;
        row.set(LocalClientsTable::id, QString::fromLatin1(c.id))
            .set(LocalClientsTable::name, QString::fromLatin1(c.id))
            .set(LocalClientsTable::industry, c.industry)
            .set(LocalClientsTable::city, c.city)
            .set(LocalClientsTable::mainBusiness, c.business)
            .set(LocalClientsTable::customerLevel, c.level)
            .set(LocalClientsTable::tagsJson, c.tags)
            .set(LocalClientsTable::notes, c.notes)
            .set(LocalClientsTable::phone, std::optional<QString>(QStringLiteral("021-1234")))
            .set(LocalClientsTable::createdAt, at.addMicroseconds(++second * 1'000'000));
        fixture->insert(row);
    }
    // Stores exactly what it is given, nulls included. The company id is the same for each
    // follow-up and adds no line to its text.
    const auto putNote = [](const char *id, const std::optional<QString> &summary, const QString &needs,
                            const std::optional<QString> &amount, const std::optional<QString> &stage,
                            const std::optional<QString> &next, const std::optional<QString> &notes) {
        LocalFollowupsCompanion row;
        row.set(LocalFollowupsTable::id, QString::fromLatin1(id))
            .set(LocalFollowupsTable::companyId, std::optional<QString>(QStringLiteral("k1")))
            .set(LocalFollowupsTable::summary, summary)
            .set(LocalFollowupsTable::needsJson, needs)
            .set(LocalFollowupsTable::amount, amount)
            .set(LocalFollowupsTable::salesStage, stage)
            .set(LocalFollowupsTable::nextAction, next)
            .set(LocalFollowupsTable::notes, notes)
            .set(LocalFollowupsTable::createdAt, at);
        fixture->insert(row);
    };
    // Fills each described column. The stage is stored as negotiating and must come out as 谈判中.
    putNote("f1", QStringLiteral("电话沟通"), QStringLiteral(R"(["试用"])"), QStringLiteral("30万"),
            QStringLiteral("negotiating"), QStringLiteral("发合同"), QStringLiteral("法务审核中"));
    putNote("f2", none, QStringLiteral("{broken"), none, QStringLiteral("initial"), none, none);
    // A contact and two deals of k3: every column their texts use.
    LocalContactsCompanion contact;
    contact.set(LocalContactsTable::id, QStringLiteral("c1"))
        .set(LocalContactsTable::clientId, std::optional<QString>(QStringLiteral("k3")))
        .set(LocalContactsTable::name, QStringLiteral("王敏"))
        .set(LocalContactsTable::department, std::optional<QString>(QStringLiteral("采购部")))
        .set(LocalContactsTable::position, std::optional<QString>(QStringLiteral("经理")))
        .set(LocalContactsTable::phone, std::optional<QString>(QStringLiteral("13800000000")))
        .set(LocalContactsTable::email, std::optional<QString>(QStringLiteral("wm@example.com")))
        .set(LocalContactsTable::wechat, std::optional<QString>(QStringLiteral("wm01")))
        .set(LocalContactsTable::notes, std::optional<QString>(QStringLiteral("周三在")))
        .set(LocalContactsTable::createdAt, at);
    fixture->insert(contact);
    // Hides the file's helper of the same name: this one takes a budget and notes too, and ties
    // each deal to k3. The id becomes part of the name, so d1 is called 产线d1.
    const auto putDeal = [](const char *id, const QString &stage, const std::optional<QString> &amount,
                            const std::optional<QString> &budget, const std::optional<QString> &notes) {
        LocalProjectsCompanion deal;
        deal.set(LocalProjectsTable::id, QString::fromLatin1(id))
            .set(LocalProjectsTable::clientId, QStringLiteral("k3"))
            .set(LocalProjectsTable::name, QStringLiteral("产线") + QString::fromLatin1(id))
            .set(LocalProjectsTable::salesStage, stage)
            .set(LocalProjectsTable::amount, amount)
            .set(LocalProjectsTable::budget, budget)
            .set(LocalProjectsTable::notes, notes)
            .set(LocalProjectsTable::createdAt, at);
        fixture->insert(deal);
    };
    // Amount and budget differ, 50万 against 60万, so a swap of the two columns would be noticed.
    putDeal("d1", QStringLiteral("negotiating"), QStringLiteral("50万"), QStringLiteral("60万"), QStringLiteral("二期"));
    // With its optional columns null, a deal is left with its name and stage. Being won, it also
    // stays out of k3's client text.
    putDeal("d2", QStringLiteral("won"), none, none, none);
    runIndexer();
    const auto docs = documents();
    QCOMPARE(ids(docs), (QStringList{QStringLiteral("client_k1"), QStringLiteral("client_k2"), QStringLiteral("client_k3"),
                                     QStringLiteral("contact_c1"), QStringLiteral("followup_f1"),
                                     QStringLiteral("followup_f2"), QStringLiteral("project_d1"),
                                     QStringLiteral("project_d2")}));
    // The id is a char pointer, so the test for k3 goes through string_view to compare characters;
    // comparing the bare pointers would compare addresses.
    for (const auto &c : cases) {
        // The open deal and the positioned contact close k3's text.
        const QString tail = c.id == std::string_view("k3") ? QStringLiteral("\n联系人：王敏（经理）\n商机：产线d1（谈判中）")
                                                            : QString();
        QCOMPARE(docs.at(QStringLiteral("client_") + QString::fromLatin1(c.id)), c.text + tail);
    }
    // A local contact row names no company: its client's name stands in.
    QCOMPARE(docs.at(QStringLiteral("contact_c1")),
             QStringLiteral("联系人：王敏\n客户：k3\n部门：采购部\n职位：经理\n电话：13800000000\n邮箱：wm@example.com"
                            "\n微信：wm01\n备注：周三在"));
    QCOMPARE(docs.at(QStringLiteral("project_d1")), QStringLiteral("商机：产线d1\n阶段：谈判中\n金额：50万\n预算：60万\n备注：二期"));
    QCOMPARE(docs.at(QStringLiteral("project_d2")), QStringLiteral("商机：产线d2\n阶段：已成交"));
    QCOMPARE(docs.at(QStringLiteral("followup_f1")),
             QStringLiteral("跟进：电话沟通\n需求：试用\n金额：30万\n阶段：谈判中\n下一步：发合同\n备注：法务审核中"));
    // Without a summary the first line is empty, but its line break stays, so this text starts
    // with a newline. The needs list does not parse and adds no line.
    QCOMPARE(docs.at(QStringLiteral("followup_f2")), QStringLiteral("\n阶段：初接触"));
    QCOMPARE(summaryLines(QStringLiteral("documents=8 added=8 removed=0")), 1);
}

// Enough clients and follow-ups that their texts are made in several parts and
// written in several: each client's text names its own contact and deal, and
// nothing is lost or doubled at a part's edge.
void RagIndexTest::manyRecordsKeepTheirOwnTexts()
{
    constexpr int clients = 600;
    // More follow-ups than clients, so the remainder used for their company wraps round: f600 to
    // f699 go to k0 to k99 again.
    constexpr int followups = 700;
    // A single transaction holds all 2500 rows, rather than a commit for each. The lambda captures
    // nothing and can still use clients and followups, because both are compile-time constants.
    runTask(LocalDatabase::current()->transaction([](LocalDbSession &s) {
        for (int i = 0; i < clients; ++i) {
            const QString id = QStringLiteral("k%1").arg(i);
            LocalClientsCompanion client;
            // Client i is created i seconds after the base time, so k599 is the newest and the
            // order checked at the end has no ties.
            client.set(LocalClientsTable::id, id)
                .set(LocalClientsTable::name, QStringLiteral("客户%1").arg(i))
                .set(LocalClientsTable::createdAt, at.addMicroseconds(qint64(i) * 1'000'000));
            s.insert(client);
            LocalContactsCompanion contact;
            contact.set(LocalContactsTable::id, QStringLiteral("c%1").arg(i))
                .set(LocalContactsTable::clientId, std::optional<QString>(id))
                .set(LocalContactsTable::name, QStringLiteral("联系人%1").arg(i))
                .set(LocalContactsTable::position, std::optional<QString>(QStringLiteral("经理")))
                .set(LocalContactsTable::createdAt, at);
            s.insert(contact);
            LocalProjectsCompanion deal;
            deal.set(LocalProjectsTable::id, QStringLiteral("d%1").arg(i))
                .set(LocalProjectsTable::clientId, id)
                .set(LocalProjectsTable::name, QStringLiteral("项目%1").arg(i))
                .set(LocalProjectsTable::salesStage, QStringLiteral("proposing"))
                .set(LocalProjectsTable::createdAt, at);
            s.insert(deal);
        }
        for (int i = 0; i < followups; ++i) {
            LocalFollowupsCompanion followup;
            // The follow-ups share one creation time, so their order can come from the id alone.
            followup.set(LocalFollowupsTable::id, QStringLiteral("f%1").arg(i))
                .set(LocalFollowupsTable::companyId, std::optional<QString>(QStringLiteral("k%1").arg(i % clients)))
                .set(LocalFollowupsTable::summary, std::optional<QString>(QStringLiteral("第%1次").arg(i)))
                .set(LocalFollowupsTable::createdAt, at);
            s.insert(followup);
        }
    }));
    runIndexer();
    const auto docs = documents();
    // 600 clients with a contact and a deal each make 1800 documents, and the 700 follow-ups bring
    // them to 2500.
    QCOMPARE(int(docs.size()), clients * 3 + followups);
    for (int i = 0; i < clients; ++i) {
        const QString n = QString::number(i);
        // A single arg(n) replaces each %1 in the text, so the client, its contact and its deal
        // all have to carry the same number. A contact or deal attached to a neighbouring client
        // would fail here.
        QCOMPARE(docs.at(QStringLiteral("client_k") + n),
                 QStringLiteral("客户：客户%1\n联系人：联系人%1（经理）\n商机：项目%1（方案报价）").arg(n));
        QCOMPARE(docs.at(QStringLiteral("contact_c") + n),
                 QStringLiteral("联系人：联系人%1\n客户：客户%1\n职位：经理").arg(n));
        QCOMPARE(docs.at(QStringLiteral("project_d") + n), QStringLiteral("商机：项目%1\n阶段：方案报价").arg(n));
    }
    for (int i = 0; i < followups; ++i)
        QCOMPARE(docs.at(QStringLiteral("followup_f%1").arg(i)), QStringLiteral("跟进：第%1次").arg(i));
    // The map is keyed by id and would hide a document made twice, so the run's own counts are
    // compared as well.
    QCOMPARE(summaryLines(QStringLiteral("documents=2500 added=2500 removed=0")), 1);

    // Written in the order they are put: the clients (newest first), the
    // follow-ups (newest first, then by id), then the contacts and the deals
    // in their clients' order.
    LocalQuery written = LocalQuery::of<LocalEmbeddingsTable>();
    // The table was empty before the run and SQLite gives new rows rising rowids, so this order is
    // the order of writing.
    written.orderByRowid();
    std::map<QString, QStringList> order;
    // Gets an entry each time the kind differs from that of the row before. Kinds written in turns
    // would show as repeats, such as client, followup, client, so the comparison below also proves
    // that each kind forms one unbroken block.
    QStringList kinds;
    for (const auto &row : runTaskValue(LocalDatabase::current()->selectRows<LocalEmbeddingsTable>(written))) {
        const QString id = row.get(LocalEmbeddingsTable::id);
        const QString kind = id.section(QLatin1Char('_'), 0, 0);
        if (kinds.isEmpty() || kinds.back() != kind)
            kinds.append(kind);
        // Keeps just the number: followup_f12 gives f12 after the underscore, and dropping the
        // first letter leaves 12. That makes the lists of different kinds comparable.
        order[kind].append(id.section(QLatin1Char('_'), 1).mid(1));
    }
    QCOMPARE(kinds, (QStringList{QStringLiteral("client"), QStringLiteral("followup"), QStringLiteral("contact"),
                                 QStringLiteral("project")}));
    // Runs from 599 down to 0, as a higher number means a later creation time.
    QStringList newestClientFirst;
    for (int i = clients - 1; i >= 0; --i)
        newestClientFirst.append(QString::number(i));
    QCOMPARE(order.at(QStringLiteral("client")), newestClientFirst);
    // Contacts and deals have equal creation times but carry their client's number, so a list
    // equal to the clients' shows that they follow their clients and not an order of their own.
    QCOMPARE(order.at(QStringLiteral("contact")), order.at(QStringLiteral("client")));
    QCOMPARE(order.at(QStringLiteral("project")), order.at(QStringLiteral("client")));
    // The expected order is the stored list itself, sorted again, so this checks the order and
    // leaves completeness to the text checks above.
    QStringList newestFirst = order.at(QStringLiteral("followup"));
    // Ids are compared as text, in descending order and not by number: f99 comes first, and f699
    // comes after f7.
    std::sort(newestFirst.begin(), newestFirst.end(), [](const QString &a, const QString &b) {
        return QStringLiteral("f") + a > QStringLiteral("f") + b;
    });
    QCOMPARE(order.at(QStringLiteral("followup")), newestFirst);
}

// Changes one record at a time and reads from the log how many documents had to be written again.
// A document whose text changed counts as added and not as removed, so an edit leaves the total as
// it was.
void RagIndexTest::rerunWritesOnlyChanges()
{
    const Records records(*fixture);
    runIndexer();
    runIndexer();
    // The first run logged added=8, so the one line that matches here is the second run's.
    QCOMPARE(summaryLines(QStringLiteral("documents=8 added=0 removed=0")), 1);

    // A city change re-embeds that one document.
    putClient(*fixture, QStringLiteral("k1"), QStringLiteral("澜海"), QStringLiteral("杭州"));
    runIndexer();
    QCOMPARE(summaryLines(QStringLiteral("documents=8 added=1 removed=0")), 1);
    QVERIFY(documents().at(QStringLiteral("client_k1")).contains(QStringLiteral("城市：杭州")));

    // Deleting the positioned contact drops its document at once; the run rewrites the client's.
    LocalContactRepo contacts(fixture->db());
    // Goes through the repository, which drops the contact's document itself; the check on the
    // next line comes before any further run.
    QVERIFY(runTaskValue(contacts.remove(QStringLiteral("c1"), QStringLiteral("k1"))));
    QVERIFY(!documents().count(QStringLiteral("contact_c1")));
    runIndexer();
    // Nothing is left for the run to remove, hence removed=0, and the one document added is the
    // client's text without 王经理.
    QCOMPARE(summaryLines(QStringLiteral("documents=7 added=1 removed=0")), 1);
    // The other contact still exists but has no position, so the whole contact line is gone.
    QVERIFY(!documents().at(QStringLiteral("client_k1")).contains(QStringLiteral("联系人：")));

    // A won deal leaves the client's text and keeps its own with the new stage.
    putDeal(*fixture, QStringLiteral("d1"), QStringLiteral("k1"), QStringLiteral("一期"), QStringLiteral("won"));
    runIndexer();
    QCOMPARE(summaryLines(QStringLiteral("documents=7 added=2 removed=0")), 1);
    const auto docs = documents();
    // The deal d2 was won from the start, so with d1 won as well no open deal is left and the line
    // disappears.
    QVERIFY(!docs.at(QStringLiteral("client_k1")).contains(QStringLiteral("商机：")));
    QCOMPARE(docs.at(QStringLiteral("project_d1")), QStringLiteral("商机：一期\n阶段：已成交\n金额：20万"));
}

// Regression: the retrieval context read "一期（proposing）" where every tool
// says 方案报价. Texts an earlier run stored with the keys are embedded again.
void RagIndexTest::stageKeysBecomeLabels()
{
    const Records records(*fixture);
    // The stage of this deal has no label. The client's expected text below still names d1 alone.
    putDeal(*fixture, QStringLiteral("d3"), QStringLiteral("k1"), QStringLiteral("三期"), QStringLiteral("paused"));
    LocalFollowupsCompanion note;
    note.set(LocalFollowupsTable::id, QStringLiteral("f2"))
        .set(LocalFollowupsTable::companyId, std::optional<QString>(QStringLiteral("k1")))
        .set(LocalFollowupsTable::summary, std::optional<QString>(QStringLiteral("谈价格")))
        .set(LocalFollowupsTable::salesStage, std::optional<QString>(QStringLiteral("negotiating")))
        .set(LocalFollowupsTable::createdAt, at);
    fixture->insert(note);
    // The documents whose texts depend on a stage. They are checked twice, after a first run and
    // again after their rows were set back to the old wording.
    const std::map<QString, QString> labelled{
        {QStringLiteral("client_k1"),
         QStringLiteral("客户：澜海\n行业：制造\n城市：上海\n标签：重点、华东\n联系人：王经理（采购总监）\n商机：一期（方案报价）")},
        {QStringLiteral("followup_f2"), QStringLiteral("跟进：谈价格\n阶段：谈判中")},
        {QStringLiteral("project_d1"), QStringLiteral("商机：一期\n阶段：方案报价\n金额：20万")},
        {QStringLiteral("project_d2"), QStringLiteral("商机：旧单\n阶段：已成交\n金额：20万")},
        // A key no table knows is shown as it is.
        {QStringLiteral("project_d3"), QStringLiteral("商机：三期\n阶段：paused\n金额：20万")},
    };
    runIndexer();
    for (const auto &[id, text] : labelled)
        QCOMPARE(documents().at(id), text);

    // The texts as the keys wrote them, each with its vector of then.
    const std::map<QString, QString> keyed{
        {QStringLiteral("client_k1"),
         QStringLiteral("客户：澜海\n行业：制造\n城市：上海\n标签：重点、华东\n联系人：王经理（采购总监）\n商机：一期（proposing）")},
        {QStringLiteral("followup_f2"), QStringLiteral("跟进：谈价格\n阶段：negotiating")},
        {QStringLiteral("project_d1"), QStringLiteral("商机：一期\n阶段：proposing\n金额：20万")},
        {QStringLiteral("project_d2"), QStringLiteral("商机：旧单\n阶段：won\n金额：20万")},
    };
    const auto rows = runTaskValue(LocalDatabase::current()->selectRows<LocalEmbeddingsTable>(
        LocalQuery::of<LocalEmbeddingsTable>()));
    for (const auto &row : rows) {
        // The deal d3 is not among the old texts: its stage reads paused in either wording, so its
        // row is left as it is and must not be written again.
        const auto old = keyed.find(row.get(LocalEmbeddingsTable::id));
        if (old == keyed.end())
            continue;
        // Swaps the content and keeps vector and metadata. The embedding version thus stays
        // current, so the difference in text is the one thing that can make the next run embed
        // these rows again.
        LocalEmbeddingsCompanion stored;
        stored.set(LocalEmbeddingsTable::id, old->first)
            .set(LocalEmbeddingsTable::content, old->second)
            .set(LocalEmbeddingsTable::vector, row.get(LocalEmbeddingsTable::vector))
            .set(LocalEmbeddingsTable::metadataJson, row.get(LocalEmbeddingsTable::metadataJson))
            .set(LocalEmbeddingsTable::updatedAt, at);
        fixture->insert(stored);
    }
    runIndexer();
    // Ten documents are the 8 of Records plus d3 and f2; the four added are the rows that were set
    // back.
    QCOMPARE(summaryLines(QStringLiteral("documents=10 added=4 removed=0")), 1);
    const auto docs = documents();
    for (const auto &[id, text] : labelled)
        QCOMPARE(docs.at(id), text);
}

// Once a screenshot's chunks are stored, a change of its file's content goes unnoticed. The file
// is rewritten at the same path while the row and its hash stay the same, so the second run adds
// nothing and the old text remains.
void RagIndexTest::storedChunksAreNotReadAgain()
{
    const Records records(*fixture);
    runIndexer();
    writeText(records.notePath, QStringLiteral("改过的内容"));
    runIndexer();
    QCOMPARE(summaryLines(QStringLiteral("documents=8 added=0 removed=0")), 1);
    QCOMPARE(documents().at(QStringLiteral("screenshot_s1_chunk0")), QStringLiteral("会议纪要：下周签约"));
}

// A change of the embedding version makes all stored vectors useless, even where the texts are the
// same, because vectors of different models cannot be compared.
void RagIndexTest::otherVersionIsRewritten()
{
    const Records records(*fixture);
    runIndexer();
    // Every stored vector claims another model: the run empties the store and writes all again.
    const auto rows = runTaskValue(LocalDatabase::current()->selectRows<LocalEmbeddingsTable>(
        LocalQuery::of<LocalEmbeddingsTable>()));
    for (const auto &row : rows) {
        // Content and vector are copied unchanged, so by the texts alone the next run would have
        // nothing to write. The version in the metadata is what has to trigger the rewrite.
        LocalEmbeddingsCompanion changed;
        changed.set(LocalEmbeddingsTable::id, row.get(LocalEmbeddingsTable::id))
            .set(LocalEmbeddingsTable::content, row.get(LocalEmbeddingsTable::content))
            .set(LocalEmbeddingsTable::vector, row.get(LocalEmbeddingsTable::vector))
            .set(LocalEmbeddingsTable::metadataJson, QStringLiteral(R"({"embedding_version":"v0-old"})"))
            .set(LocalEmbeddingsTable::updatedAt, at);
        fixture->insert(changed);
    }
    runIndexer();
    QCOMPARE(SyncFixture::logCount(QStringLiteral("LocalRagIndexer: 模型版本变更，全量重嵌")), 1);
    // Both runs log the same counts, since the second starts from a table it has just emptied;
    // that makes two matching lines, and the emptied rows are not counted as removed.
    QCOMPARE(summaryLines(QStringLiteral("documents=8 added=8 removed=0")), 2);
}

// Uses two separate indexers on one database: the guard against overlapping runs is shared between
// instances and not kept in each.
void RagIndexTest::secondRunReturnsAtOnce()
{
    const Records records(*fixture);
    auto first = LocalRagIndexer::create(LocalDatabase::current(), std::make_shared<BigramEmbedder>());
    auto second = LocalRagIndexer::create(LocalDatabase::current(), std::make_shared<BigramEmbedder>());
    // A QCoro task starts when it is called and runs up to its first suspension, so the run is
    // already marked as running on the next line, before anything waits for it.
    QCoro::Task<> running = first->run();
    QVERIFY(LocalRagIndexer::isRunning());
    // The limit of 50 ms means that the second run has to end by itself and not by waiting through
    // a long first one.
    QVERIFY(runTask(second->run(), std::chrono::milliseconds(50)));
    // The task is moved because it cannot be copied. Waiting for it lets the first run finish and
    // clear the running mark before the test ends.
    QVERIFY(runTask(std::move(running)));
    QVERIFY(!LocalRagIndexer::isRunning());
    // One summary for two calls: the second returned without indexing anything.
    QCOMPARE(summaryLines(QStringLiteral("documents=8")), 1);
}

void RagIndexTest::spaceSwitchMidRunWritesNothing()
{
    const Records records(*fixture);
    // Not a real image: the handler below answers for it, so its bytes do not matter. The note of
    // s1 is plain text and needs no such answer.
    const QString image = records.dir->filePath(QStringLiteral("shot.png"));
    writeText(image, QStringLiteral("png"));
    putScreenshot(*fixture, QStringLiteral("s3"), image);
    // The space changes while the run reads the screenshot: it stops before its first write.
    MethodChannel(channel_names::visionOcr, ChannelLink::instance().host())
        .setMethodCallHandler([](const MethodCall &, const MethodReply &reply) {
            // Switching inside the handler puts the change at a fixed point of the run, with the
            // screenshot still being read and nothing written, so the test does not depend on
            // timing.
            switchTo(QStringLiteral("t2"));
            // The reply is a success, so the run stops because of the switch and not because the
            // recognition failed.
            reply.success(QVariantMap{{QStringLiteral("fullText"), QStringLiteral("截图文字")}});
        });
    runIndexer();
    // The empty argument matches any summary, so this says that the run never reached its end.
    QCOMPARE(summaryLines(QString()), 0);
    // The current space is t2 at this point: nothing may have landed in the new space. The same
    // check after switching back covers the space where the run began.
    QVERIFY(documents().empty());
    switchTo(QStringLiteral("t1"));
    QVERIFY(documents().empty());
}

// Deleting a client has to take its documents along at once; there is no second run here that
// could tidy up.
void RagIndexTest::deletesDropTheirDocuments()
{
    const Records records(*fixture);
    putClient(*fixture, QStringLiteral("k2"), QStringLiteral("别家"), QStringLiteral("北京"));
    runIndexer();
    // The 8 documents of Records and the one of k2, a client without further rows that has to
    // survive.
    QCOMPARE(documents().size(), size_t(9));
    LocalClientRepo clients(fixture->db());
    QVERIFY(runTaskValue(clients.remove(QStringLiteral("k1"))));
    // The cascade's contacts, follow-up, deals and the follow-up's screenshot chunks go with the client.
    QCOMPARE(ids(documents()), (QStringList{QStringLiteral("client_k2"), QStringLiteral("quotation_q1")}));
}

// Covers the index run at the end of the first import, once with the slot registered in init() and
// once with a slot that fails.
void RagIndexTest::firstStartImportEndsWithTheRun()
{
    const Records records(*fixture);
    FirstStartOptions options;
    // The source delivers nothing, so the 8 documents logged below come from the records inserted
    // above.
    options.source = std::make_shared<EmptySource>();
    (void)runTaskValue(runFirstStartImport(options));
    QCOMPARE(summaryLines(QStringLiteral("documents=8 added=8 removed=0")), 1);
    // A failing run is logged and swallowed there.
    ShellRegistry::instance().setSlot<AreaSlot::ragIndexRebuild>([](std::shared_ptr<LocalDatabase>) -> QCoro::Task<> {
        throw std::runtime_error("disk full");
        // Never reached, but it makes the lambda a coroutine. The exception is then stored in the
        // task and appears when the task is awaited; without this line it would be thrown by the
        // call itself.
        co_return;
    });
    (void)runTaskValue(runFirstStartImport(options));
    // The import itself still ends normally, so the failure shows in the log alone.
    QCOMPARE(SyncFixture::logCount(QStringLiteral("RAG 索引重建失败（下次登录/重试自愈）: ")), 1);
}

void RagIndexTest::contextBlock_data()
{
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<QList<double>>("scores");
    // Indexes of the hits expected in the block, in order. An empty list means the header without
    // any line, and a lone -1 means no block at all.
    QTest::addColumn<QList<int>>("written");
    // Two texts of 900 characters make 1800 and fit; a third would bring the block to 2700 and is
    // left out whole, not cut.
    QTest::newRow("900 x 3: two lines") << QList<int>{900, 900, 900} << QList<double>{0.9, 0.8, 0.7}
                                         << QList<int>{0, 1};
    // The hit scores high enough, so there is a block, but its text is too long to be added and
    // the header stands alone.
    QTest::newRow("one over-long hit: header only") << QList<int>{2001} << QList<double>{0.9} << QList<int>{};
    // A score of 0.1 is no hit, and without a hit there is no header either.
    QTest::newRow("nothing scores high enough") << QList<int>{10} << QList<double>{0.1} << QList<int>{-1};
}

void RagIndexTest::contextBlock()
{
    QFETCH(QList<int>, lengths);
    QFETCH(QList<double>, scores);
    QFETCH(QList<int>, written);
    // Shared by the test and the store, so scores entered later are seen when the store embeds a
    // text.
    auto embedder = std::make_shared<ScoringEmbedder>();
    auto store = LocalVectorStore::create(embedder);
    RagRetriever retriever(store);
    QVERIFY(!runTaskValue(retriever.ragContextBlock(QStringLiteral("问题")))); // empty store
    QStringList contents;
    for (int i = 0; i < lengths.size(); ++i) {
        // One character repeated, and a different one for each i, so the length is exact and no
        // two texts share an entry in the scores.
        contents.append(QString(lengths[i], QChar(u'甲' + i)));
        embedder->scores[contents.last()] = scores[i];
        QVERIFY(runTask(store->upsert(QStringLiteral("client_%1").arg(i), contents.last(), Json::object())));
    }
    const std::optional<QString> block = runTaskValue(retriever.ragContextBlock(QStringLiteral("问题")));
    if (written == QList<int>{-1}) {
        QVERIFY(!block);
        return;
    }
    QString expected = QStringLiteral("【相关数据资产（本地检索）】\n");
    // The scores of each row fall from left to right, so the order of the indexes is also the
    // order from best to worst hit.
    for (int i : written)
        expected += QStringLiteral("- [") + QString::number(scores[i], 'f', 2) + QStringLiteral("] ") + contents[i]
                    + QLatin1Char('\n');
    QCOMPARE(block.value_or(QString()), expected);

    // Two decimals, rounded.
    embedder->scores[QStringLiteral("近似")] = 0.8349;
    // A fresh store, so the long texts above cannot take part in this search. The row without a
    // block has already returned and does not get here.
    auto single = LocalVectorStore::create(embedder);
    QVERIFY(runTask(single->upsert(QStringLiteral("client_x"), QStringLiteral("近似"), Json::object())));
    QCOMPARE(runTaskValue(RagRetriever(single).ragContextBlock(QStringLiteral("问题"))),
             std::optional<QString>(QStringLiteral("【相关数据资产（本地检索）】\n- [0.83] 近似\n")));
}

void RagIndexTest::sharedStoreFollowsTheSpace()
{
    // Writes through a store of its own into the current space's table, so the shared store can
    // learn of the document just by loading that table.
    auto write = [](const QString &id, const QString &text) {
        auto store = LocalVectorStore::create();
        QVERIFY(runTask(store->upsert(id, text, metadataForId(id))));
    };
    write(QStringLiteral("client_a"), QStringLiteral("客户：甲方科技 城市：上海"));
    const auto first = runTaskValue(sharedVectorStore());
    QVERIFY(first);
    QCOMPARE(first->ids(), QSet<QString>{QStringLiteral("client_a")});

    switchTo(QStringLiteral("t2"));
    write(QStringLiteral("client_b"), QStringLiteral("客户：乙方贸易 城市：上海"));
    const auto second = runTaskValue(sharedVectorStore());
    // The first store is still held here, so a new one cannot reuse its address, and different
    // pointers do mean different stores.
    QVERIFY(second && second != first);
    QCOMPARE(second->ids(), QSet<QString>{QStringLiteral("client_b")});
    // The query names the client of the other space. It is left open whether 乙方贸易 scores high
    // enough: no block is fine, as long as a block does not mention 甲方.
    const auto block = runTaskValue(RagRetriever(second).ragContextBlock(QStringLiteral("甲方科技 上海")));
    QVERIFY(!block || !block->contains(QStringLiteral("甲方")));

    // An index run that changed something makes the next prompt load the table again.
    switchTo(QStringLiteral("t1"));
    // Loaded before the run, so that a store is already cached when the table changes; otherwise
    // the next request would load the table in any case.
    const auto again = runTaskValue(sharedVectorStore());
    putClient(*fixture, QStringLiteral("k9"), QStringLiteral("丙方"), QStringLiteral("广州"));
    runIndexer();
    const auto reloaded = runTaskValue(sharedVectorStore());
    // The pointer shows that the store was replaced, and the id on the next line that the new one
    // was loaded after the run had written its documents.
    QVERIFY(reloaded != again);
    QVERIFY(reloaded->ids().contains(QStringLiteral("client_k9")));
}

#include "moc_rag_index_test.cpp"
