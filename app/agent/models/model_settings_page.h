#pragma once

#include "app/agent/models/model_api.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace corvana {

class CorvanaButton;
class SegmentedTabs;
class CapabilityBindingsTab;

// A device entry shown while the backend cannot be reached.
struct LocalModelEntry
{
    QString id;
    QString model;
    QString protocol;
    QString baseUrl;
    bool supportsVision = false;
    QString maskedKey;
};
QCoro::Task<std::vector<LocalModelEntry>> readLocalModelEntries();

// The user models of one vendor (or all custom ones) in the order of the list.
struct ModelGroup
{
    QString key;
    QString name;
    bool builtin = false;
    std::vector<UserModel> models;
};
[[nodiscard]] std::vector<ModelGroup> groupUserModels(const std::vector<UserModel> &models,
                                                      const QHash<QString, QString> &providerNames);

// Opens the model editor over `context` (add without a model, edit with one);
// returns when it has closed, however it closed.
QCoro::Task<> showModelEditor(QWidget *context, std::optional<UserModel> model, std::function<void()> onSaved = {});

// The "/model-settings" page body: "我的模型" (the user's models by vendor,
// or the device's entries while offline) and "能力绑定" (built afresh on each show).
class ModelSettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit ModelSettingsPage(QWidget *parent = nullptr);
    ~ModelSettingsPage() override;

    QCoro::Task<> load();
    QCoro::Task<> testModel(QString id);
    QCoro::Task<> setModelEnabled(QString id, bool enabled);
    QCoro::Task<> deleteModel(UserModel model);
    QCoro::Task<> openEditor(std::optional<UserModel> model);
    void selectTab(int index);

    [[nodiscard]] int selectedTab() const { return m_tab; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isOffline() const { return m_offline; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_error; }
    [[nodiscard]] const std::vector<UserModel> &models() const { return m_models; }
    [[nodiscard]] const QHash<QString, QString> &providerNames() const { return m_providerNames; }
    [[nodiscard]] const std::vector<LocalModelEntry> &localEntries() const { return m_local; }
    [[nodiscard]] const std::optional<QString> &testingId() const { return m_testingId; }
    [[nodiscard]] CorvanaButton *addButton() const { return m_add; }
    [[nodiscard]] SegmentedTabs *tabs() const { return m_tabs; }
    [[nodiscard]] CapabilityBindingsTab *bindingsTab() const;

private:
    void rebuild();
    [[nodiscard]] QWidget *buildModelCard(const UserModel &model);
    [[nodiscard]] QWidget *buildGroupedList();
    [[nodiscard]] QWidget *buildOffline();

    int m_tab = 0;
    bool m_loading = true;
    bool m_offline = false;
    std::optional<QString> m_error;
    std::vector<UserModel> m_models;
    QHash<QString, QString> m_providerNames;
    std::vector<LocalModelEntry> m_local;
    std::optional<QString> m_testingId;
    int m_generation = 0;
    bool m_shownOnce = false;

    SegmentedTabs *m_tabs = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_myModels = nullptr;
    QVBoxLayout *m_myModelsBody = nullptr;
    QWidget *m_content = nullptr;
    CorvanaButton *m_add = nullptr;
    QPointer<CapabilityBindingsTab> m_bindings;
    QWidget *m_bindingsHolder = nullptr;
};

} // namespace corvana
