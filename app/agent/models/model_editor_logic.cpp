/*
 * Turns the editor's form into checked, tested and saved models, without touching a widget. Free
 * functions work out what the form stands for (provider code, base URL, protocol, key), and test
 * and save share them so that both talk about the same endpoint. ModelEditorRun sets the order:
 * save() wraps saveAll(), which takes one id after another through testOne() and saveOne() and
 * stops at the first failure. The form can change during a wait, so these steps work on a copy and
 * ask isAlive() before they go on. Results reach the owner through the hooks.
 */
#include "app/agent/models/model_editor_logic.h"

#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/clients/llm_diag.h"
#include "app/agent/llm/clients/llm_route.h"
#include "app/agent/models/local_model_store.h"
#include "app/core/api_errors.h"
#include "app/core/http/http_types.h"
#include "app/core/logger.h"

#include <QElapsedTimer>
#include <QTimer>

namespace corvana {

namespace {

const QString editorTag = QStringLiteral("ModelEditor");
constexpr qsizetype replyCap = 50;
constexpr qsizetype failureCap = 500;

} // namespace

// A custom vendor has no code of its own to store, so the chosen protocol picks one. With
// customProtocol empty this gives "openai_compat", while effectiveProtocol() gives "openai_chat":
// the two names belong to different fields and must not be swapped.
QString providerCodeToStore(const ModelForm &form)
{
    if (!form.vendor)
        return {};
    if (form.vendor->isCustom()) {
        if (form.customProtocol == QLatin1String("anthropic") || form.customProtocol == QLatin1String("openai_responses"))
            return form.customProtocol;
        return QStringLiteral("openai_compat");
    }
    return form.vendor->provider_code;
}

// Text in the field wins over the vendor's default. A custom vendor has no default, so the result
// is empty there, which validateModelForm() rules out before a test or a save.
QString effectiveBaseUrl(const ModelForm &form)
{
    const QString field = form.baseUrl.trimmed();
    if (!field.isEmpty())
        return field;
    if (!form.vendor || form.vendor->isCustom())
        return {};
    return form.vendor->default_base_url;
}

QString effectiveProtocol(const ModelForm &form)
{
    QString protocol;
    if (form.isCustomVendor())
        protocol = form.customProtocol;
    else if (form.editing)
        protocol = form.editing->protocol;
    else if (form.vendor)
        protocol = form.vendor->protocol;
    return protocol.isEmpty() ? QStringLiteral("openai_chat") : protocol;
}

// Returns the first problem found, or nullopt when the form may go on. The vendor check has to
// come first, because the later checks read through form.vendor.
std::optional<QString> validateModelForm(const ModelForm &form, bool forTest)
{
    if (!form.vendor)
        return QStringLiteral("请先从左侧选择厂商");
    if (form.modelName.trimmed().isEmpty())
        return QStringLiteral("请选择或填写模型");
    const QString base = form.baseUrl.trimmed();
    if (form.vendor->isCustom() && base.isEmpty())
        return QStringLiteral("自定义模型必须填写 Base URL");
    if (!base.isEmpty() && !base.startsWith(QLatin1String("http")))
        return QStringLiteral("Base URL 必须以 http(s):// 开头");
    // Only a new model must have its key typed in. An edit may leave the field blank, since the
    // key stored on the device can stand in for it; testOne() checks that later.
    if (forTest && !form.isEdit() && form.apiKey.trimmed().isEmpty())
        return QStringLiteral("请填写 API Key");
    return std::nullopt;
}

// Takes the form by value, so the coroutine keeps its own copy across the wait. A typed key wins;
// a blank field falls back to the stored key only for an edit. An empty result means there is no
// key at all, and the caller decides what that means.
QCoro::Task<QString> resolveModelApiKey(ModelForm form)
{
    const QString field = form.apiKey.trimmed();
    if (!field.isEmpty() || !form.editing)
        co_return field;
    const std::optional<LocalModelConfig> stored = co_await local_models::load(form.editing->id);
    if (stored && !stored->apiKey.isEmpty()) {
        QString key = stored->apiKey;
        co_return key;
    }
    co_return QString();
}

// Text fields are trimmed, so adding a space at the end of the model name leaves the snapshot
// unchanged.
QString modelFormSnapshot(const ModelForm &form)
{
    const QStringList parts{form.baseUrl.trimmed(),
                            form.modelName.trimmed(),
                            form.apiKey.trimmed(),
                            form.customProtocol,
                            form.modelType,
                            form.supportsTools ? QStringLiteral("true") : QStringLiteral("false"),
                            form.vendor ? form.vendor->provider_code : QString()};
    return parts.join(QLatin1Char('|'));
}

// Rethrows the stored exception to sort it by type. An LlmException with status 401 reads "[HTTP
// 401] " plus its message; anything else goes through describeException().
QString describeModelTestFailure(std::exception_ptr failure, const QString &apiKey)
{
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const LlmException &e) {
        text = QStringLiteral("[HTTP ") + QString::number(e.statusCode()) + QStringLiteral("] ") + e.message();
    } catch (...) {
        text = describeException(std::current_exception());
    }
    // The provider's answer may echo the key back.
    text = maskSecret(text, apiKey).trimmed();
    // The cut comes after the masking, since a key split at the limit might no longer be
    // recognised. A text of 620 characters keeps its first 500 and gets the marker on top.
    if (text.size() > failureCap)
        text = text.left(failureCap) + QStringLiteral("…（已截断）");
    return text;
}

