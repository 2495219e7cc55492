/*
 * Builds the list behind the slash commands and the picker widget that shows it.
 * loadSkillPickerData sorts installed, cached cloud and market skills into four lists; reload puts
 * them in m_data, visibleSections turns them into rows filtered by m_query, and rebuildList makes
 * the widgets. Nothing is patched in place: a new query, a finished load or an installation ends
 * in rebuildList, which replaces the rows. The dialog ends through m_onClose, with an item when a
 * skill was chosen and nullopt otherwise. Callbacks and resumed coroutines check a QPointer first,
 * because the dialog may have closed meanwhile.
 */
#include "app/agent/skills/skill_picker_dialog.h"

#include "app/account/data_mode.h"
#include "app/agent/skills/cloud_skills.h"
#include "app/agent/skills/skill_command_prompt.h"
#include "app/agent/skills/skill_installer.h"
#include "app/agent/skills/skill_settings_page.h"
#include "app/agent/skills/skill_store.h"
#include "app/agent/skills/skill_widgets.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/json.h"
#include "app/core/logger.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

namespace corvana {

namespace {

constexpr int kPickerWidth = 560;
const QString kPickerCloudIcon = QStringLiteral("☁️");

// One row: icon, bold name and a one-line subtitle, trailing controls; a tap
// runs its action when it has one.
class PickerRow : public Clickable
{
public:
    // The trailing widgets are laid out behind the texts and become children of the row, so they
    // are deleted with it. An empty onTap gives a row without an action of its own, while its
    // trailing buttons still work.
    PickerRow(const SkillPickerRow &row, bool mutedName, QList<QWidget *> trailing, std::function<void()> onTap,
              QWidget *parent = nullptr)
        : Clickable(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("skillPickerRow"));
        setAccessibleName(row.name);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(10);
        auto *icon = new StyledLabel(row.icon, [](const AppPalette &p) { return textStyle(22, 400, p.textPrimary); });
        icon->setFixedWidth(30);
        icon->setAlignment(Qt::AlignCenter);
        line->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new StyledLabel(row.name, [mutedName](const AppPalette &p) {
            return textStyle(14, 700, mutedName ? p.textTertiary : p.textPrimary);
        });
        name->setObjectName(QStringLiteral("skillPickerName"));
        name->setMaxLines(1);
        texts->addWidget(name);
        auto *subtitle = new StyledLabel(row.subtitle, [](const AppPalette &p) { return textStyle(12, 400, p.textSecondary); });
        subtitle->setObjectName(QStringLiteral("skillPickerSubtitle"));
        subtitle->setMaxLines(1);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        for (QWidget *w : trailing)
            line->addWidget(w);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A row without an action stays flat under the pointer, so the hover surface is a sign
        // that the row itself can be clicked.
        if (!isHovered() || !hasAction())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppPalette::of(this).surfaceHover);
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

// Expects q trimmed and lowercased, which setQuery and visibleSections see to between them. The
// subtitle is not searched: a word that occurs only in a cloud skill's description does not find
// it.
bool pickerRowMatches(const SkillPickerRow &row, const QString &q)
{
    if (q.isEmpty())
        return true;
    QString command;
    switch (row.kind) {
    case SkillPickerRow::Kind::local:
        command = row.item.commandKey;
        break;
    case SkillPickerRow::Kind::cloud:
        command = row.item.id; // the "skill_id"
        break;
    // Disabled and market rows leave item empty and carry a catalogue entry instead, so their
    // command has to come from entry.
    default:
        command = row.entry.command;
        break;
    }
    return row.name.toLower().contains(q) || command.contains(q);
}

} // namespace

// Installed skills come first in store order, then the cloud ones. The list holds no kind field;
// loadSkillPickerData tells the two sorts apart again by localCommand and id, so a change to how
// these fields are filled must be matched there.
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
        // The last field is localCommand. It stays empty for a cloud skill, and
        // loadSkillPickerData relies on that to sort the item.
        out.append({skillId, name, QStringLiteral("☁️"), skillCommandKey(cloud), QString()});
    }
    return out;
}

