#pragma once

#include "app/agent/llm/rag/asset_text_extractor.h"
#include "app/agent/llm/rag/text_chunker.h"
#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace corvana {

class LocalContactRepo;
class LocalDatabase;
class LocalProjectRepo;
class LocalQuotationRepo;
class LocalVectorStore;
class TextEmbedder;
struct Client;
struct Contact;
struct Followup;
struct Project;
struct Quotation;

// {"type": the id before its first "_", "id": the rest}; "unknown" and the whole id without one.
[[nodiscard]] Json metadataForId(const QString &id);

[[nodiscard]] QString clientDocText(const Client &client, const std::vector<Contact> &contacts,
                                    const std::vector<Project> &openDeals);
[[nodiscard]] QString followupDocText(const Followup &followup);
[[nodiscard]] QString contactDocText(const Contact &contact);
[[nodiscard]] QString projectDocText(const Project &project);
[[nodiscard]] QString quotationDocText(const Quotation &quotation);

// Keeps the space's vector store in step with its local CRM records: one
// short text per client, follow-up, contact, deal and quotation, and the
// chunks of each stored screenshot's or file's text. A run embeds only new
// and changed texts and removes what has no record any more; vectors of
// another embedder version are all written again. A run belongs to the space
// it started in and stops without writing once that space is left. Failures
// of the repositories, the store or the embedder end the run and reach the
// caller; what was written stays, and the next run completes the rest.
class LocalRagIndexer
{
public:
    // Over the current space's database, with the embedder the embedding service chooses.
    static QCoro::Task<std::shared_ptr<LocalRagIndexer>> create();
    // Tests and benchmarks: a given database and embedder.
    static std::shared_ptr<LocalRagIndexer> create(std::shared_ptr<LocalDatabase> database,
                                                   std::shared_ptr<TextEmbedder> embedder);
    ~LocalRagIndexer();

    // Returns at once while another run is in progress.
    QCoro::Task<> run();

    [[nodiscard]] static bool isRunning();

private:
    LocalRagIndexer(std::shared_ptr<LocalDatabase> database, std::shared_ptr<TextEmbedder> embedder);

    QCoro::Task<> runLocked();

    std::shared_ptr<LocalDatabase> m_database;
    std::unique_ptr<LocalContactRepo> m_contacts;
    std::unique_ptr<LocalProjectRepo> m_projects;
    std::unique_ptr<LocalQuotationRepo> m_quotations;
    std::shared_ptr<LocalVectorStore> m_store;
    AssetTextExtractor m_extractor;
    TextChunker m_chunker{400, 60, 40};
};

} // namespace corvana
