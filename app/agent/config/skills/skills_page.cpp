#include "app/agent/config/skills/skills_page.h"

#include "app/account/data_mode.h"
#include "app/agent/config/skills/cloud_skills.h"
#include "app/agent/config/skills/skill_command_prompt.h"
#include "app/agent/config/skills/skill_installer.h"
#include "app/agent/config/skills/skill_picker_dialog.h"
#include "app/agent/config/skills/skill_store.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/revision_notifier.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/text_input_dialog.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kPageTag = QStringLiteral("SkillsPage");
const QString kFolderPurpose = QStringLiteral("skill_folder");

SkillsPage::FolderChooser &folderChooser()
{
    static SkillsPage::FolderChooser chooser;
    return chooser;
}

StyledLabel *sectionTitle(const QString &text)
{
    return new StyledLabel(text, [](const AppPalette &p) { return textStyle(15, 600, p.textPrimary); });
}

StyledLabel *primaryText(const QString &text)
{
    return new StyledLabel(text, [](const AppPalette &p) { return textStyle(14, 500, p.textPrimary); });
}

StyledLabel *secondaryText(const QString &text)
{
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return textStyle(12, 400, p.textSecondary); });
    label->setWordWrap(true);
    return label;
}

// A framed row of the page.
QWidget *framedRow(QList<QWidget *> leading, QList<QWidget *> trailing, const QString &name)
{
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    // The last leading block takes the free width, so descriptions wrap late.
    for (qsizetype i = 0; i < leading.size(); ++i)
        layout->addWidget(leading[i], i + 1 == leading.size() ? 1 : 0);
    for (QWidget *w : trailing)
        layout->addWidget(w);
    return row;
}

} // namespace

void SkillsPage::setFolderChooser(FolderChooser chooser)
{
    folderChooser() = std::move(chooser);
}

