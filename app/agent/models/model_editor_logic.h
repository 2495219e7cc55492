#pragma once

#include "app/agent/models/model_api.h"
#include "app/agent/models/model_catalog.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace corvana {

// What the model editor's fields hold, as the checks, the test and the save read them.
struct ModelForm
{
    std::optional<ModelProvider> vendor;
    QString customProtocol = QStringLiteral("openai_chat");
    std::optional<UserModel> editing;
    QString baseUrl;
    QString apiKey;
    QString modelName;
    QString modelType = QStringLiteral("text");
    bool supportsTools = true;
    // Ticked ids of the vendor model list, in the order they were ticked.
    QStringList selectedIds;

    [[nodiscard]] bool isEdit() const { return editing.has_value(); }
    [[nodiscard]] bool isCustomVendor() const { return vendor && vendor->isCustom(); }
    [[nodiscard]] bool supportsVision() const { return modelType != QLatin1String("text"); }
};

[[nodiscard]] QString providerCodeToStore(const ModelForm &form);
[[nodiscard]] QString effectiveBaseUrl(const ModelForm &form);
[[nodiscard]] QString effectiveProtocol(const ModelForm &form);
// The first rule that fails; the key rule only for the connection test.
[[nodiscard]] std::optional<QString> validateModelForm(const ModelForm &form, bool forTest);
// The key field, else (editing) the key stored on this device, else empty.
QCoro::Task<QString> resolveModelApiKey(ModelForm form);
// The fields the unsaved-changes check compares, joined with "|".
[[nodiscard]] QString modelFormSnapshot(const ModelForm &form);

// "[HTTP n] message" or the error's text, trimmed, cut to 500 characters; every
// occurrence of the key shown as "***".
[[nodiscard]] QString describeModelTestFailure(std::exception_ptr failure, const QString &apiKey);

struct ModelTestOutcome
{
    bool passed = false;
    QString text;
    QString toast; // the success toast, empty otherwise
};

// One short chat request straight to the vendor, bounded by `limit`.
QCoro::Task<ModelTestOutcome> runModelConnectionTest(QString baseUrl, QString apiKey, QString model, QString protocol,
                                                     std::chrono::milliseconds limit);

// The editor's test and save, apart from its widgets. `alive` answers false
// once the dialog has closed; results after that change nothing.
class ModelEditorRun
{
public:
    struct Hooks
    {
        std::function<bool()> alive;
        std::function<void()> changed;                // busy flags or texts moved
        std::function<void(const QString &)> success; // success toast
        std::function<void()> saved;                  // on-saved callback and close
    };

    explicit ModelEditorRun(Hooks hooks);

    ModelForm form;
    std::chrono::milliseconds testLimit = std::chrono::seconds(15);

    [[nodiscard]] bool testing() const { return m_testing; }
    [[nodiscard]] bool saving() const { return m_saving; }
    // A test or a save is under way, the tests and key reads of a save included.
    [[nodiscard]] bool busy() const { return m_testing || m_saving || m_inSave; }
    [[nodiscard]] bool testPassed() const { return m_testPassed; }
    [[nodiscard]] const QString &errorText() const { return m_error; }
    [[nodiscard]] const QString &testText() const { return m_testText; }
    void clearErrorText() { m_error.clear(); }

    // Tests every id of `models` (each text names its id); true when all passed.
    QCoro::Task<bool> test();
    QCoro::Task<> save();

private:
    QCoro::Task<> saveAll();
    QCoro::Task<bool> testOne(QString model, bool nameInText);
    QCoro::Task<bool> saveOne(QString model, bool last);
    [[nodiscard]] bool isAlive() const { return !m_hooks.alive || m_hooks.alive(); }
    void notify() const;

    Hooks m_hooks;
    bool m_testing = false;
    bool m_saving = false;
    bool m_inSave = false;
    bool m_testPassed = false;
    QString m_error;
    QString m_testText;
    // Ids this dialog already created, so a retry of a broken batch skips them.
    std::map<QString, QString> m_created;
};

} // namespace corvana
