#pragma once

#include "app/crm/clients/import/import_records.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace corvana {

class ApiClient;
class HorizontalStepper;
struct ImportRequest;
class ImportStepView;

// Everything one import holds; the step views only draw it.
struct ImportWizardState
{
    int currentStep = 0;
    std::optional<QString> selectedFile; // the local path
    std::optional<QString> selectedFileName;
    bool aiAnalysisEnabled = false;
    bool isAnalyzing = false;
    std::optional<QString> analysisError;
    QStringList headers;
    OrderedTextMap fieldMapping;
    OrderedTextMap mappingSources;
    std::vector<ColumnMapping> columnMappings;
    std::optional<MappingSummary> mappingSummary;
    std::optional<QString> sheetSummary;
    std::optional<DetectedPreset> detectedPreset;
    std::optional<NormalizeReport> normalizeReport;
    QSet<QString> confirmedHeaders;
    std::optional<QString> chosenPresetId;
    std::vector<ImportPreset> presets;
    std::vector<ImportCustomField> customFieldDefs;
    bool customFieldsLoadFailed = false;
    std::vector<Json> previewRows;
    QStringList previewColumns;
    qint64 totalCount = 0;
    qint64 validCount = 0;
    qint64 duplicateCount = 0;
    qint64 errorCount = 0;
    QStringList previewErrors;
    bool isRefreshingPreview = false;
    QString matchKey = QStringLiteral("name_norm");
    std::vector<SuspectedDuplicate> suspectedDuplicates;
    QList<RowRuling> suspectedRulings; // in the order rows first got one
    QHash<qint64, QString> mergeTargets;
    QString importMode = QStringLiteral("create_only");
    QString duplicateHandling = QStringLiteral("skip");
    bool isImporting = false;
    double importProgress = 0;
    std::optional<Json> importResult;
    std::optional<QString> lastImportError;
    // The last import may have gone through (ImportOutcomeUnknown): no retry
    // before the import history was opened again.
    bool lastImportUnknown = false;
    bool historySeenSinceUnknown = false;

    // "create" when the row has none.
    [[nodiscard]] QString rulingFor(qint64 row) const;
    void setRulingFor(qint64 row, const QString &ruling);
    // The final step's row count: the total, or the valid count below 1.
    [[nodiscard]] qint64 finalRowCount() const { return totalCount < 1 ? validCount : totalCount; }
};

inline const QString kImportWizardRoute = QStringLiteral("/import-wizard");
inline const QString kImportHistoryRoute = QStringLiteral("/import-history");

// The page "导入客户数据": the controller of one import over its state, and
// the page that shows the step of the moment. Every state update is one
// `changed`. Each awaited request checks afterwards that the page still
// exists; an answer of an older file or reset is dropped without a word.
class ImportWizard : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString deviceId{};
        ApiClient *api = nullptr; // the shared client when null
        // Closes the page with its result (true only from "返回列表"); the
        // router's pop when unset.
        std::function<void(const QVariant &result)> close{};
        // The post-import sync of the local data mode; syncNowGuarded when unset.
        std::function<QCoro::Task<>()> sync{};
        // Opens "/import-history"; the router's push when unset.
        std::function<QCoro::Task<>(const QString &route, const QVariantMap &arguments)> push{};
    };

    explicit ImportWizard(Options options, QWidget *parent = nullptr);
    ~ImportWizard() override;

    [[nodiscard]] const ImportWizardState &state() const { return m_state; }
    [[nodiscard]] const QString &deviceId() const { return m_options.deviceId; }

    // Opening: the custom field definitions load once (not awaited).
    void start();

    QCoro::Task<> loadCustomFieldDefs();
    void next();
    void back();
    [[nodiscard]] bool canLeaveMappingStep() const;
    QCoro::Task<> runAnalysis();
    QCoro::Task<> refreshPreview();
    QCoro::Task<> changeMatchKey(QString key);
    void setRuling(qint64 row, const QString &ruling, const std::optional<QString> &existingId);
    void setAiAnalysisEnabled(bool on);
    void setImportMode(const QString &mode);
    void setDuplicateHandling(const QString &handling);
    void onFileSelected(const QString &file, const std::optional<QString> &name);
    void onMappingChanged(const QString &header, const std::optional<QString> &key);
    QCoro::Task<> choosePreset();
    void skipPreset();
    void applyDetectedPreset();
    QCoro::Task<> downloadTemplate();
    QCoro::Task<> startImport();
    void reset();
    QCoro::Task<> requestLeave();
    QCoro::Task<> openHistory();
    // The result screen's "返回列表".
    void returnToList();
    // Esc: closes while nothing imports, else asks as the close button does.
    void backGesture();

    // Pieces of the wizard the views and the tests reach.
    [[nodiscard]] HorizontalStepper *stepper() const { return m_stepper; }
    [[nodiscard]] QWidget *stepContent() const;
    [[nodiscard]] QWidget *nextButton() const { return m_next; }
    [[nodiscard]] QWidget *backButton() const { return m_back; }

    // The dialogs of a refused analysis or import (shown, not awaited).
    void showImportBlocked(const QString &text);
    void showCreditsShort(std::exception_ptr error);
    void showQuotaExceeded(const QString &text);

Q_SIGNALS:
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    template<typename F>
    void update(F &&apply)
    {
        apply(m_state);
        Q_EMIT changed();
    }
    void applyPreview(const ImportPreview &response, bool partial);
    void onAnalysisFailed(std::exception_ptr error);
    void onImportFailed(std::exception_ptr error);
    [[nodiscard]] ImportRequest previewRequest(bool enableAi, bool withMapping) const;
    struct PreviewAnswer
    {
        ImportPreview preview;
        std::exception_ptr failure;
    };
    QCoro::Task<PreviewAnswer> sendPreview(bool enableAi, bool withMapping);
    [[nodiscard]] ApiClient &api() const;
    void close(const QVariant &result);
    void render();
    QCoro::Task<> syncAfterImport();

    Options m_options;
    ImportWizardState m_state;
    // Raised by a new file and by reset: answers of an older one are dropped.
    quint64 m_generation = 0;
    bool m_closed = false;
    HorizontalStepper *m_stepper = nullptr;
    QWidget *m_warningRow = nullptr;
    QVBoxLayout *m_contentBox = nullptr;
    ImportStepView *m_view = nullptr;
    QString m_viewKind;
    QWidget *m_controls = nullptr;
    QWidget *m_next = nullptr;
    QWidget *m_back = nullptr;
};

// The preset list as a dialog: the chosen id, or none when dismissed.
QCoro::Task<std::optional<QString>> presetPickerDialog(QWidget *context, std::optional<QString> currentId,
                                                       std::vector<ImportPreset> presets);

} // namespace corvana
