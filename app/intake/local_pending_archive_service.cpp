#include "app/intake/local_pending_archive_service.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/contacts/record/local_contact_repo.h"
#include "app/crm/deals/local_project_repo.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/data/sync/server_records.h"
#include "app/intake/local_pending_item_repository.h"

#include <QDate>
#include <QRegularExpression>

#include <exception>
#include <stdexcept>

namespace corvana {

namespace {

using F = LocalFollowupsTable;
using S = LocalScreenshotsTable;

const QString kLocalFirst = QStringLiteral("LocalFirst");
const QString contactWarningText = QStringLiteral("联系人信息未能保存，可在客户详情页补充");

// A blocking failure: the job throws it so that nothing it wrote stays.
class ArchiveBlocked : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

std::optional<QString> firstFilled(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (isFilled(a))
        return a;
    if (isFilled(b))
        return b;
    return std::nullopt;
}

std::optional<QString> filledOr(const std::optional<QString> &input, const std::optional<QString> &current)
{
    return isFilled(input) ? input : current;
}

// A side step: a failure undoes its statements and the outbox entries it
// queued, logs one warning and lets the archive go on.
bool sideStep(LocalDbSession &s, std::vector<OutboxChange> &outbox, std::vector<ArchiveLogLine> &log,
              const QString &failure, const std::function<void()> &step)
{
    const size_t queued = outbox.size();
    try {
        s.savepoint(step);
        return true;
    } catch (...) {
        outbox.resize(queued);
        log.push_back({false, failure + describeException(std::current_exception()), QStringLiteral("LocalFirst")});
        return false;
    }
}

QString contactKey(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(name).remove(blanks).toLower();
}

// The needs of both, in order, each once.
QStringList unitedNeeds(const QStringList &old, const QStringList &incoming)
{
    QStringList out;
    for (const QString &need : old + incoming)
        if (!out.contains(need))
            out.append(need);
    return out;
}

// A stored needs list; a text that does not read as one counts as none.
QStringList needsOf(const QString &stored)
{
    QStringList out;
    const auto parsed = json::parse(stored);
    if (parsed && parsed->is_array())
        for (const auto &v : *parsed)
            if (v.is_string())
                out.append(json::toQString(v.get<std::string>()));
    return out;
}

// The day's AI follow-up of the client: the one created last among its 50
// newest of source "ai_archive" created today (calendar day, device zone).
std::optional<LocalFollowup> todaysArchiveFollowup(LocalDbSession &s, const QString &clientId, const DateTime &now)
{
    const QDate day = now.toLocal().date();
    const DateTime today = DateTime::fromQDateTime(day.startOfDay());
    const DateTime tomorrow = DateTime::fromQDateTime(day.addDays(1).startOfDay());
    LocalQuery q = LocalQuery::of<F>();
    q.where(F::companyId, CompareOp::equal, clientId);
    q.orderBy(F::createdAt, true).orderBy(F::id, true);
    q.limit(50);
    std::optional<LocalFollowup> found;
    for (auto &row : s.selectRows<F>(q)) {
        const DateTime created = row.get(F::createdAt);
        if (row.get(F::source) != QStringLiteral("ai_archive") || created < today || !(created < tomorrow))
            continue;
        if (!found || found->get(F::createdAt) < created)
            found = std::move(row);
    }
    return found;
}

} // namespace

std::optional<QString> appendArchiveText(const std::optional<QString> &old, const std::optional<QString> &incoming)
{
    if (!isFilled(incoming))
        return old;
    if (!old || old->isEmpty())
        return incoming;
    if (old->contains(*incoming))
        return old;
    return *old + QLatin1Char('\n') + *incoming;
}

LocalPendingArchiveService::LocalPendingArchiveService(std::shared_ptr<LocalDatabase> db)
    : m_db(std::move(db))
{
}

std::optional<Client> LocalPendingArchiveService::clientByTrimmedNameIn(LocalDbSession &s, const QString &name)
{
    LocalQuery q = clientsByTrimmedNameQuery(name);
    q.limit(1);
    const auto rows = s.selectRows<LocalClientsTable>(q);
    if (rows.empty())
        return std::nullopt;
    return LocalClientRepo::getByIdIn(s, rows.front().get(LocalClientsTable::id));
}

QCoro::Task<std::optional<Client>> LocalPendingArchiveService::findClientByTrimmedName(QString name)
{
    std::function<std::optional<Client>(LocalDbSession &)> read = [name](LocalDbSession &s) {
        return clientByTrimmedNameIn(s, name);
    };
    auto found = co_await m_db->readValue<std::optional<Client>>(std::move(read));
    co_return found;
}

std::optional<QString> LocalPendingArchiveService::findOrCreateClient(LocalDbSession &s, const ArchiveClientFields &in,
                                                                      std::vector<OutboxChange> &outbox,
                                                                      std::vector<ArchiveLogLine> &log)
{
    std::optional<Client> client;
    if (in.clusterClientId && !in.clusterClientId->isEmpty())
        client = LocalClientRepo::getByIdIn(s, *in.clusterClientId);
    if (!client)
        client = clientByTrimmedNameIn(s, in.clientName);
    if (client) {
        ClientWriteRequest merged;
        merged.name = client->name;
        merged.address = client->address;
        merged.tags = client->tags;
        merged.notes = client->notes;
        merged.industry = filledOr(in.industry, client->industry);
        merged.city = filledOr(in.city, client->city);
        merged.website = filledOr(in.website, client->website);
        merged.size = filledOr(in.size, client->size);
        merged.mainBusiness = filledOr(in.mainBusiness, client->mainBusiness);
        merged.customerLevel = filledOr(in.customerLevel, client->customerLevel);
        merged.phone = filledOr(in.phone, client->phone);
        merged.email = filledOr(in.email, client->email);
        if (merged.industry == client->industry && merged.city == client->city && merged.website == client->website
            && merged.size == client->size && merged.mainBusiness == client->mainBusiness
            && merged.customerLevel == client->customerLevel && merged.phone == client->phone
            && merged.email == client->email)
            return client->id;
        const auto updated = LocalClientRepo::updateIn(s, client->id, merged, outbox);
        if (updated.client)
            return updated.client->id;
        log.push_back({false,
                       QStringLiteral("本地归档: 既有客户「") + in.clientName
                           + QStringLiteral("」字段合并被拒（疑似同名重复客户），本次填写的公司字段未写入"),
                       kLocalFirst});
        return client->id;
    }
    ClientWriteRequest create;
    create.name = in.clientName;
    create.industry = in.industry;
    create.city = in.city;
    create.address = in.address;
    create.phone = in.phone;
    create.email = in.email;
    create.website = in.website;
    create.size = in.size;
    create.mainBusiness = in.mainBusiness;
    create.customerLevel = in.customerLevel;
    create.notes = in.notes;
    const auto created = LocalClientRepo::createIn(s, create, outbox);
    if (created.warning)
        log.push_back({false, *created.warning, kLocalFirst});
    if (!created.client)
        return std::nullopt;
    return created.client->id;
}

ArchiveContactResult LocalPendingArchiveService::saveContact(LocalDbSession &s, const ArchiveContactFields &in,
                                                             std::vector<OutboxChange> &outbox,
                                                             std::vector<ArchiveLogLine> &log)
{
    const QString name = isFilled(in.customerName) ? *in.customerName : QStringLiteral("未知联系人");
    const QString key = contactKey(name);
    const size_t queued = outbox.size();
    ArchiveContactResult result;
    try {
        s.savepoint([&] {
            std::optional<Contact> stored;
            for (const auto &contact : LocalContactRepo::listByClientIn(s, in.clientId))
                if (contactKey(contact.name) == key) {
                    stored = contact;
                    break;
                }
            std::optional<Contact> saved;
            if (!stored) {
                ContactInput create;
                create.name = name;
                create.clientId = in.clientId;
                create.phone = firstFilled(in.phone, in.fallbackPhone);
                create.email = firstFilled(in.email, in.fallbackEmail);
                for (auto [field, value] : {std::pair{&create.address, &in.address}, {&create.nickname, &in.nickname},
                                            {&create.gender, &in.gender}, {&create.department, &in.department},
                                            {&create.position, &in.position}, {&create.wechat, &in.wechat}})
                    if (isFilled(*value))
                        *field = *value;
                saved = LocalContactRepo::createIn(s, create, outbox).contact;
            } else {
                ContactInput change;
                change.name = stored->name;
                bool any = false;
                const auto offer = [&any](std::optional<QString> &field, const std::optional<QString> &value,
                                          const std::optional<QString> &current) {
                    if (isFilled(value) && value != current) {
                        field = value;
                        any = true;
                    }
                };
                const auto phone = isFilled(in.phone)           ? in.phone
                                   : !isFilled(stored->phone)  ? firstFilled(in.fallbackPhone, std::nullopt)
                                                               : std::nullopt;
                const auto email = isFilled(in.email)           ? in.email
                                   : !isFilled(stored->email)  ? firstFilled(in.fallbackEmail, std::nullopt)
                                                               : std::nullopt;
                offer(change.phone, phone, stored->phone);
                offer(change.email, email, stored->email);
                offer(change.address, in.address, stored->address);
                offer(change.nickname, in.nickname, stored->nickname);
                offer(change.gender, in.gender, stored->gender);
                offer(change.department, in.department, stored->department);
                offer(change.position, in.position, stored->position);
                offer(change.wechat, in.wechat, stored->wechat);
                saved = any ? LocalContactRepo::updateIn(s, stored->id, change, outbox).contact : stored;
            }
            if (!saved) {
                log.push_back({false,
                               QStringLiteral("本地归档: 联系人「") + name
                                   + QStringLiteral("」落库失败（仓库返回 null；不阻断归档）"),
                               kLocalFirst});
                result.warning = contactWarningText;
                return;
            }
            result.contact = saved;
        });
    } catch (...) {
        outbox.resize(queued);
        log.push_back({true, QStringLiteral("本地归档: 联系人落库失败（不阻断归档，客户/跟进/待确认已写入）"),
                       kLocalFirst, describeException(std::current_exception())});
        return {std::nullopt, contactWarningText};
    }
    if (!result.contact)
        return result;
    try {
        s.savepoint([&] { refreshClientContactCount(s, in.clientId); });
    } catch (...) {
        log.push_back({false, QStringLiteral("本地归档: 联系人计数校准失败（不影响归档）"), kLocalFirst});
    }
    return result;
}

Json LocalPendingArchiveService::archiveIn(LocalDbSession &s, const PendingArchiveInput &in,
                                           std::vector<OutboxChange> &outbox, std::vector<ArchiveLogLine> &log)
{
    const DateTime now = DateTime::now();
    const auto items = LocalPendingItemRepository::getByIdsIn(s, in.pendingIds);
    if (items.empty())
        throw ArchiveBlocked("none of the pending items exists");
    const PendingItem &first = items.front();

    const auto company = firstFilled(in.company, first.company);
    const auto customerName = firstFilled(in.customerName, first.customerName);
    QString clientName = QStringLiteral("未知公司");
    for (const auto &candidate : {company, in.clusterCompany, customerName})
        if (candidate) {
            clientName = *candidate;
            break;
        }
    const auto phone = in.phone ? in.phone : first.phone;
    const auto email = in.email ? in.email : first.email;

    ArchiveClientFields clientFields;
    clientFields.address = in.address;
    clientFields.city = in.city;
    clientFields.clusterClientId = in.clusterClientId;
    clientFields.clientName = clientName;
    clientFields.customerLevel = in.customerLevel;
    clientFields.email = email;
    clientFields.industry = in.industry;
    clientFields.mainBusiness = in.mainBusiness;
    clientFields.notes = in.notes;
    clientFields.phone = phone;
    clientFields.size = in.size;
    clientFields.website = in.website;
    const auto clientId = findOrCreateClient(s, clientFields, outbox, log);
    if (!clientId)
        throw ArchiveBlocked("no client for the archive");

    if (isFilled(in.projectId) && isFilled(in.salesStage)) {
        sideStep(s, outbox, log, QStringLiteral("本地归档: 商机阶段回写失败（不阻断）: "), [&] {
            const auto deal = LocalProjectRepo::getByIdIn(s, *in.projectId);
            if (!deal)
                return;
            ProjectCreateRequest stage;
            stage.clientId = deal->companyId;
            stage.name = deal->name;
            stage.salesStage = in.salesStage;
            const auto moved = LocalProjectRepo::updateIn(s, deal->id, stage, outbox);
            if (!moved.project)
                throw std::runtime_error(moved.warning.value_or(QStringLiteral("商机更新被拒")).toStdString());
        });
    }

    std::optional<QString> dealId = isFilled(in.projectId) ? in.projectId : std::nullopt;
    if (!dealId)
        if (const auto client = LocalClientRepo::getByIdIn(s, *clientId))
            dealId = client->defaultProjectId;

    const bool wantsFollowup = isFilled(in.summary) || !in.needs.isEmpty() || isFilled(in.amount)
                               || isFilled(in.nextAction) || isFilled(in.notes);
    if (wantsFollowup) {
        sideStep(s, outbox, log, QStringLiteral("本地归档: 跟进创建失败（不阻断）: "), [&] {
            QString followupId;
            if (const auto today = todaysArchiveFollowup(s, *clientId, now)) {
                followupId = today->get(F::id);
                // A second archive of the day adds to the follow-up; it never clears it.
                const auto summary = appendArchiveText(today->get(F::summary), in.summary);
                const auto notes = appendArchiveText(today->get(F::notes), in.notes);
                const QStringList oldNeeds = needsOf(today->get(F::needsJson));
                const QStringList needs = unitedNeeds(oldNeeds, in.needs);
                const auto amount = filledOr(in.amount, today->get(F::amount));
                const auto nextAction = filledOr(in.nextAction, today->get(F::nextAction));
                if (summary != today->get(F::summary) || notes != today->get(F::notes) || needs != oldNeeds
                    || amount != today->get(F::amount) || nextAction != today->get(F::nextAction))
                    LocalFollowupRepo::updateContentIn(s, followupId, summary, needs, amount, nextAction, notes, {},
                                                       outbox);
            } else {
                FollowupCreateRequest create;
                create.companyId = *clientId;
                create.projectId = dealId;
                create.salesStage = in.salesStage;
                create.summary = in.summary;
                create.source = QStringLiteral("ai_archive");
                create.notes = in.notes;
                create.nextAction = in.nextAction;
                create.amount = in.amount;
                create.needs = in.needs;
                create.screenshotId =
                    first.screenshotId.isEmpty() ? std::nullopt : std::optional<QString>(first.screenshotId);
                followupId = LocalFollowupRepo::createIn(s, create, outbox);
            }
            // The client delete finds the screenshots of its follow-ups by this link.
            QStringList shots;
            for (const auto &item : items)
                if (!item.screenshotId.isEmpty())
                    shots.append(item.screenshotId);
            if (!shots.isEmpty()) {
                LocalScreenshotsCompanion link;
                link.set(S::followupId, std::optional<QString>(followupId));
                s.update(link, byIds(S::id.index, shots));
            }
        });
    }

    PendingConfirmation confirm;
    confirm.address = in.address;
    confirm.amount = in.amount;
    confirm.company = company;
    confirm.companyAddress = in.companyAddress;
    confirm.customerName = customerName;
    confirm.email = email;
    confirm.needs = in.needs;
    confirm.notes = in.notes;
    confirm.phone = phone;
    const qint64 confirmed = LocalPendingItemRepository::markConfirmedIn(s, in.pendingIds, confirm, outbox);
    if (confirmed == 0)
        throw ArchiveBlocked("no pending item was confirmed");

    ArchiveContactFields contactFields;
    contactFields.address = in.address;
    contactFields.clientId = *clientId;
    contactFields.department = in.department;
    contactFields.email = in.email;
    contactFields.gender = in.gender;
    contactFields.customerName = customerName;
    contactFields.nickname = in.nickname;
    contactFields.phone = in.phone;
    contactFields.position = in.position;
    contactFields.fallbackEmail = first.email;
    contactFields.fallbackPhone = first.phone;
    contactFields.wechat = in.wechat;
    const auto contact = saveContact(s, contactFields, outbox, log);

    Json result = Json::object();
    result["success"] = true;
    result["customer_id"] = contact.contact ? Json(json::toStd(contact.contact->id)) : Json(nullptr);
    result["company_id"] = json::toStd(*clientId);
    result["confirmed_count"] = confirmed;
    if (contact.warning)
        result["contact_warning"] = json::toStd(*contact.warning);
    return result;
}

QCoro::Task<std::optional<Json>> LocalPendingArchiveService::archive(PendingArchiveInput input)
{
    if (input.pendingIds.isEmpty())
        co_return std::nullopt;
    const auto scope = co_await TenantScope::capture();
    // A space switch or logout since the archive started: its data belongs to
    // another database now.
    if (!scope || !scope->isCurrent() || scope->database() != m_db) {
        Logger::warning(QStringLiteral("本地归档: 空间已切换，归档未执行"), kLocalFirst);
        co_return std::nullopt;
    }
    auto result = std::make_shared<Json>();
    auto log = std::make_shared<std::vector<ArchiveLogLine>>();
    LocalWriteJob job = [input, result, log](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        log->clear();
        *result = archiveIn(s, input, outbox, *log);
        return outbox;
    };
    bool written = false;
    std::optional<QString> failure;
    try {
        auto writing = writeWithOutbox(m_db, QStringLiteral("local_pending_archive"), std::move(job));
        written = co_await writing;
    } catch (const ArchiveBlocked &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    for (const auto &line : *log) {
        if (line.isError)
            Logger::error(line.message, line.tag, line.detail);
        else
            Logger::warning(line.message, line.tag);
    }
    if (failure)
        Logger::warning(QStringLiteral("本地归档失败: ") + *failure, kLocalFirst);
    if (!written || failure)
        co_return std::nullopt;
    co_return *result;
}

} // namespace corvana