SkillPickerData loadSkillPickerData()
{
    SkillPickerData data;
    SkillStore &store = SkillStore::instance();
    const QList<LocalSkill> registered = store.loadLocalSkills();
    QSet<QString> localIds;
    // Holds every registered skill with its switch, unlike localIds, which has the enabled ones.
    // The catalogue loop needs the three cases absent, off and on.
    QHash<QString, bool> enabledById;
    for (const LocalSkill &skill : registered) {
        enabledById.insert(skill.id, skill.enabled);
        if (skill.enabled)
            localIds.insert(skill.id);
    }
    // One list feeds the picker and the slash list: its rule for cloud skills holds here too.
    for (const SlashCommandItem &item : loadSlashCommandEntries()) {
        // localCommand alone would not do: an installed skill stored with an empty command looks
        // like a cloud one. Its id settles it, so id "a" with command "" still lands in
        // enabledLocal while "a" is enabled.
        if (!item.localCommand.isEmpty() || localIds.contains(item.id)) {
            data.enabledLocal.append(item);
        } else {
            SlashCommandItem cloud = item;
            cloud.icon = kPickerCloudIcon;
            data.enabledCloud.append(cloud);
        }
    }
    for (const Json &cloud : store.loadCloudSkills()) {
        const QString skillId = json::stringAt(cloud, "skill_id").value_or(QString());
        const QString key = skillId.isEmpty() ? json::stringAt(cloud, "id").value_or(QString()) : skillId;
        data.cloudDescriptions.insert(key, json::stringAt(cloud, "description").value_or(QString()));
    }
    for (const MarketSkill &entry : marketSkillCatalogue()) {
        // An entry whose id is not registered counts as not installed, and one registered with its
        // switch off as disabled. One that is switched on is left out, since enabledLocal already
        // lists it.
        const auto found = enabledById.constFind(entry.id);
        if (found == enabledById.cend())
            data.marketNotInstalled.append(entry);
        else if (!*found)
            data.marketDisabled.append(entry);
    }
    return data;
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
    m_search = new SearchInput(QStringLiteral("搜索技能或命令…"), 36, [this](const QString &text) { setQuery(text); },
                               true);
    column->addWidget(m_search);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("skillPickerDivider"));
    column->addWidget(divider);

    m_ring = new BusyRing(24, this);
    column->addWidget(m_ring, 0, Qt::AlignHCenter);

    m_errorBox = new QWidget(this);
    auto *errorColumn = new QVBoxLayout(m_errorBox);
    errorColumn->setContentsMargins(0, 16, 0, 16);
    errorColumn->setSpacing(10);
    errorColumn->addWidget(new GlyphMark(Glyph::errorOutline, 28, [](const AppPalette &p) { return p.danger; }), 0,
                           Qt::AlignHCenter);
    auto *errorText = new StyledLabel(QStringLiteral("技能列表加载失败"),
                                      [](const AppPalette &p) { return textStyle(14, 500, p.textSecondary); });
    errorColumn->addWidget(errorText, 0, Qt::AlignHCenter);
    m_retry = new CorvanaButton(QStringLiteral("重试"), [this] {
        auto reloading = reload();
        Q_UNUSED(reloading);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addWidget(m_errorBox);

    m_empty = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(13, 400, p.textTertiary); }, this);
    m_empty->setObjectName(QStringLiteral("skillPickerEmpty"));
    column->addWidget(m_empty, 0, Qt::AlignHCenter);

    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);
    column->addWidget(m_list);
    column->addStretch();
    // rebuildList uses m_ring, m_errorBox, m_empty and m_listLayout, so it can first run here,
    // after all of them exist.
    rebuildList();
    // A QCoro task starts at the call and runs on when its Task object is dropped. Nobody waits
    // for this load; it reports through rebuildList.
    auto loading = reload();
    Q_UNUSED(loading);
}

QCoro::Task<std::optional<SlashCommandItem>> SkillPickerDialog::open(QWidget *context, Loader loader)
{
    // The builder captures loader by reference and moves it into the dialog, so it is good for one
    // call. closeWith becomes m_onClose, and what is passed to it ends the wait below.
    auto showing = showFormInDialog<SlashCommandItem, SkillPickerDialog>(
        context, QStringLiteral("选择技能"), kPickerWidth,
        [&](auto closeWith) { return new SkillPickerDialog(std::move(loader), closeWith); });
    const std::optional<SlashCommandItem> chosen = co_await showing;
    co_return chosen;
}

// Closes with nothing chosen. There is nothing to wait for; the co_return is what makes the
// function a coroutine, as its Task return type requires.
QCoro::Task<> SkillPickerDialog::cancel()
{
    if (m_onClose)
        m_onClose(std::nullopt);
    co_return;
}

