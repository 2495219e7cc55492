/*
 * Brings the local vector store in line with the records of one space: clients, follow-ups,
 * contacts, deals, quotations and screenshots. A run reads the records on the database thread, has
 * the pool turn most of them into short labelled texts, and collects these by document id as the
 * wanted state. That state is compared with a snapshot of the stored texts: new or changed
 * documents are upserted in batches, then stored ids that are no longer wanted are removed. One
 * process-wide flag keeps runs from overlapping, and the captured tenant scope is checked again
 * before each write. Since text equality decides what is written, the wording built here is
 * effectively part of the stored format.
 */
#include "app/agent/llm/rag/local_rag_indexer.h"

#include "app/agent/llm/embedding_service.h"
#include "app/agent/llm/local_vector_store.h"
#include "app/agent/llm/pool_results.h"
#include "app/agent/llm/shared_vector_store.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/client_descriptions.h"
#include "app/crm/contacts/followups/followup_descriptions.h"
#include "app/crm/contacts/record/local_contact_repo.h"
#include "app/crm/deals/local_project_repo.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/crm/quotes/local_quotation_repo.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/local_db/local_tables.h"
#include "app/data/local_db/tenant_scope.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace corvana {

namespace {

const QString logTag = QStringLiteral("LocalFirst");
// Used both to build chunk ids and to cut them apart again. With another marker the stored chunks
// would no longer be recognised: their screenshots would be extracted again and the old ids
// removed as gone.
const QString chunkMarker = QStringLiteral("_chunk");

// One flag for the whole process, shared by all indexers. It is a plain bool without a lock, so
// the code that reads and sets it has to stay on one thread.
bool &runningFlag()
{
    static bool running = false;
    return running;
}

// Lives in the coroutine frame of run(), so the flag is cleared on a normal end, an early return
// and an exception alike. Without it, one failed run would block all later ones.
struct RunningGuard
{
    RunningGuard() { runningFlag() = true; }
    ~RunningGuard() { runningFlag() = false; }
    RunningGuard(const RunningGuard &) = delete;
    RunningGuard &operator=(const RunningGuard &) = delete;
};

// An empty string counts the same as a missing value, so a field changing between the two doesn't
// alter a text.
bool present(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

// The label brings its own leading newline, so an absent value leaves neither a label nor an empty
// line.
void line(QString &text, const QString &label, const std::optional<QString> &value)
{
    if (present(value))
        text += label + *value;
}

// Insertion order kept: documents are written in the order they were built.
class DesiredDocuments
{
public:
    // Putting an id twice keeps its first place and takes the later text.
    void put(const QString &id, QString text)
    {
        if (const auto it = m_positions.constFind(id); it != m_positions.cend()) {
            m_entries[*it].second = std::move(text);
            return;
        }
        m_positions.insert(id, m_entries.size());
        m_entries.emplace_back(id, std::move(text));
    }
    [[nodiscard]] bool contains(const QString &id) const { return m_positions.contains(id); }
    [[nodiscard]] const std::vector<std::pair<QString, QString>> &entries() const { return m_entries; }

private:
    std::vector<std::pair<QString, QString>> m_entries;
    // Indexes into m_entries; they stay right because entries are neither removed nor reordered.
    QHash<QString, size_t> m_positions;
};

// Shortest exact decimal form, ".0" for whole numbers.
QString totalText(double total)
{
    QString text = QString::number(total, 'f', QLocale::FloatingPointShortest);
    // 1200 becomes "1200.0" and 12.5 stays "12.5". The test for "n" leaves "inf" and "nan" as they
    // are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

// What the reads return is taken as the complete list. A client left out has no wanted documents,
// so those stored for it, its contacts and its deals are removed at the end of the run.
constexpr qint64 clientLimit = 10000;
constexpr qint64 followupLimit = 10000;

// What the database thread reads: cells only (bytes copied, nothing made of
// them), every client's contacts and deals in a few queries; the records and
// their texts are made on the pool.
struct RecordCells
{
    LocalCells clients;
    QStringList clientIds;
    LocalCells followups;
    // One element for each group of client ids queried, not one for each client. ClientRows keeps
    // pointers to these elements, so the vectors must not change once the rows are grouped.
    std::vector<LocalCells> contacts;
    std::vector<LocalCells> deals;
};

// The order here fixes the column numbers contactAt() reads, so add new columns at the end. The
// client id must stay at 1, where describeInParts() looks for it.
const std::vector<int> &contactColumns()
{
    using C = LocalContactsTable;
    static const std::vector<int> columns{C::id.index,         C::clientId.index, C::company.index, C::name.index,
                                          C::department.index, C::position.index, C::phone.index,   C::email.index,
                                          C::wechat.index,     C::notes.index};
    return columns;
}

// Paired with dealAt() by position in the same way, again with the client id at 1.
const std::vector<int> &dealColumns()
{
    using P = LocalProjectsTable;
    static const std::vector<int> columns{P::id.index,     P::clientId.index, P::name.index, P::salesStage.index,
                                          P::amount.index, P::budget.index,   P::notes.index};
    return columns;
}

// A contact with only what its text and its client's use.
Contact contactAt(const LocalCells &cells, qsizetype row)
{
    // Columns 0 and 3 fall back to an empty string when null; the others stay optional, and the
    // texts leave them out.
    Contact c;
    c.id = cells.text(row, 0).value_or(QString());
    c.clientId = cells.text(row, 1);
    c.clientName = cells.text(row, 2);
    c.name = cells.text(row, 3).value_or(QString());
    c.department = cells.text(row, 4);
    c.position = cells.text(row, 5);
    c.phone = cells.text(row, 6);
    c.email = cells.text(row, 7);
    c.wechat = cells.text(row, 8);
    c.notes = cells.text(row, 9);
    return c;
}

Project dealAt(const LocalCells &cells, qsizetype row)
{
    Project p;
    p.id = cells.text(row, 0).value_or(QString());
    p.companyId = cells.text(row, 1).value_or(QString());
    p.name = cells.text(row, 2).value_or(QString());
    p.salesStage = cells.text(row, 3).value_or(QString());
    p.amount = cells.text(row, 4);
    p.budget = cells.text(row, 5);
    p.notes = cells.text(row, 6);
    return p;
}

// Thousands of clients cost one trip to the database thread, not three each,
// and nothing the texts leave out is read.
std::function<RecordCells(LocalDbSession &)> recordsJob()
{
    return [](LocalDbSession &s) {
        using P = LocalProjectsTable;
        RecordCells read;
        read.clients = s.selectCells(clientDescriptionsQuery(clientLimit), clientDescriptionColumns());
        read.followups = s.selectCells(followupDescriptionsQuery(followupLimit), followupDescriptionColumns());
        // A reference to the list being filled just below, so it holds all the ids by the time the
        // loop over parts starts.
        const QStringList &clientIds = read.clientIds;
        read.clientIds.reserve(read.clients.rowCount());
        // A null id is kept as an empty string rather than skipped, so that clientIds[i] still
        // belongs to row i of the clients.
        for (qsizetype r = 0; r < read.clients.rowCount(); ++r)
            read.clientIds.append(read.clients.text(r, 0).value_or(QString()));
        // Keeps each id list in a query bounded: 1,200 clients are read as 500, 500 and 200, with
        // one contacts query and one deals query for each part.
        constexpr qsizetype part = 500;
        for (qsizetype from = 0; from < clientIds.size(); from += part) {
            const QStringList ids = clientIds.mid(from, part);
            read.contacts.push_back(s.selectCells(contactsOfClientsQuery(ids), contactColumns()));
            LocalQuery deals = LocalQuery::of<P>();
            deals.filter().whereInTexts(P::clientId.index, ids);
            // The id settles ties between deals created at the same time. An unstable order would
            // change the client's text from run to run and have it embedded again for nothing.
            deals.orderBy(P::createdAt, true).orderBy(P::id, true);
            read.deals.push_back(s.selectCells(deals, dealColumns()));
        }
        return read;
    };
}

using DocumentTexts = std::vector<std::pair<QString, QString>>;

// A record read's rows, by the client each belongs to, in the one-client lists' order.
struct ClientRows
{
    // Borrowed pointers with a row number: they are valid only while the RecordCells they point
    // into is alive.
    std::vector<std::pair<const LocalCells *, qsizetype>> contacts;
    std::vector<std::pair<const LocalCells *, qsizetype>> deals;
};

// The texts of one range of clients: theirs, their contacts' and their deals'.
struct ClientTexts
{
    DocumentTexts clients;
    DocumentTexts contacts;
    DocumentTexts deals;
};

// Handles the clients from begin up to but not including end. Several calls run at once on the
// pool without a lock, because each only reads the shared cells and rows and writes to its own
// result.
ClientTexts describeClients(const RecordCells &read, const std::vector<ClientRows> &rows, qsizetype begin,
                            qsizetype end)
{
    const QStringList &open = openProjectStages();
    ClientTexts out;
    for (qsizetype i = begin; i < end; ++i) {
        const Client client = clientDescriptionAt(read.clients, i);
        const ClientRows &own = rows[size_t(i)];
        std::vector<Contact> contacts;
        contacts.reserve(own.contacts.size());
        for (const auto &[cells, row] : own.contacts)
            contacts.push_back(contactAt(*cells, row));
        std::vector<Project> openDeals;
        for (const auto &[cells, row] : own.deals) {
            // Every deal with an id gets its own document, whatever its stage, but only those in
            // an open stage are named in the client's text. The document text is made first, as
            // the deal may be moved away afterwards.
            Project deal = dealAt(*cells, row);
            if (!deal.id.isEmpty())
                out.deals.emplace_back(QStringLiteral("project_") + deal.id, projectDocText(deal));
            if (open.contains(deal.salesStage))
                openDeals.push_back(std::move(deal));
        }
        out.clients.emplace_back(QStringLiteral("client_") + client.id, clientDocText(client, contacts, openDeals));
        for (Contact &contact : contacts) {
            // A contact without an id can't have a document of its own, though it has already
            // counted towards the client's text above.
            if (contact.id.isEmpty())
                continue;
            // Local rows carry no client name; the client they were listed under has it.
            if (!contact.clientName || contact.clientName->isEmpty())
                contact.clientName = client.name;
            out.contacts.emplace_back(QStringLiteral("contact_") + contact.id, contactDocText(contact));
        }
    }
    return out;
}

DocumentTexts describeFollowups(const LocalCells &cells, qsizetype begin, qsizetype end)
{
    DocumentTexts out;
    out.reserve(size_t(end - begin));
    for (qsizetype r = begin; r < end; ++r) {
        const Followup followup = followupDescriptionAt(cells, r);
        out.emplace_back(QStringLiteral("followup_") + followup.id, followupDocText(followup));
    }
    return out;
}

// Records a pool thread makes and describes at a time.
constexpr qsizetype clientsPerPart = 256;
// 1,300 follow-ups make three tasks, of 512, 512 and 276 rows.
constexpr qsizetype followupsPerPart = 512;

// The texts of a record read, made in parts on the pool, in the order they are
// put: clients, follow-ups, contacts, deals, each in its list's order.
struct RecordTexts
{
    // In range order. Awaiting the futures in this order, not as they finish, keeps the documents
    // in the same order from run to run.
    std::vector<QFuture<ClientTexts>> clients;
    std::vector<QFuture<DocumentTexts>> followups;
};

// Groups the contact and deal rows by client on the calling thread, then starts the pool tasks.
// The grouping is complete before the first task starts and isn't touched again, which is why the
// tasks can share it.
RecordTexts describeInParts(std::shared_ptr<const RecordCells> read)
{
    auto rows = std::make_shared<std::vector<ClientRows>>(size_t(read->clients.rowCount()));
    // Maps a client id to its row. If an id occurs twice, the later row gets all its contacts and
    // deals.
    QHash<QString, size_t> position;
    for (qsizetype i = 0; i < read->clientIds.size(); ++i)
        position.insert(read->clientIds[i], size_t(i));
    // Serves both lists through a pointer to member. Rows keep the order they were read in, and a
    // row whose client isn't in the list is dropped, so it gets no document.
    const auto group = [&position](const std::vector<LocalCells> &parts, auto member, std::vector<ClientRows> &into) {
        for (const LocalCells &cells : parts)
            for (qsizetype r = 0; r < cells.rowCount(); ++r)
                if (const auto at = position.constFind(cells.text(r, 1).value_or(QString())); at != position.cend())
                    (into[*at].*member).emplace_back(&cells, r);
    };
    group(read->contacts, &ClientRows::contacts, *rows);
    group(read->deals, &ClientRows::deals, *rows);

    RecordTexts texts;
    for (qsizetype from = 0; from < read->clients.rowCount(); from += clientsPerPart) {
        const qsizetype to = std::min(from + clientsPerPart, read->clients.rowCount());
        // Each task holds its own references to the cells and rows, so both outlive a run that
        // ends early by an exception. 600 clients give the ranges 0 to 256, 256 to 512 and 512 to
        // 600.
        texts.clients.push_back(
            QtConcurrent::run([read, rows, from, to] { return describeClients(*read, *rows, from, to); }));
    }
    for (qsizetype from = 0; from < read->followups.rowCount(); from += followupsPerPart) {
        const qsizetype to = std::min(from + followupsPerPart, read->followups.rowCount());
        texts.followups.push_back(
            QtConcurrent::run([read, from, to] { return describeFollowups(read->followups, from, to); }));
    }
    return texts;
}

// Each batch is one transaction and so one sync of the log (and, past the
// log's size limit, one checkpoint): a first index of a few thousand records
// spent a third of its writing on syncs at 1,024. A batch of the on-device
// model's vectors (2 KiB each) is 16 MiB.
constexpr size_t writeBatch = 8192;

} // namespace

// Cuts at the first underscore only, so ids that contain one stay whole: "contact_a_1" gives type
// "contact" and id "a_1", and "screenshot_s1_chunk0" gives "screenshot" and "s1_chunk0".
Json metadataForId(const QString &id)
{
    const qsizetype cut = id.indexOf(QLatin1Char('_'));
    if (cut < 0)
        return Json{{"type", "unknown"}, {"id", json::toStd(id)}};
    return Json{{"type", json::toStd(id.left(cut))}, {"id", json::toStd(id.mid(cut + 1))}};
}

// Takes in data from other records: only contacts with a position are named, and each open deal
// appears with its stage. A new position or a deal leaving the open stages therefore changes this
// text and has the client embedded again.
QString clientDocText(const Client &client, const std::vector<Contact> &contacts, const std::vector<Project> &openDeals)
{
    QString text = QStringLiteral("客户：") + client.name;
    line(text, QStringLiteral("\n行业："), client.industry);
    line(text, QStringLiteral("\n城市："), client.city);
    line(text, QStringLiteral("\n主营业务："), client.mainBusiness);
    line(text, QStringLiteral("\n客户等级："), client.customerLevel);
    if (!client.tags.isEmpty())
        text += QStringLiteral("\n标签：") + client.tags.join(QStringLiteral("、"));
    line(text, QStringLiteral("\n备注："), client.notes);
    for (const Contact &contact : contacts)
        if (present(contact.position))
            text += QStringLiteral("\n联系人：") + contact.name + QStringLiteral("（") + *contact.position
                    + QStringLiteral("）");
    for (const Project &deal : openDeals)
        text += QStringLiteral("\n商机：") + deal.name + QStringLiteral("（") + salesStageLabel(deal.salesStage)
                + QStringLiteral("）");
    return text;
}

// Changing a label or the order of fields here, or in the other text builders, makes the stored
// texts differ, so the next run embeds the affected documents again.
QString followupDocText(const Followup &followup)
{
    QString text;
    if (present(followup.summary))
        text += QStringLiteral("跟进：") + *followup.summary;
    if (!followup.needs.isEmpty())
        text += QStringLiteral("\n需求：") + followup.needs.join(QStringLiteral("、"));
    line(text, QStringLiteral("\n金额："), followup.amount);
    if (present(followup.salesStage))
        text += QStringLiteral("\n阶段：") + salesStageLabel(*followup.salesStage);
    line(text, QStringLiteral("\n下一步："), followup.nextAction);
    line(text, QStringLiteral("\n备注："), followup.notes);
    return text;
}

// The caller fills in a missing client name beforehand. Renaming a client can therefore change the
// texts of its contacts as well.
QString contactDocText(const Contact &contact)
{
    QString text = QStringLiteral("联系人：") + contact.name;
    line(text, QStringLiteral("\n客户："), contact.clientName);
    line(text, QStringLiteral("\n部门："), contact.department);
    line(text, QStringLiteral("\n职位："), contact.position);
    line(text, QStringLiteral("\n电话："), contact.phone);
    line(text, QStringLiteral("\n邮箱："), contact.email);
    line(text, QStringLiteral("\n微信："), contact.wechat);
    line(text, QStringLiteral("\n备注："), contact.notes);
    return text;
}

QString projectDocText(const Project &project)
{
    QString text = QStringLiteral("商机：") + project.name;
    if (!project.salesStage.isEmpty())
        text += QStringLiteral("\n阶段：") + salesStageLabel(project.salesStage);
    line(text, QStringLiteral("\n金额："), project.amount);
    line(text, QStringLiteral("\n预算："), project.budget);
    line(text, QStringLiteral("\n备注："), project.notes);
    return text;
}

// The total is written even when it is zero. Products appear by their id, which needs a quotation
// loaded with its line items.
QString quotationDocText(const Quotation &quotation)
{
    QString text = QStringLiteral("报价：") + quotation.quoteNumber;
    text += QStringLiteral("\n金额：") + totalText(quotation.total);
    if (!quotation.status.isEmpty())
        text += QStringLiteral("\n状态：") + quotation.status;
    for (const QuotationItem &item : quotation.lineItems) {
        text += QStringLiteral("\n产品：") + item.productId;
        if (present(item.notes))
            text += QStringLiteral("（") + *item.notes + QStringLiteral("）");
    }
    line(text, QStringLiteral("\n备注："), quotation.notes);
    return text;
}

// The repositories and the store are all built from m_database, so it must be declared before them
// in the class: members are initialised in declaration order, not in the order of this list.
LocalRagIndexer::LocalRagIndexer(std::shared_ptr<LocalDatabase> database, std::shared_ptr<TextEmbedder> embedder)
    : m_database(std::move(database))
    , m_contacts(std::make_unique<LocalContactRepo>(m_database))
    , m_projects(std::make_unique<LocalProjectRepo>(m_database))
    , m_quotations(std::make_unique<LocalQuotationRepo>(m_database))
    , m_store(LocalVectorStore::create(std::move(embedder), m_database))
{
}

LocalRagIndexer::~LocalRagIndexer() = default;

QCoro::Task<std::shared_ptr<LocalRagIndexer>> LocalRagIndexer::create()
{
    // Taken before the engine load suspends, so the indexer belongs to the space that was open
    // when it was asked for. If the space changes meanwhile, runLocked() sees the mismatch and
    // does nothing.
    auto database = LocalDatabase::current();
    auto loading = EmbeddingService::loadEngine();
    auto embedder = co_await loading;
    co_return create(std::move(database), std::move(embedder));
}

std::shared_ptr<LocalRagIndexer> LocalRagIndexer::create(std::shared_ptr<LocalDatabase> database,
                                                         std::shared_ptr<TextEmbedder> embedder)
{
    return std::shared_ptr<LocalRagIndexer>(new LocalRagIndexer(std::move(database), std::move(embedder)));
}

bool LocalRagIndexer::isRunning()
{
    return runningFlag();
}

QCoro::Task<> LocalRagIndexer::run()
{
    // A call during a run returns at once; it is neither queued nor repeated later. Nothing
    // suspends between this test and the guard, so two calls on the same thread can't both get
    // through.
    if (runningFlag())
        co_return;
    const RunningGuard guard;
    auto running = runLocked();
    co_await running;
}

QCoro::Task<> LocalRagIndexer::runLocked()
{
    auto capturing = TenantScope::capture();
    const std::optional<TenantScope> scope = co_await capturing;
    // Nothing runs for nobody, and nothing is written into another space's file.
    if (!scope || scope->database() != m_database)
        co_return;
    // The user can change space at any co_await, so this is asked again right before clearing,
    // upserting and removing, not just once at the start.
    const auto stale = [&scope] { return !scope->isCurrent(); };

    auto loading = m_store->load();
    co_await loading;
    if (m_store->needsReembed()) {
        Logger::info(QStringLiteral("LocalRagIndexer: 模型版本变更，全量重嵌"), logTag);
        if (stale())
            co_return;
        auto clearing = m_store->clearAll();
        co_await clearing;
    }
    // A copy taken after any clearing and before the first write. Both the comparison and the
    // search for gone documents rely on it staying as it was.
    const QHash<QString, QString> existing = m_store->contentById();
    DesiredDocuments desired;

    // A failed read throws: it must not read as "every client is gone".
    auto recordsRead = m_database->readValue<RecordCells>(recordsJob());
    const auto cells = std::make_shared<const RecordCells>(co_await recordsRead);
    const QStringList &clientIds = cells->clientIds;
    RecordTexts texts = describeInParts(cells);
    // The other reads go to the database thread while the pool makes the texts.
    // The space's quotations in one list, at most 200 a client, in the listed clients' order.
    auto quotesRead = m_quotations->listQuotations(std::nullopt, qint64(clientIds.size()) * 200);
    auto screenshotsRead = m_database->selectRows<LocalScreenshotsTable>(LocalQuery::of<LocalScreenshotsTable>());
    // All parts are collected before any is put: each holds clients, contacts and deals together,
    // while the contacts of the first part must come after the last follow-up.
    std::vector<ClientTexts> clientTexts;
    for (QFuture<ClientTexts> &part : texts.clients) {
        auto describing = poolResult(part);
        ClientTexts done = co_await describing;
        clientTexts.push_back(std::move(done));
    }
    for (ClientTexts &part : clientTexts)
        for (auto &[id, text] : part.clients)
            desired.put(id, std::move(text));
    for (QFuture<DocumentTexts> &part : texts.followups) {
        auto describing = poolResult(part);
        DocumentTexts followups = co_await describing;
        for (auto &[id, text] : followups)
            desired.put(id, std::move(text));
    }
    for (ClientTexts &part : clientTexts)
        for (auto &[id, text] : part.contacts)
            desired.put(id, std::move(text));
    for (ClientTexts &part : clientTexts)
        for (auto &[id, text] : part.deals)
            desired.put(id, std::move(text));

    const QuotationPage quotes = co_await quotesRead;
    // The list reports failure by a flag instead of throwing. Going on with an empty list would
    // make all stored quotations look deleted and remove them.
    if (quotes.loadFailed)
        throw std::runtime_error("quotation list failed");
    // The query's limit is for the whole space, so the limit for one client is applied here. With
    // 3 clients up to 600 quotations are read, and a client with 250 of them keeps the first 200.
    QHash<QString, std::vector<Quotation>> quotesByClient;
    for (const Quotation &quotation : quotes.quotations)
        if (quotesByClient[quotation.customerId].size() < 200)
            quotesByClient[quotation.customerId].push_back(quotation);
    for (const QString &clientId : std::as_const(clientIds)) {
        for (const Quotation &listed : quotesByClient.value(clientId)) {
            if (listed.id.isEmpty())
                continue;
            // The list leaves line items out; the products are part of the text.
            auto reading = m_quotations->getQuotation(listed.id);
            // If the quotation can't be found any more, the listed one is used, and its text has
            // no products.
            const std::optional<Quotation> full = co_await reading;
            desired.put(QStringLiteral("quotation_") + listed.id, quotationDocText(full ? *full : listed));
        }
    }

    // Chunks already stored, by the screenshot they were cut from.
    QHash<QString, QStringList> storedChunks;
    for (auto it = existing.cbegin(); it != existing.cend(); ++it) {
        if (!it.key().startsWith(QStringLiteral("screenshot_")))
            continue;
        // Searching from the end cuts at the real chunk suffix even if the screenshot's own id
        // contains the marker. "screenshot_s1_chunk3" has it at 13, which leaves "screenshot_s1".
        const qsizetype marker = it.key().lastIndexOf(chunkMarker);
        if (marker > 0)
            storedChunks[it.key().left(marker)].append(it.key());
    }
    const auto screenshots = co_await screenshotsRead;
    for (const auto &row : screenshots) {
        const QString base = QStringLiteral("screenshot_") + row.get(LocalScreenshotsTable::id);
        // Stored chunks are wanted again with their stored text, so they are neither rewritten nor
        // removed, and the costly extraction is skipped. A file that changes under the same
        // screenshot id is therefore not read again.
        if (const auto stored = storedChunks.constFind(base); stored != storedChunks.cend()) {
            for (const QString &id : *stored)
                desired.put(id, existing.value(id));
            continue;
        }
        const QString path = row.get(LocalScreenshotsTable::localPath);
        if (path.isEmpty())
            continue;
        auto extracting = m_extractor.extract(path);
        const std::optional<QString> text = co_await extracting;
        // With no text there is no chunk to remember the attempt by, so such a screenshot is tried
        // again on the next run.
        if (!text || text->trimmed().isEmpty())
            continue;
        for (const TextChunk &chunk : m_chunker.chunk(*text, base))
            desired.put(base + chunkMarker + QString::number(chunk.index), chunk.text);
    }

    // Counts only writes that have finished, so finish() drops the shared store just when the
    // index really changed, also on the early returns.
    int added = 0;
    int removed = 0;
    const auto finish = [&added, &removed] {
        // The agent's store loads the new index at its next prompt.
        if (added > 0 || removed > 0)
            dropSharedVectorStore();
    };
    // Written in batches, each after a check that the space is still this run's.
    std::vector<VectorDocument> batch;
    for (const auto &[id, text] : desired.entries()) {
        // Unchanged text is skipped, which saves its embedding. Only the text is compared: a
        // change to metadataForId() alone doesn't reach documents already stored.
        if (const auto it = existing.constFind(id); it != existing.cend() && *it == text)
            continue;
        batch.push_back(VectorDocument{id, text, {}, std::nullopt});
        if (batch.size() < writeBatch)
            continue;
        // Batches written so far stay in the store. A later run finds them in its snapshot and
        // carries on with the rest.
        if (stale()) {
            finish();
            co_return;
        }
        auto writing = m_store->upsertMany(std::move(batch), &metadataForId);
        co_await writing;
        // The vector has been moved from, so its size can't be asked; a batch sent from inside the
        // loop holds exactly writeBatch documents.
        added += int(writeBatch);
        batch.clear();
    }
    // The remainder below a full batch: 20,000 changed documents go out as 8,192 and 8,192 in the
    // loop and 3,616 here.
    if (!batch.empty()) {
        if (stale()) {
            finish();
            co_return;
        }
        // Read before the move below empties the batch.
        const int count = int(batch.size());
        auto writing = m_store->upsertMany(std::move(batch), &metadataForId);
        co_await writing;
        added += count;
    }
    // Only what was stored before the run can be gone: all it wrote is wanted.
    QStringList gone;
    // Covers every id in the store, whatever its prefix. A new kind of document must be put into
    // desired above, or the run after it was stored would remove it.
    for (auto it = existing.cbegin(); it != existing.cend(); ++it)
        if (!desired.contains(it.key()))
            gone.append(it.key());
    if (!gone.isEmpty()) {
        if (stale()) {
            finish();
            co_return;
        }
        auto removing = m_store->removeMany(gone);
        co_await removing;
        removed = int(gone.size());
    }
    finish();
    // "added" counts changed documents as well as new ones, and "documents" is the number wanted,
    // including those left untouched.
    Logger::info(QStringLiteral("LocalRagIndexer: 增量索引完成 documents=%1 added=%2 removed=%3")
                     .arg(desired.entries().size())
                     .arg(added)
                     .arg(removed),
                 logTag);
}

} // namespace corvana
