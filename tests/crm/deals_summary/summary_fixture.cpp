#include "summary_fixture.h"

#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/notice_banner.h"

namespace corvana::test {

Project deal(const QString &id, const QString &name, const QString &stage)
{
    Project p;
    p.id = id;
    p.companyId = QStringLiteral("k1");
    p.name = name;
    p.salesStage = stage;
    return p;
}

Json fullSummaryJson(const QString &outcome)
{
    Json s = Json::object();
    s["id"] = "s1";
    s["company_id"] = "k1";
    s["project_id"] = "p1";
    s["outcome"] = json::toStd(outcome);
    s["status"] = "done";
    s["created_at"] = "2024-05-01T08:05:09Z";
    s["cycle_days"] = 12.7;
    s["followup_count"] = 8;
    s["stage_changes_count"] = 3;
    s["customer_pain_points"] = "```json\n[\"交付慢\",\"报价高\",\"售后弱\",\"培训少\"]\n```";
    s["customer_ultimate_reason"] = "```json\n价格合适\\n服务好\n```";
    s["key_success_factors"] = R"(["快速响应" "方案贴合"])";
    s["key_failure_reasons"] = R"(["价格"])";
    s["effective_actions"] = "```\n[\"现场演示\\\\n效果好\",\"试用\"]\n```";
    s["improvement_points"] = R"([{"area":"报价","suggestion":"提前准备"}])";
    return s;
}

SalesSummary fullSummary(const QString &outcome)
{
    return SalesSummary::fromJson(fullSummaryJson(outcome));
}

QStringList bannerTexts(QWidget *w)
{
    QStringList out;
    if (!w)
        return out;
    for (auto *b : w->window()->findChildren<NoticeBanner *>())
        if (!b->isRemoved())
            out.append(b->title() + QLatin1Char('|') + b->message());
    return out;
}

NoticeCatcher::NoticeCatcher()
    : m_jobs(std::make_shared<QList<SalesSummaryJob>>())
{
    ShellRegistry::instance().setSlot<AreaSlot::salesSummaryNotice>(
        [jobs = m_jobs](const SalesSummaryJob &job) { jobs->append(job); });
}

NoticeCatcher::~NoticeCatcher()
{
    ShellRegistry::instance().setSlot<AreaSlot::salesSummaryNotice>({});
}

std::optional<Project> PageDeals::selected() const
{
    for (const Project &p : deals)
        if (p.id == selectedId)
            return p;
    return std::nullopt;
}

} // namespace corvana::test