QCoro::Task<> SkillPickerDialog::reload()
{
    QPointer<SkillPickerDialog> self(this);
    // Each call takes a new number. If a retry starts load 2 while load 1 still waits, load 1
    // resumes with 1 against m_generation 2 and leaves without touching m_data or m_loading.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // The old lists are dropped at once, so the dialog shows the ring instead of rows that may no
    // longer hold. With m_loading already set, the missing data does not count as an error.
    m_data.reset();
    rebuildList();
    std::optional<SkillPickerData> loaded;
    if (m_loader) {
        auto loading = m_loader();
        loaded = co_await loading;
    } else {
        loaded = loadSkillPickerData();
    }
    // self is tested first, because reading m_generation needs a living dialog. An outdated load
    // leaves m_loading alone; the newer one will clear it.
    if (!self || generation != self->m_generation)
        co_return;
    self->m_loading = false;
    self->m_data = std::move(loaded);
    self->rebuildList();
}

void SkillPickerDialog::choose(const SlashCommandItem &item)
{
    if (m_onClose)
        m_onClose(item);
}

// Filters what is already loaded; typing does not read the store again. The trimmed text keeps its
// case, because emptyText quotes it to the user.
void SkillPickerDialog::setQuery(const QString &query)
{
    m_query = query.trimmed();
    rebuildList();
}

// Without a shell to navigate, the user gets a hint instead. Otherwise the tab is asked for before
// openSkills runs, so that a page built by the navigation finds the request waiting. Closing comes
// last, and nothing after it touches the dialog.
void SkillPickerDialog::goEnable()
{
    const auto &openSkills = DesktopShellBridge::instance().openSkills;
    if (!openSkills) {
        showInfoToast(this, QStringLiteral("请到「技能」页的已安装列表中打开开关"));
    } else {
        showInstalledSkillsTab();
        openSkills();
    }
    if (m_onClose)
        m_onClose(std::nullopt);
}

void SkillPickerDialog::openWebKey()
{
    if (const auto &openMcp = DesktopShellBridge::instance().openMcp)
        openMcp();
    else
        showInfoToast(this, QStringLiteral("请到「插件（MCP）」页配置联网搜索（Tavily）API Key"));
    if (m_onClose)
        m_onClose(std::nullopt);
}

// The work and its outcome come from installMarketSkillOn, which also gets the logging callback.
// The lists are read again after a success, which moves the entry out of the market section;
// otherwise they stay as they are.
QCoro::Task<> SkillPickerDialog::install(MarketSkill entry)
{
    QPointer<SkillPickerDialog> self(this);
    std::function<void(std::exception_ptr)> logFailure = [](std::exception_ptr failure) {
        Logger::error(QStringLiteral("技能面板安装市场技能失败: ") + describeException(failure), {}, describeException(failure));
    };
    auto installing = installMarketSkillOn(this, entry, logFailure);
    const bool installed = co_await installing;
    if (installed && self)
        co_await self->reload();
}

// There is no error flag: no data while no load is running means the last load returned nothing.
bool SkillPickerDialog::showsError() const
{
    return !m_loading && !m_data;
}

QList<SkillPickerSection> SkillPickerDialog::visibleSections() const
{
    QList<SkillPickerSection> out;
    // Covers loading and failure alike; the ring or the error box is visible then.
    if (!m_data)
        return out;
    const QString q = m_query.toLower();
    // Drops a section whose rows were all filtered out, so no heading stands alone. The order of
    // the keep calls further down is the order on screen.
    auto keep = [&out, &q](const QString &heading, const QList<SkillPickerRow> &rows) {
        SkillPickerSection section{heading, {}};
        for (const SkillPickerRow &row : rows)
            if (pickerRowMatches(row, q))
                section.rows.append(row);
        if (!section.rows.isEmpty())
            out.append(section);
    };
    QList<SkillPickerRow> local;
    for (const SlashCommandItem &item : m_data->enabledLocal)
        local.append({SkillPickerRow::Kind::local, item, {}, item.name, item.icon, QStringLiteral("/") + item.commandKey});
    QList<SkillPickerRow> cloud;
    for (const SlashCommandItem &item : m_data->enabledCloud) {
        const QString description = m_data->cloudDescriptions.value(item.id).trimmed();
        cloud.append({SkillPickerRow::Kind::cloud, item, {}, item.name, item.icon,
                      description.isEmpty() ? QStringLiteral("已启用的云端技能") : description});
    }
    QList<SkillPickerRow> disabled;
    for (const MarketSkill &entry : m_data->marketDisabled)
        disabled.append({SkillPickerRow::Kind::disabled, {}, entry, entry.name, entry.icon,
                         QStringLiteral("已安装，当前停用——启用后即可在对话里使用")});
    QList<SkillPickerRow> market;
    for (const MarketSkill &entry : m_data->marketNotInstalled)
        market.append({SkillPickerRow::Kind::market, {}, entry, entry.name, entry.icon,
                       QStringLiteral("/") + entry.command + QStringLiteral(" · ") + entry.description});
    keep(QStringLiteral("已安装"), local);
    keep(QStringLiteral("云端技能"), cloud);
    keep(QStringLiteral("已安装 · 已停用"), disabled);
    keep(QStringLiteral("市场 · 未安装"), market);
    return out;
}