// Failures of the chat call, the time limit included, come back as an outcome with passed left
// unset instead of an exception, so testOne() has one path for both results.
QCoro::Task<ModelTestOutcome> runModelConnectionTest(QString baseUrl, QString apiKey, QString model, QString protocol,
                                                     std::chrono::milliseconds limit)
{
    LlmEndpointConfig config;
    config.baseUrl = baseUrl;
    config.apiKey = apiKey;
    config.model = model;
    const std::shared_ptr<LlmClient> client = createLlmClient(config, protocol);
    Json messages = Json::array();
    Json message = Json::object();
    message["role"] = "user";
    message["content"] = "连接测试";
    messages.push_back(message);
    LlmChatRequest request(16, std::move(messages));
    const auto token = std::make_shared<CancelToken>();
    request.cancelToken = token;
    // Tells a cancel by the timer apart from other failures, as the chat call may end in the same
    // way for both.
    const auto timedOut = std::make_shared<bool>(false);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, token.get(), [token, timedOut] {
        *timedOut = true;
        token->cancel();
    });
    QElapsedTimer clock;
    clock.start();
    bound.start(limit);
    std::optional<LlmChatResult> result;
    std::exception_ptr failure;
    try {
        result = co_await client->chat(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    bound.stop();
    const qint64 elapsed = clock.elapsed();
    ModelTestOutcome outcome;
    // Asked before the failure, because the timer's cancel can itself surface as an exception and
    // would then be reported as a key or protocol problem.
    if (*timedOut) {
        outcome.text = QStringLiteral("连接失败：请求 15 秒内未收到响应（超时）。\n常见原因：网络不通或代理拦截、Base URL 错误、服务端无响应。");
        co_return outcome;
    }
    if (failure) {
        outcome.text = QStringLiteral("连接失败（") + QString::number(elapsed) + QStringLiteral("ms）：") +
                       describeModelTestFailure(failure, apiKey) +
                       QStringLiteral("\n常见原因：API Key 无效或额度不足、模型名不存在、Base URL 或协议不匹配、网络受限。");
        co_return outcome;
    }
    // With no failure caught, result is set. The content may still be missing or blank, which
    // counts as a pass: the model did answer.
    QString reply = result->content.value_or(QString()).trimmed();
    if (reply.size() > replyCap)
        reply = reply.left(replyCap);
    outcome.passed = true;
    const QString head = QStringLiteral("连接成功，模型已响应（") + QString::number(elapsed) + QStringLiteral("ms）");
    // After 320 ms with the reply "你好" the text is "连接成功，模型已响应（320ms）· 回复：你好". The toast leaves
    // out the time.
    outcome.text = reply.isEmpty() ? head : head + QStringLiteral("· 回复：") + reply;
    outcome.toast = reply.isEmpty() ? QStringLiteral("连接成功，模型已响应")
                                    : QStringLiteral("连接成功，模型已响应 · ") + reply;
    co_return outcome;
}

ModelEditorRun::ModelEditorRun(Hooks hooks)
    : m_hooks(std::move(hooks))
{
}

void ModelEditorRun::notify() const
{
    if (m_hooks.changed && isAlive())
        m_hooks.changed();
}

// Tests the id in the name field alone, even when several ids are selected.
QCoro::Task<bool> ModelEditorRun::test()
{
    const QString name = form.modelName.trimmed();
    co_return co_await testOne(name, false);
}

QCoro::Task<bool> ModelEditorRun::testOne(QString model, bool nameInText)
{
    if (const std::optional<QString> invalid = validateModelForm(form, true)) {
        m_error = *invalid;
        // The last test's result is cleared, so it does not stay beside an error about the changed
        // form.
        m_testText.clear();
        m_testPassed = false;
        notify();
        co_return false;
    }
    m_testing = true;
    m_error.clear();
    m_testText.clear();
    notify();
    // The waits below let the user's edits in. Key, URL and protocol all come from this copy, so
    // the test never mixes two states of the form.
    const ModelForm snapshot = form;
    const QString key = co_await resolveModelApiKey(snapshot);
    bool passed = false;
    if (isAlive()) {
        if (key.isEmpty()) {
            m_error = snapshot.isEdit() ? QStringLiteral("本机无已保存 Key，测试连接请先填写 API Key")
                                        : QStringLiteral("请填写 API Key");
        } else {
            const ModelTestOutcome outcome = co_await runModelConnectionTest(
                effectiveBaseUrl(snapshot), key, model, effectiveProtocol(snapshot), testLimit);
            if (isAlive()) {
                passed = outcome.passed;
                m_testPassed = passed;
                // In a batch the id is put in front, as the text alone would not say which model
                // it is about.
                m_testText = nameInText ? model + QStringLiteral("：") + outcome.text : outcome.text;
                if (passed && m_hooks.success)
                    m_hooks.success(outcome.toast);
            }
        }
    }
    if (isAlive()) {
        m_testing = false;
        notify();
    }
    co_return passed;
}

QCoro::Task<> ModelEditorRun::save()
{
    // Covers the whole save, while m_testing and m_saving go on and off for each id. Without it
    // the run would look idle between two steps of a batch.
    m_inSave = true;
    notify();
    std::exception_ptr failure;
    try {
        co_await saveAll();
    } catch (...) {
        failure = std::current_exception();
    }
    m_inSave = false;
    notify();
    // Rethrown only after the flag is cleared and the view told, so an unexpected error does not
    // leave the editor busy.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ModelEditorRun::saveAll()
{
    m_testPassed = false;
    const ModelForm snapshot = form;
    QStringList ids;
    const QString name = snapshot.modelName.trimmed();
    // A batch needs at least two selected ids with the name among them. With a and b selected, the
    // name "a" saves both, but a typed "c" saves only c.
    const bool batch = !snapshot.isEdit() && snapshot.selectedIds.size() >= 2 && snapshot.selectedIds.contains(name);
    if (batch)
        ids = snapshot.selectedIds;
    else
        ids << name;

    bool runTests = true;
    // An edit with no key typed and none on the device cannot be tested. It is saved untested, and
    // the toast in saveOne() says so.
    if (snapshot.isEdit() && snapshot.apiKey.trimmed().isEmpty()) {
        const QString stored = co_await resolveModelApiKey(snapshot);
        if (!isAlive())
            co_return;
        runTests = !stored.isEmpty();
    }
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString id = ids.at(i);
        // Lets a retry go on where the last one stopped. If a was created and b failed, the next
        // save skips a and starts at b, so a is not created twice.
        if (m_created.count(id) != 0)
            continue;
        if (runTests) {
            // Each id of a batch is its own model at the vendor: each is tested.
            const bool passed = co_await testOne(id, batch);
            if (!isAlive())
                co_return;
            if (!passed) {
                // testOne() sets m_error for a bad form or a missing key. When the connection
                // itself failed it only fills m_testText, so the reason for not saving is added
                // here.
                if (m_error.isEmpty())
                    m_error = QStringLiteral("连接测试未通过，已取消保存。请根据上方错误修正后重试。");
                notify();
                co_return;
            }
        }
        // Only the last id may fire the saved hook: it closes the dialog, which would end a batch
        // early.
        const bool done = co_await saveOne(id, i + 1 == ids.size());
        if (!done || !isAlive())
            co_return;
    }
}

QCoro::Task<bool> ModelEditorRun::saveOne(QString model, bool last)
{
    if (const std::optional<QString> invalid = validateModelForm(form, false)) {
        m_error = *invalid;
        m_testText.clear();
        notify();
        co_return false;
    }
    const ModelForm snapshot = form;
    const QString key = co_await resolveModelApiKey(snapshot);
    if (!isAlive())
        co_return false;
    // A new model needs a key. An edit may go on without one and then changes the cloud entry
    // only.
    if (!snapshot.isEdit() && key.isEmpty()) {
        m_error = QStringLiteral("请填写 API Key");
        m_testText.clear();
        notify();
        co_return false;
    }
    m_saving = true;
    m_error.clear();
    notify();
    const QString base = effectiveBaseUrl(snapshot);
    bool succeeded = false;
    std::exception_ptr other;
    try {
        LocalModelConfig local;
        local.baseUrl = base;
        local.apiKey = key;
        local.model = model;
        local.supportsVision = snapshot.supportsVision();
        QString toast;
        QString savedId;
        if (snapshot.isEdit()) {
            UserModelUpdate update;
            update.id = snapshot.editing->id;
            update.modelId = model;
            // Only a typed key is sent. A key that came from the device leaves update.apiKey
            // unset.
            const QString field = snapshot.apiKey.trimmed();
            if (!field.isEmpty())
                update.apiKey = field;
            update.baseUrl = base;
            update.supportsTools = snapshot.supportsTools;
            update.supportsVision = snapshot.supportsVision();
            const UserModel updated = co_await updateUserModel(update);
            (void)updated;
            savedId = snapshot.editing->id;
            local.protocol = snapshot.editing->protocol;
            toast = key.isEmpty() ? QStringLiteral("已更新（本机无 Key，仅云端转发生效；未做保存前连接测试）")
                                  : QStringLiteral("已更新（本机直连已同步）");
        } else {
            UserModelCreate create;
            create.displayName = model;
            create.modelId = model;
            create.providerCode = providerCodeToStore(snapshot);
            create.protocol = effectiveProtocol(snapshot);
            create.apiKey = key;
            if (!base.isEmpty())
                create.baseUrl = base;
            create.supportsTools = snapshot.supportsTools;
            create.supportsVision = snapshot.supportsVision();
            const UserModel created = co_await createUserModel(create);
            savedId = created.id;
            // Noted straight after the create, before the write to the device, so that nothing
            // failing later makes a retry create the model again.
            m_created[model] = created.id;
            local.protocol = create.protocol;
            toast = QStringLiteral("已添加（本机直连已配置，0 积分）");
        }
        if (isAlive()) {
            if (!key.isEmpty()) {
                try {
                    co_await local_models::save(savedId, local);
                } catch (...) {
                    // Only logged, and the save still counts as done, because the cloud entry
                    // already exists.
                    Logger::warning(QStringLiteral("本机直连配置写入失败（云端已保存）: ") +
                                        describeException(std::current_exception()),
                                    editorTag);
                }
            }
            succeeded = true;
            if (isAlive()) {
                m_saving = false;
                notify();
                if (m_hooks.success)
                    m_hooks.success(toast);
                // The callback closes the dialog and with it this run.
                if (last && m_hooks.saved) {
                    // Copied to a local first, so that the function being called does not sit in
                    // the run it closes. Nothing of the run is touched between the call and the
                    // return.
                    const auto saved = m_hooks.saved;
                    saved();
                    co_return true;
                }
            }
        }
    } catch (const ModelApiError &error) {
        if (isAlive()) {
            m_error = error.message();
            m_testText.clear();
        }
    } catch (...) {
        // Kept until m_saving is cleared below, then passed on to save(). A ModelApiError stops
        // here instead, as its message is shown in the editor.
        other = std::current_exception();
    }
    if (isAlive()) {
        m_saving = false;
        notify();
    }
    if (other)
        std::rethrow_exception(other);
    co_return succeeded;
}

} // namespace corvana