SkillsPage::SkillsPage(QString identity, QWidget *parent)
    : SectionPage(parent)
    , m_identity(std::move(identity))
{
    setObjectName(QStringLiteral("skillsPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 0);
    column->setSpacing(12);

    m_folderButton = new CorvanaButton(QStringLiteral("从文件夹安装"), {}, CorvanaButtonVariant::secondary,
                                       CorvanaButtonSize::small);
    m_gitButton = new CorvanaButton(QStringLiteral("从 Git 安装"), {}, CorvanaButtonVariant::secondary,
                                    CorvanaButtonSize::small);
    auto *pick = new CorvanaButton(QStringLiteral("选择技能"), [this] {
        auto picking = openPicker();
        Q_UNUSED(picking);
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    m_folderButton->setObjectName(QStringLiteral("skillsInstallFolder"));
    m_gitButton->setObjectName(QStringLiteral("skillsInstallGit"));
    pick->setObjectName(QStringLiteral("skillsOpenPicker"));
    column->addWidget(new PageHeader(QStringLiteral("技能"), {m_folderButton, m_gitButton, pick}));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 24);
    m_contentLayout->setSpacing(8);
    scroll->setWidget(m_content);
    column->addWidget(scroll, 1);

    // Another screen's install or switch shows here as well.
    connect(&skillsChanged(), &RevisionNotifier::changed, this, [this] {
        if (m_loaded && !m_loading) {
            m_local = SkillStore::instance().loadLocalSkills();
            scheduleRebuild();
        }
    });
    scheduleRebuild();
}

void SkillsPage::showEvent(QShowEvent *event)
{
    SectionPage::showEvent(event);
    // The first time the section shows; later visits go through refreshOnShow.
    if (!m_loaded && !m_loading) {
        auto loading = load();
        Q_UNUSED(loading);
    }
}

void SkillsPage::refreshOnShow()
{
    auto loading = load();
    Q_UNUSED(loading);
}

void SkillsPage::reload(bool)
{
    auto loading = load();
    Q_UNUSED(loading);
}

QCoro::Task<> SkillsPage::load()
{
    QPointer<SkillsPage> self(this);
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_canInstall = canManageSharedResources();
    scheduleRebuild();
    SkillStore &store = SkillStore::instance();
    std::optional<QList<Json>> cloud = QList<Json>();
    if (ApiClient::instance().isLoggedIn()) {
        auto fetching = fetchCloudSkills();
        cloud = co_await fetching;
    }
    if (!self || generation != self->m_generation)
        co_return;
    // The cache holds what the agent may use: the enabled ones, or nothing
    // when signed out. A failed fetch leaves the last cache in place.
    if (cloud)
        store.saveCloudSkillsCache(enabledCloudSkills(*cloud));
    self->m_cloudFailed = !cloud;
    self->m_cloud = cloud.value_or(QList<Json>());
    self->m_local = store.loadLocalSkills();
    self->m_loading = false;
    self->m_loaded = true;
    self->scheduleRebuild();
}

void SkillsPage::scheduleRebuild()
{
    // Rows are rebuilt from the event loop: the switch or button that asked
    // for the change is still inside its own click when it returns.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, &SkillsPage::rebuild, Qt::QueuedConnection);
}

void SkillsPage::rebuild()
{
    m_rebuildQueued = false;
    while (QLayoutItem *item = m_contentLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool manage = m_canInstall && !m_cloning;
    m_folderButton->setOnPressed(manage ? std::function<void()>([this] {
        auto choosing = chooseFolder();
        Q_UNUSED(choosing);
    }) : std::function<void()>());
    m_gitButton->setOnPressed(manage ? std::function<void()>([this] {
        auto asking = askGitUrl();
        Q_UNUSED(asking);
    }) : std::function<void()>());
    m_gitButton->setLoading(m_cloning);

    if (!m_canInstall) {
        auto *note = secondaryText(QStringLiteral("仅所有者 / 管理员可安装"));
        note->setObjectName(QStringLiteral("skillsManageNote"));
        m_contentLayout->addWidget(note);
    }
    if (m_loading && !m_loaded) {
        auto *ring = new BusyRing(24);
        ring->setObjectName(QStringLiteral("skillsLoading"));
        m_contentLayout->addWidget(ring, 0, Qt::AlignHCenter);
        m_contentLayout->addStretch();
        return;
    }

    m_contentLayout->addWidget(sectionTitle(QStringLiteral("已安装")));
    if (m_local.isEmpty()) {
        auto *empty = new EmptyState(QIcon(), QStringLiteral("还没有安装技能"),
                                     QStringLiteral("从文件夹、Git 或下方的技能市场安装"));
        empty->setObjectName(QStringLiteral("skillsEmpty"));
        m_contentLayout->addWidget(empty);
    }
    for (const LocalSkill &skill : std::as_const(m_local))
        m_contentLayout->addWidget(localRow(skill));

    m_contentLayout->addSpacing(12);
    m_contentLayout->addWidget(sectionTitle(QStringLiteral("云端技能")));
    if (m_cloudFailed) {
        auto *error = new QWidget;
        error->setObjectName(QStringLiteral("skillsCloudError"));
        auto *errorRow = new QHBoxLayout(error);
        errorRow->setContentsMargins(0, 0, 0, 0);
        errorRow->addWidget(secondaryText(QStringLiteral("云端技能加载失败")));
        auto *retry = new CorvanaButton(QStringLiteral("重试"), [this] {
            auto loading = load();
            Q_UNUSED(loading);
        }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
        retry->setObjectName(QStringLiteral("skillsRetry"));
        errorRow->addWidget(retry);
        errorRow->addStretch();
        m_contentLayout->addWidget(error);
    } else if (m_cloud.isEmpty()) {
        m_contentLayout->addWidget(secondaryText(QStringLiteral("当前空间没有云端技能")));
    }
    for (const Json &skill : std::as_const(m_cloud))
        m_contentLayout->addWidget(cloudRow(skill));

    m_contentLayout->addSpacing(12);
    m_contentLayout->addWidget(sectionTitle(QStringLiteral("技能市场")));
    for (const MarketSkill &entry : marketSkillCatalogue())
        m_contentLayout->addWidget(marketRow(entry));
    m_contentLayout->addStretch();
}

QWidget *SkillsPage::localRow(const LocalSkill &skill)
{
    const QString id = skill.id;
    const QString name = skill.name;
    auto *toggle = new ToggleSwitch(skill.enabled);
    if (m_canInstall) {
        toggle->setOnChanged([this, id](bool on) {
            auto switching = setLocalEnabled(id, on);
            Q_UNUSED(switching);
        });
    }
    auto *reveal = new TextButton(QStringLiteral("显示文件夹"), [this, id] {
        auto revealing = revealFolder(id);
        Q_UNUSED(revealing);
    });
    auto *remove = new TextButton(QStringLiteral("移除"), m_canInstall ? std::function<void()>([this, id, name] {
        auto removing = removeSkill(id, name);
        Q_UNUSED(removing);
    }) : std::function<void()>());
    toggle->setObjectName(QStringLiteral("skillToggle_") + id);
    reveal->setObjectName(QStringLiteral("skillReveal_") + id);
    remove->setObjectName(QStringLiteral("skillRemove_") + id);
    auto *texts = new QWidget;
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    textColumn->addWidget(primaryText(skill.name));
    textColumn->addWidget(secondaryText(QStringLiteral("/") + skill.commandKey()));
    return framedRow({primaryText(skill.icon), texts}, {reveal, remove, toggle}, QStringLiteral("skillRow_") + id);
}

QWidget *SkillsPage::cloudRow(const Json &skill)
{
    const QString id = json::stringAt(skill, "id").value_or(QString());
    const auto enabled = json::boolAt(skill, "enabled");
    auto *toggle = new ToggleSwitch(enabled.value_or(false));
    if (m_canInstall && !id.isEmpty()) {
        toggle->setOnChanged([this, id](bool on) {
            auto switching = setCloudEnabled(id, on);
            Q_UNUSED(switching);
        });
    }
    toggle->setObjectName(QStringLiteral("cloudToggle_") + id);
    return framedRow({primaryText(json::stringAt(skill, "name").value_or(QString())),
                      secondaryText(json::stringAt(skill, "description").value_or(QString()))},
                     {toggle}, QStringLiteral("cloudRow_") + id);
}

QWidget *SkillsPage::marketRow(const MarketSkill &entry)
{
    bool installed = false;
    for (const LocalSkill &skill : std::as_const(m_local))
        installed = installed || skill.id == entry.id;
    auto *install = new CorvanaButton(installed ? QStringLiteral("重新安装") : QStringLiteral("安装"),
                                      m_canInstall ? std::function<void()>([this, entry] {
                                          auto installing = installMarket(entry);
                                          Q_UNUSED(installing);
                                      }) : std::function<void()>(),
                                      CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    install->setObjectName(QStringLiteral("marketInstall_") + entry.id);
    auto *texts = new QWidget;
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    textColumn->addWidget(primaryText(entry.name + QStringLiteral("  /") + entry.command));
    textColumn->addWidget(secondaryText(entry.category + QStringLiteral(" · ") + entry.description));
    return framedRow({primaryText(entry.icon), texts}, {install}, QStringLiteral("marketRow_") + entry.id);
}

void SkillsPage::showInstallFailure(const QString &failure)
{
    // A cancelled prompt is the user's own choice: nothing to say.
    if (failure.isEmpty() || failure == kSkillInstallCancelled)
        return;
    showErrorToast(this, QStringLiteral("安装失败：") + failure);
}

QCoro::Task<> SkillsPage::chooseFolder()
{
    QString folder;
    if (folderChooser()) {
        folder = folderChooser()(this);
    } else {
        folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择技能文件夹"),
                                                   filePickerStartFolder(kFolderPurpose));
    }
    if (folder.isEmpty())
        co_return;
    rememberFilePickerFolder(kFolderPurpose, folder + QStringLiteral("/SKILL.md"));
    co_await installFromFolder(folder);
}

QCoro::Task<> SkillsPage::installFromFolder(QString folder)
{
    QPointer<SkillsPage> self(this);
    SkillInstallResult result;
    try {
        auto installing = installFolderSkill(folder, skillCommandPromptFor(this));
        result = co_await installing;
    } catch (const std::exception &error) {
        result.failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (result.skill)
        showSuccessToast(this, QStringLiteral("已安装技能「") + result.skill->name + QStringLiteral("」"));
    else
        showInstallFailure(result.failure);
}

QCoro::Task<> SkillsPage::askGitUrl()
{
    QPointer<SkillsPage> self(this);
    TextInputDialog::Options options;
    options.title = QStringLiteral("从 Git 安装");
    options.label = QStringLiteral("仓库地址");
    options.hint = QStringLiteral("https://… 或 git@host:path");
    options.actions = [](QWidget *, std::function<void(QString)> submit) {
        auto *cancel = new CorvanaButton(QStringLiteral("取消"), [submit] { submit(QStringLiteral("cancel")); },
                                         CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
        auto *clone = new CorvanaButton(QStringLiteral("安装"), [submit] { submit(QStringLiteral("install")); },
                                        CorvanaButtonVariant::primary, CorvanaButtonSize::small);
        clone->setObjectName(QStringLiteral("gitInstallConfirm"));
        return QList<QWidget *>{cancel, clone};
    };
    auto asking = TextInputDialog::show(this, std::move(options));
    const std::optional<TextDialogResult> answer = co_await asking;
    if (!self || !answer || answer->id != u"install" || answer->text.trimmed().isEmpty())
        co_return;
    co_await self->installFromGit(answer->text);
}

QCoro::Task<> SkillsPage::installFromGit(QString url)
{
    QPointer<SkillsPage> self(this);
    m_cloning = true;
    scheduleRebuild();
    auto installing = installGitSkill(url, skillCommandPromptFor(this));
    const SkillInstallResult result = co_await installing;
    if (!self)
        co_return;
    m_cloning = false;
    scheduleRebuild();
    if (result.skill)
        showSuccessToast(this, QStringLiteral("已安装技能「") + result.skill->name + QStringLiteral("」"));
    else
        showInstallFailure(result.failure);
}

QCoro::Task<> SkillsPage::installMarket(MarketSkill entry)
{
    QPointer<SkillsPage> self(this);
    std::optional<LocalSkill> installed;
    QString failure;
    try {
        auto installing = installMarketEntry(entry, skillCommandPromptFor(this));
        installed = co_await installing;
    } catch (...) {
        failure = userMessagePreferringBackend(std::current_exception());
        Logger::error(QStringLiteral("安装市场技能失败"), kPageTag, describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    if (installed)
        showSuccessToast(this, QStringLiteral("已安装技能「") + installed->name + QStringLiteral("」"));
    else
        showInstallFailure(failure);
}

QCoro::Task<> SkillsPage::setLocalEnabled(QString id, bool enabled)
{
    SkillStore &store = SkillStore::instance();
    for (const LocalSkill &skill : store.loadLocalSkills()) {
        if (skill.id == id) {
            try {
                store.upsertLocalSkill(skill.withEnabled(enabled));
            } catch (const std::exception &error) {
                showErrorToast(this, QStringLiteral("保存失败：") + QString::fromUtf8(error.what()));
            }
            break;
        }
    }
    m_local = store.loadLocalSkills();
    scheduleRebuild();
    co_return;
}

QCoro::Task<> SkillsPage::setCloudEnabled(QString id, bool enabled)
{
    QPointer<SkillsPage> self(this);
    auto switching = setCloudSkillEnabled(id, enabled);
    const std::optional<Json> answer = co_await switching;
    if (!self)
        co_return;
    if (!answer) {
        showErrorToast(this, QStringLiteral("更新云端技能失败"));
        scheduleRebuild();
        co_return;
    }
    for (Json &skill : m_cloud) {
        if (json::stringAt(skill, "id") == id)
            skill["enabled"] = enabled;
    }
    SkillStore::instance().saveCloudSkillsCache(enabledCloudSkills(m_cloud));
    scheduleRebuild();
}

QCoro::Task<> SkillsPage::removeSkill(QString id, QString name)
{
    QPointer<SkillsPage> self(this);
    auto confirming = confirmActionDialog(this, QStringLiteral("移除技能"),
                                          QStringLiteral("确定移除技能「") + name + QStringLiteral("」？其安装目录会一并删除。"),
                                          QStringLiteral("移除"));
    const bool confirmed = co_await confirming;
    if (!self || !confirmed)
        co_return;
    try {
        SkillStore::instance().removeLocalSkill(id);
    } catch (const std::exception &error) {
        showErrorToast(this, QStringLiteral("移除失败：") + QString::fromUtf8(error.what()));
    }
    m_local = SkillStore::instance().loadLocalSkills();
    scheduleRebuild();
}

QCoro::Task<> SkillsPage::revealFolder(QString id)
{
    QPointer<SkillsPage> self(this);
    auto revealing = SkillStore::instance().revealSkillFolder(id);
    const std::optional<QString> failure = co_await revealing;
    if (self && failure)
        showErrorToast(this, *failure);
}

QCoro::Task<> SkillsPage::openPicker()
{
    QPointer<SkillsPage> self(this);
    auto picking = SkillPickerDialog::open(this);
    const std::optional<SlashCommandItem> chosen = co_await picking;
    // Until the composer takes the choice, the page says what was picked.
    if (self && chosen)
        showInfoToast(this, QStringLiteral("/") + chosen->commandKey);
}

} // namespace corvana

#include "moc_skills_page.cpp"
