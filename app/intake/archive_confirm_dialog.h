#pragma once

#include "app/crm/clients/record/client.h"
#include "app/crm/deals/project.h"
#include "app/intake/cluster_summary.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace corvana {

struct AppPalette;
class CorvanaButton;
class FormDropdown;
class FormTextField;
class ProjectRepository;
class StyledLabel;
class TextButton;

enum class ArchiveFieldChange { none, added, replaced };

// What the archive does to one field.
struct ArchiveFieldDiff
{
    ArchiveFieldChange kind = ArchiveFieldChange::none;
    std::optional<QString> oldValue{};
    std::optional<QString> newValue{};
};

// One row of the change list: "company", "project", "contact" or "communication".
struct ArchiveDiffRow
{
    QString label;
    ArchiveFieldDiff diff;
    QString group;
};

// Blank (none or only blanks) new → none; blank old → added; equal (exactly,
// untrimmed) → none; else replaced.
[[nodiscard]] ArchiveFieldDiff archiveFieldDiff(const std::optional<QString> &oldValue,
                                                const std::optional<QString> &newValue);
[[nodiscard]] QString archiveGroupOf(const QString &label);
// The rows of every field that changes, in the list's order.
[[nodiscard]] std::vector<ArchiveDiffRow> archiveDiffRows(const std::optional<Client> &client,
                                                          const ClusterSummary &result,
                                                          const std::optional<QString> &selectedDealStage);
// A–D → their labels ("A级（重点客户）"…), another value unchanged, none for none.
[[nodiscard]] std::optional<QString> gradeLabel(const std::optional<QString> &value);
[[nodiscard]] const QStringList &archiveSizeOptions();

// "确认归档": the change list of an archive (what it writes into the client,
// deal, contact and follow-up), the form to edit every value and the deal it
// goes to, with a new one created on the spot. It writes nothing but a
// created deal; it closes through `onClose` with the rebuilt summary, or none.
class ArchiveConfirmDialog : public QWidget
{
    Q_OBJECT
public:
    using OnClose = std::function<void(std::optional<ClusterSummary>)>;
    using IndustryPicker = std::function<QCoro::Task<std::optional<QString>>(QWidget *, std::optional<QString>)>;
    static constexpr int dialogWidth = 560;

    ArchiveConfirmDialog(std::optional<Client> client, ClusterSummary summary,
                         std::shared_ptr<ProjectRepository> projects, OnClose onClose, const AppPalette &palette,
                         QWidget *parent = nullptr);

    // Modal over `context`; the repository of the data mode unless given.
    static QCoro::Task<std::optional<ClusterSummary>> show(QWidget *context, std::optional<Client> client,
                                                           ClusterSummary summary,
                                                           std::shared_ptr<ProjectRepository> projects = {});

    [[nodiscard]] ClusterSummary buildResult() const;
    [[nodiscard]] std::vector<ArchiveDiffRow> diffRows() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QList<QWidget *> actions() const;
    // The header's mode button ("编辑" / "查看变化").
    [[nodiscard]] TextButton *modeButton() const { return m_modeButton; }

    [[nodiscard]] bool isEditing() const { return m_editing; }
    void setEditing(bool editing);
    [[nodiscard]] bool isCreatingProject() const { return m_creatingProject; }
    void setCreatingProject(bool creating);
    [[nodiscard]] bool isLoadingProjects() const { return m_loadingProjects; }
    [[nodiscard]] const std::vector<Project> &projects() const { return m_projects; }
    [[nodiscard]] const std::optional<Project> &selectedProject() const { return m_selectedProject; }
    void selectProject(const QString &id);
    [[nodiscard]] const std::optional<QString> &salesStage() const { return m_salesStage; }
    void setSalesStage(const std::optional<QString> &stage);
    void setSize(const std::optional<QString> &size);
    void setCustomerLevel(const std::optional<QString> &level);
    void setNewProjectStage(const QString &stage);
    [[nodiscard]] const std::optional<QString> &industry() const { return m_industry; }
    // What the industry field shows: formatIndustry, or the hint.
    [[nodiscard]] QString industryText() const;

    // "company", "city", …, "summaryText"; "newProjectName" for the deal's name.
    [[nodiscard]] FormTextField *field(const QString &key) const { return m_fields.value(key); }
    [[nodiscard]] CorvanaButton *createButton() const { return m_createButton; }
    [[nodiscard]] CorvanaButton *confirmButton() const { return m_confirm; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] QWidget *changeList() const { return m_changeList; }
    [[nodiscard]] QWidget *form() const { return m_form; }
    [[nodiscard]] QWidget *dealSection() const { return m_dealSection; }
    [[nodiscard]] QWidget *linkedCard() const { return m_linkedCard; }
    // The labels shown in the change list's rows and the deal list, for tests.
    [[nodiscard]] QStringList shownTexts() const;

    QCoro::Task<> loadProjects();
    QCoro::Task<> createProject();
    QCoro::Task<> pickArchiveIndustry();
    void setIndustryPicker(IndustryPicker picker) { m_picker = std::move(picker); }
    void confirm();
    void cancel();

Q_SIGNALS:
    void titleChanged(const QString &title);

private:
    void buildForm();
    void buildChangeList();
    void buildDealSection();
    void rebuildRows();
    void rebuildDeals();
    void placeDealSection();
    void refreshCreateButton();
    void close(std::optional<ClusterSummary> result);
    [[nodiscard]] std::optional<QString> textOf(const QString &key) const;

    std::optional<Client> m_client;
    ClusterSummary m_summary;
    std::shared_ptr<ProjectRepository> m_repository;
    OnClose m_onClose;
    const AppPalette &m_palette;
    IndustryPicker m_picker;

    bool m_editing = false;
    std::vector<Project> m_projects;
    std::optional<Project> m_selectedProject;
    bool m_loadingProjects = false;
    bool m_creatingProject = false;
    bool m_createRunning = false;
    QString m_newProjectStage = QStringLiteral("initial");
    std::optional<QString> m_industry;
    std::optional<QString> m_size;
    std::optional<QString> m_salesStage;
    std::optional<QString> m_customerLevel;

    QMap<QString, FormTextField *> m_fields;
    QWidget *m_changeList = nullptr;
    QWidget *m_rows = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_linkedCard = nullptr;
    QVBoxLayout *m_dealSlotList = nullptr;
    QVBoxLayout *m_dealSlotForm = nullptr;
    QWidget *m_dealSection = nullptr;
    QWidget *m_dealList = nullptr;
    QWidget *m_createBox = nullptr;
    TextButton *m_dealToggle = nullptr;
    CorvanaButton *m_createButton = nullptr;
    FormDropdown *m_newStageDropdown = nullptr;
    FormDropdown *m_sizeDropdown = nullptr;
    FormDropdown *m_stageDropdown = nullptr;
    FormDropdown *m_levelDropdown = nullptr;
    StyledLabel *m_industryLabel = nullptr;
    TextButton *m_modeButton = nullptr;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_confirm = nullptr;
};

} // namespace corvana
