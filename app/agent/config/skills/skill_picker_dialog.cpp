#include "app/agent/config/skills/skill_picker_dialog.h"

#include "app/agent/config/skills/cloud_skills.h"
#include "app/agent/config/skills/skill_store.h"
#include "app/core/json.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

constexpr int kPickerWidth = 520;

// One row: icon, name and "/" + command; a tap chooses it.
class PickerRow : public Clickable
{
public:
    PickerRow(const SlashCommandItem &item, std::function<void()> onTap, QWidget *parent = nullptr)
        : Clickable(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("skillPickerRow"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(10);
        row->addWidget(new StyledLabel(item.icon, [](const AppPalette &p) { return textStyle(16, 400, p.textPrimary); }));
        row->addWidget(new StyledLabel(item.name, [](const AppPalette &p) { return textStyle(14, 500, p.textPrimary); }));
        row->addWidget(new StyledLabel(QStringLiteral("/") + item.commandKey,
                                       [](const AppPalette &p) { return textStyle(12, 400, p.textSecondary); }));
        row->addStretch();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!isHovered())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppPalette::of(this).surfaceHover);
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

} // namespace

QList<SlashCommandItem> loadSlashCommandEntries()
{
    QList<SlashCommandItem> out;
    SkillStore &store = SkillStore::instance();
    for (const LocalSkill &skill : store.loadLocalSkills()) {
        if (!skill.enabled)
            continue;
        out.append({skill.id, skill.name, skill.icon, skill.commandKey(), skill.command});
    }
    // A cloud item without its skill id cannot be run; the name falls back to the id.
    for (const Json &cloud : store.loadCloudSkills()) {
        const QString skillId = json::stringAt(cloud, "skill_id").value_or(QString());
        if (skillId.isEmpty())
            continue;
        QString name = json::stringAt(cloud, "name").value_or(QString());
        if (name.isEmpty())
            name = skillId;
        out.append({skillId, name, QStringLiteral("☁️"), skillCommandKey(cloud), QString()});
    }
    return out;
}

SkillPickerDialog::SkillPickerDialog(Loader loader, OnClose onClose, QWidget *parent)
    : QWidget(parent)
    , m_loader(std::move(loader))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("skillPicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_search = new SearchInput(QStringLiteral("搜索技能名称或命令"), 36, [this](const QString &text) { setQuery(text); });
    column->addWidget(m_search);

    m_ring = new BusyRing(24, this);
    column->addWidget(m_ring, 0, Qt::AlignHCenter);

    m_errorBox = new QWidget(this);
    auto *errorColumn = new QVBoxLayout(m_errorBox);
    errorColumn->setContentsMargins(0, 16, 0, 16);
    errorColumn->setSpacing(10);
    auto *errorText = new StyledLabel(QStringLiteral("技能列表加载失败"),
                                      [](const AppPalette &p) { return textStyle(14, 500, p.textSecondary); });
    errorColumn->addWidget(errorText, 0, Qt::AlignHCenter);
    m_retry = new CorvanaButton(QStringLiteral("重试"), [this] {
        auto reloading = reload();
        Q_UNUSED(reloading);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addWidget(m_errorBox);

    m_empty = new StyledLabel(QStringLiteral("没有可用的技能"),
                              [](const AppPalette &p) { return textStyle(13, 400, p.textTertiary); }, this);
    column->addWidget(m_empty, 0, Qt::AlignHCenter);

    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);
    column->addWidget(m_list);
    column->addStretch();
    rebuildList();
    auto loading = reload();
    Q_UNUSED(loading);
}

QCoro::Task<std::optional<SlashCommandItem>> SkillPickerDialog::open(QWidget *context, Loader loader)
{
    auto showing = showFormInDialog<SlashCommandItem, SkillPickerDialog>(
        context, QStringLiteral("选择技能"), kPickerWidth,
        [&](auto closeWith) { return new SkillPickerDialog(std::move(loader), closeWith); });
    const std::optional<SlashCommandItem> chosen = co_await showing;
    co_return chosen;
}

QCoro::Task<> SkillPickerDialog::cancel()
{
    if (m_onClose)
        m_onClose(std::nullopt);
    co_return;
}

QCoro::Task<> SkillPickerDialog::reload()
{
    QPointer<SkillPickerDialog> self(this);
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_entries.reset();
    rebuildList();
    std::optional<QList<SlashCommandItem>> loaded;
    if (m_loader) {
        auto loading = m_loader();
        loaded = co_await loading;
    } else {
        loaded = loadSlashCommandEntries();
    }
    if (!self || generation != self->m_generation)
        co_return;
    self->m_loading = false;
    self->m_entries = std::move(loaded);
    self->rebuildList();
}

void SkillPickerDialog::choose(const SlashCommandItem &item)
{
    if (m_onClose)
        m_onClose(item);
}

void SkillPickerDialog::setQuery(const QString &query)
{
    m_query = query.trimmed();
    rebuildList();
}

bool SkillPickerDialog::showsError() const
{
    return !m_loading && !m_entries;
}

QList<SlashCommandItem> SkillPickerDialog::visibleEntries() const
{
    QList<SlashCommandItem> out;
    if (!m_entries)
        return out;
    for (const SlashCommandItem &item : *m_entries) {
        if (m_query.isEmpty() || item.name.contains(m_query, Qt::CaseInsensitive)
            || item.commandKey.contains(m_query, Qt::CaseInsensitive))
            out.append(item);
    }
    return out;
}

void SkillPickerDialog::rebuildList()
{
    m_ring->setVisible(m_loading);
    m_errorBox->setVisible(showsError());
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<SlashCommandItem> shown = visibleEntries();
    m_empty->setVisible(m_entries && shown.isEmpty());
    for (const SlashCommandItem &item : shown)
        m_listLayout->addWidget(new PickerRow(item, [this, item] { choose(item); }, m_list));
}

} // namespace corvana

#include "moc_skill_picker_dialog.cpp"
