#pragma once

#include "app/core/json.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QStackedLayout;

namespace corvana {

class CorvanaButton;
class DialogRoute;
class FormTextField;

// The eight weights in the dialog's order: key (the four levels inside
// "customer_level"), label, hint and upper bound.
struct ScoreWeightSpec
{
    const char *key;
    bool isLevel;
    QString label;
    QString hint;
    int bound;
};
[[nodiscard]] const std::vector<ScoreWeightSpec> &scoreWeightSpecs();

struct ScoreWeightsCheck
{
    QMap<QString, QString> errors{}; // label → error text
    std::optional<Json> body{};      // the weights object when there is no error
};

// Trimmed texts that parse as integers within 0..bound.
[[nodiscard]] ScoreWeightsCheck validateScoreWeights(const QStringList &texts);
// The eight field texts of a weights object; an absent value reads "null".
[[nodiscard]] QStringList applyScoreWeights(const Json &weights);
// One labelled one-line field with its hint, and its error when given.
[[nodiscard]] FormTextField *scoreWeightField(const QString &label, const QString &hint, const QString &error,
                                              std::function<void(const QString &)> onChanged,
                                              QWidget *parent = nullptr);

// "行动评分权重": reads, edits, saves or restores the backend's ranking
// weights. Closes with true after a save or a restore that went through.
class ScoreWeightsDialog : public QWidget
{
    Q_OBJECT
public:
    static QCoro::Task<bool> show(QWidget *context);

    QCoro::Task<> load();
    QCoro::Task<> save();
    QCoro::Task<> restoreDefaults();

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool loadFailed() const { return m_loadFailed; }
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] const QMap<QString, QString> &errors() const { return m_errors; }
    [[nodiscard]] const QList<FormTextField *> &fields() const { return m_fields; }
    [[nodiscard]] CorvanaButton *saveButton() const { return m_save; }
    [[nodiscard]] CorvanaButton *restoreButton() const { return m_restore; }
    [[nodiscard]] QWidget *currentView() const;
    // The dialog on screen now, if any (tests).
    [[nodiscard]] static ScoreWeightsDialog *current();

private:
    explicit ScoreWeightsDialog(QWidget *parent = nullptr);
    void render();
    void closeWith(bool saved);
    QCoro::Task<> sendWeights(Json body, QString failureText, QString failureLog);
    [[nodiscard]] QStringList texts() const;

    QPointer<DialogRoute> m_route;
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_saving = false;
    bool m_saved = false;
    QMap<QString, QString> m_errors;
    QList<FormTextField *> m_fields;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_failedView = nullptr;
    QWidget *m_formView = nullptr;
    CorvanaButton *m_restore = nullptr;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_save = nullptr;
};

} // namespace corvana