QString SkillPickerDialog::emptyText() const
{
    // Stays silent without data, so that a running or failed load is not reported as a search
    // without matches.
    if (!m_data || !visibleSections().isEmpty())
        return {};
    return QStringLiteral("没有匹配「") + m_query + QStringLiteral("」的技能");
}

// Throws away all rows and builds new ones from m_data, m_query and the user's rights. Call it
// after changing the first two, since the widgets do not follow them by themselves.
void SkillPickerDialog::rebuildList()
{
    m_ring->setVisible(m_loading);
    m_errorBox->setVisible(showsError());
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The row may be inside its own click.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<SkillPickerSection> sections = visibleSections();
    m_empty->setText(emptyText());
    m_empty->setVisible(!emptyText().isEmpty());
    // Read once per rebuild, so every row in the list is built for the same rights.
    const bool manage = canManageSharedResources();
    QPointer<SkillPickerDialog> self(this);
    for (const SkillPickerSection &section : sections) {
        auto *heading = new StyledLabel(section.heading, [](const AppPalette &p) { return textStyle(12, 600, p.textTertiary); },
                                        m_list);
        heading->setObjectName(QStringLiteral("skillPickerHeading"));
        m_listLayout->addWidget(heading);
        for (const SkillPickerRow &row : section.rows) {
            QList<QWidget *> trailing;
            std::function<void()> onTap;
            const bool disabled = row.kind == SkillPickerRow::Kind::disabled;
            const bool market = row.kind == SkillPickerRow::Kind::market;
            if (disabled || market) {
                if (row.entry.needsWebSearch)
                    trailing.append(makeWebKeyBadge([self] {
                        if (self)
                            self->openWebKey();
                    }));
                // Without the right to manage, the row gets a note in place of the button and no
                // tap action, so neither way leads to enabling or installing.
                if (!manage) {
                    trailing.append(makeManagerOnlyNote(disabled ? QStringLiteral("仅所有者 / 管理员可启用")
                                                                 : QStringLiteral("仅所有者 / 管理员可安装")));
                } else if (disabled) {
                    auto *enable = new CorvanaButton(QStringLiteral("去启用"), [self] {
                        if (self)
                            self->goEnable();
                    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
                    enable->setObjectName(QStringLiteral("skillPickerEnable_") + row.entry.id);
                    trailing.append(enable);
                    onTap = [self] {
                        if (self)
                            self->goEnable();
                    };
                } else {
                    // A copy, because row refers into the local sections list, which is gone by
                    // the time the button is pressed.
                    const MarketSkill entry = row.entry;
                    auto *install = new CorvanaButton(QStringLiteral("安装"), [self, entry] {
                        if (!self)
                            return;
                        auto installing = self->install(entry);
                        Q_UNUSED(installing);
                    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
                    install->setObjectName(QStringLiteral("skillPickerInstall_") + row.entry.id);
                    trailing.append(install);
                }
            } else {
                const SlashCommandItem item = row.item;
                onTap = [self, item] {
                    if (self)
                        self->choose(item);
                };
            }
            // A market row is muted and has an empty onTap: installing goes through its button, so
            // a stray click on the row installs nothing.
            m_listLayout->addWidget(new PickerRow(row, market, trailing, onTap, m_list));
        }
    }
}

} // namespace corvana

#include "moc_skill_picker_dialog.cpp"
