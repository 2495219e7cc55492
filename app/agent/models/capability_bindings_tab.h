#pragma once

#include "app/agent/models/model_api.h"
#include "app/agent/models/model_catalog.h"
#include "app/agent/models/model_settings_page.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace corvana {

class Clickable;
class FormDropdown;

// The options of one group's dropdown: Auto, then every switched-on model.
[[nodiscard]] std::vector<BindingOption> bindingOptionsFor(const AbilityGroup &group,
                                                           const std::vector<UserModel> &models);
[[nodiscard]] bool modelMeetsRequirement(const UserModel &model, const std::optional<QString> &requirement);

// Per-ability bindings at the foot of the bindings tab: collapsed and unloaded
// until its first expansion.
class AdvancedBindingsSection : public QWidget
{
    Q_OBJECT
public:
    explicit AdvancedBindingsSection(std::vector<UserModel> models, QWidget *parent = nullptr);

    // The tab's models after each of its loads.
    void setModels(std::vector<UserModel> models);
    void toggle();
    QCoro::Task<> load();
    // A dropdown choice: empty follows the group.
    QCoro::Task<> choose(QString abilityId, QString value);
    QCoro::Task<> setFallback(QString abilityId, bool fallback);

    [[nodiscard]] bool isExpanded() const { return m_expanded; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<AdvancedModelBindingList> &rows() const { return m_rows; }
    [[nodiscard]] const std::optional<QString> &savingId() const { return m_saving; }
    // "已配置 N 项", empty when no row names a model.
    [[nodiscard]] QString badgeText() const;
    // The dropdown values of one row and their labels.
    [[nodiscard]] QVariantList optionValues(const AdvancedModelBinding &row) const;
    [[nodiscard]] QString optionLabel(const AdvancedModelBinding &row, const QString &value) const;
    [[nodiscard]] std::optional<QString> staleLabel(const AdvancedModelBinding &row) const;

private:
    QCoro::Task<> saveRow(AdvancedModelBinding row, std::optional<QString> userModelId, bool fallback);
    [[nodiscard]] const AdvancedModelBinding *row(const QString &abilityId) const;
    void rebuild();
    [[nodiscard]] QWidget *buildRow(const AdvancedModelBinding &row);

    std::vector<UserModel> m_models;
    bool m_expanded = false;
    bool m_loading = false;
    std::optional<AdvancedModelBindingList> m_rows;
    std::optional<QString> m_saving;
    int m_generation = 0;
    QWidget *m_header = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
};

// The "能力绑定" tab: one card per ability group, the offline "agent_chat"
// switch and the per-ability section.
class CapabilityBindingsTab : public QWidget
{
    Q_OBJECT
public:
    explicit CapabilityBindingsTab(QWidget *parent = nullptr);

    QCoro::Task<> load();
    // Online: "" is Auto.
    QCoro::Task<> chooseModel(QString group, QString optionId);
    QCoro::Task<> setFallback(QString group, bool fallback);
    // Offline "agent_chat": "" is Auto.
    QCoro::Task<> chooseOffline(QString optionId);
    QCoro::Task<> addCustomModel();

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isOffline() const { return m_offline; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_error; }
    [[nodiscard]] const std::vector<AbilityGroup> &groups() const { return m_groups; }
    [[nodiscard]] const std::vector<UserModel> &models() const { return m_models; }
    [[nodiscard]] const std::map<QString, ModelBinding> &bindings() const { return m_bindings; }
    [[nodiscard]] const std::optional<QString> &localSelectedId() const { return m_localSelected; }
    [[nodiscard]] const std::vector<LocalModelEntry> &localEntries() const { return m_local; }
    // The option a group's dropdown shows; none for the "未配置" hint.
    [[nodiscard]] std::optional<QString> shownValue(const AbilityGroup &group) const;
    // "当前跟随 Agent 对话：…" or empty.
    [[nodiscard]] QString followNote(const AbilityGroup &group) const;
    [[nodiscard]] AdvancedBindingsSection *advanced() const { return m_advanced; }

private:
    QCoro::Task<> saveGroup(QString group, std::optional<QString> userModelId, bool fallback);
    QCoro::Task<> offlineRead();
    void rebuild();
    [[nodiscard]] QWidget *buildGroupCard(const AbilityGroup &group);
    [[nodiscard]] QWidget *buildOffline();

    bool m_loading = true;
    bool m_offline = false;
    std::optional<QString> m_error;
    std::vector<AbilityGroup> m_groups;
    std::vector<UserModel> m_models;
    std::map<QString, ModelBinding> m_bindings;
    std::optional<QString> m_saving;
    std::vector<LocalModelEntry> m_local;
    std::optional<QString> m_localSelected;
    int m_generation = 0;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<AdvancedBindingsSection> m_advanced;
};

// Starts the device mirror of the "agent_chat" binding; a failure is a warning line.
void mirrorAgentChatBinding(std::optional<QString> userModelId);

} // namespace corvana
