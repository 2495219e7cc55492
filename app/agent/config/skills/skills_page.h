/*
 * Declares a Qt section page that keeps its list of local skills, its list of cloud skills and its
 * status flags as members of the widget. The asynchronous actions are QCoro tasks that run on this
 * same object, and the inline getters only read the current state and start no work.
 */
#pragma once

#include "app/agent/config/skills/local_skill.h"
#include "app/agent/config/skills/market_catalogue.h"
#include "app/core/json.h"
#include "app/shell_api/section_page.h"

#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace corvana {

class BusyRing;
class CorvanaButton;

// The skills section until its full page arrives: installed skills with their
// switch, folder and removal, cloud skills with their switch, the installs
// (folder, Git, market) and the skill picker.
class SkillsPage : public SectionPage
{
    Q_OBJECT
public:
    explicit SkillsPage(QString identity, QWidget *parent = nullptr);

    void refreshOnShow() override;
    void reload(bool forced) override;

    // These coroutines take their arguments by value, so each suspended call owns its strings;
    // with references, a caller's temporary could be gone when the coroutine resumes.
    QCoro::Task<> load();
    QCoro::Task<> installFromFolder(QString folder);
    QCoro::Task<> installFromGit(QString url);
    QCoro::Task<> installMarket(MarketSkill entry);
    QCoro::Task<> setLocalEnabled(QString id, bool enabled);
    QCoro::Task<> setCloudEnabled(QString id, bool enabled);
    QCoro::Task<> removeSkill(QString id, QString name);
    QCoro::Task<> revealFolder(QString id);
    QCoro::Task<> openPicker();

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool cloudFailed() const { return m_cloudFailed; }
    [[nodiscard]] bool isCloning() const { return m_cloning; }
    [[nodiscard]] bool canInstall() const { return m_canInstall; }
    // Returns a reference into the page: copy the list if it is needed across an await or after
    // the page is gone.
    [[nodiscard]] const QList<LocalSkill> &localSkills() const { return m_local; }
    [[nodiscard]] const QList<Json> &cloudSkills() const { return m_cloud; }

    // Tests: the folder chooser (empty answer: cancelled) and the Git options.
    using FolderChooser = std::function<QString(QWidget *context)>;
    // Static, so the chooser is set without a page instance and is not tied to one.
    static void setFolderChooser(FolderChooser chooser);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void scheduleRebuild();
    void showInstallFailure(const QString &failure);
    QWidget *localRow(const LocalSkill &skill);
    QWidget *cloudRow(const Json &skill);
    QWidget *marketRow(const MarketSkill &entry);
    QCoro::Task<> askGitUrl();
    QCoro::Task<> chooseFolder();

    QString m_identity;
    QList<LocalSkill> m_local;
    QList<Json> m_cloud;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_cloudFailed = false;
    bool m_cloning = false;
    bool m_canInstall = false;
    bool m_rebuildQueued = false;
    quint64 m_generation = 0;
    // The widget pointers below start as null, so code that can run before they are assigned has
    // to test them.
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    CorvanaButton *m_folderButton = nullptr;
    CorvanaButton *m_gitButton = nullptr;
};

} // namespace corvana
