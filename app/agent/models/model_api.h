#pragma once

#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace corvana {

class JsonReader;

// A model the user brought with their own key; only the masked key is kept.
struct UserModel
{
    QString id;
    QString display_name;
    QString provider_source = QStringLiteral("custom");
    QString provider_code;
    QString protocol = QStringLiteral("openai_chat");
    QString model_id;
    std::optional<QString> base_url;
    QString api_key_masked = QStringLiteral("****");
    bool supports_tools = true;
    bool supports_vision = false;
    bool enabled = true;
    std::optional<QString> last_test_status;
    std::optional<QString> last_test_error;

    [[nodiscard]] static UserModel fromReader(const JsonReader &r);
    [[nodiscard]] static UserModel fromJson(const Json &value);
};

// One ability group's model; no user model means Auto.
struct ModelBinding
{
    QString ability_group;
    std::optional<QString> user_model_id;
    std::optional<QString> user_model_name;
    bool fallback_to_platform = true;

    [[nodiscard]] static ModelBinding fromReader(const JsonReader &r);
};

struct AdvancedModelBinding
{
    QString ability_id;
    QString ability_name;
    QString group;
    QString group_name = QStringLiteral("其他能力");
    std::optional<QString> user_model_id;
    bool fallback_to_platform = true;

    [[nodiscard]] static AdvancedModelBinding fromReader(const JsonReader &r);
};

struct AdvancedModelBindingList
{
    std::vector<AdvancedModelBinding> items;

    [[nodiscard]] static AdvancedModelBindingList fromJson(const Json &value);
};

// The server-side test of one user model.
struct ModelTestResult
{
    bool ok = false;
    qint64 latency_ms = 0;
    std::optional<QString> error;

    [[nodiscard]] static ModelTestResult fromJson(const Json &value);
};

// A failure of a raising call; the message is shown to the user unchanged.
class ModelApiError : public std::runtime_error
{
public:
    explicit ModelApiError(QString message);
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_message;
};

struct UserModelCreate
{
    QString apiKey;
    std::optional<QString> baseUrl;
    QString displayName;
    QString modelId;
    QString protocol;
    QString providerCode;
    bool supportsTools = true;
    bool supportsVision = false;
};

struct UserModelUpdate
{
    QString id;
    std::optional<bool> enabled;
    std::optional<QString> baseUrl;
    std::optional<QString> modelId;
    std::optional<QString> displayName;
    std::optional<bool> supportsTools;
    std::optional<bool> supportsVision;
    std::optional<QString> apiKey;
    std::optional<bool> isDefault;
};

[[nodiscard]] Json userModelCreateBody(const UserModelCreate &create);
[[nodiscard]] Json userModelUpdateBody(const UserModelUpdate &update);

// Guarded calls answer none (false) after a logged failure; raising calls
// throw ModelApiError only. A list skips an element that fails to read, with
// one warning line.
QCoro::Task<std::optional<std::vector<UserModel>>> fetchUserModels();
QCoro::Task<UserModel> createUserModel(UserModelCreate create);
QCoro::Task<UserModel> updateUserModel(UserModelUpdate update);
QCoro::Task<bool> deleteUserModel(QString id);
QCoro::Task<std::optional<ModelTestResult>> testUserModel(QString id);
QCoro::Task<std::optional<std::vector<ModelBinding>>> fetchModelBindings();
QCoro::Task<bool> saveModelBinding(QString abilityGroup, bool fallbackToPlatform, std::optional<QString> userModelId);
QCoro::Task<std::optional<AdvancedModelBindingList>> fetchAdvancedModelBindings();
QCoro::Task<std::optional<AdvancedModelBindingList>>
saveAdvancedModelBinding(QString abilityId, std::optional<QString> userModelId, bool fallbackToPlatform);

namespace ModelBindingService {
inline constexpr auto agentChatGroup = "agent_chat";
QCoro::Task<bool> saveAgentChatBinding(std::optional<QString> userModelId, bool fallbackToPlatform);
} // namespace ModelBindingService

} // namespace corvana
