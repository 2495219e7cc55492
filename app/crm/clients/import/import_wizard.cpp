/*
 * Drives a five-step import page: choose a file, map its columns, settle duplicates, preview,
 * import. The steps share one m_state; operations change it, and the changed signal leads to
 * render(), which swaps the step view when its kind changes. Operations that wait on the server
 * hold a QPointer to the page, because it can be destroyed meanwhile, and the preview ones also
 * compare m_generation to drop an answer for an earlier file. runAnalysis() stores a full preview,
 * refreshPreview() and changeMatchKey() store a partial one that leaves the mapping alone, and
 * startImport() sends the mapping and rulings gathered on the way.
 */
#include "app/crm/clients/import/import_wizard.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/clients/custom_fields/custom_field_service.h"
#include "app/crm/clients/import/import_api.h"
#include "app/crm/clients/import/import_steps.h"
#include "app/data/sync/sync_runner.h"
#include "app/shell_api/navigator.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/horizontal_stepper.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kWizardTag = QStringLiteral("ImportWizard");

QString exceptionText(std::exception_ptr error)
{
    return describeException(error);
}

} // namespace

// ---------------------------------------------------------------- state

QString ImportWizardState::rulingFor(qint64 row) const
{
    for (const RowRuling &r : suspectedRulings)
        if (r.row == row)
            return r.ruling;
    // A row nobody has ruled on counts as "create", the same value applyPreview() writes for each
    // suspected row, so a missing entry and a fresh one read alike.
    return QStringLiteral("create");
}

// Replaces the ruling in place when the row already has one, so repeated choices for a row leave a
// single entry. With row 7 at "create", setting "merge" rewrites that entry; row 9, not yet
// listed, is appended.
void ImportWizardState::setRulingFor(qint64 row, const QString &ruling)
{
    for (RowRuling &r : suspectedRulings) {
        if (r.row == row) {
            r.ruling = ruling;
            return;
        }
    }
    suspectedRulings.append(RowRuling{row, ruling});
}

// ---------------------------------------------------------------- page

ImportWizard::ImportWizard(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("importWizard"));
    // Without a focus policy of its own the page could not take the keyboard in the way
    // showEvent() and the Esc handling in keyPressEvent() need.
    setFocusPolicy(Qt::StrongFocus);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *bar = new QWidget(this);
    auto *barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(16, 10, 16, 10);
    barLine->setSpacing(8);
    auto *closeIcon = new IconButton(Glyph::close, 20, &AppPalette::textSecondary, bar);
    closeIcon->setObjectName(QStringLiteral("importWizardClose"));
    closeIcon->setAccessibleName(QStringLiteral("关闭"));
    // The callbacks below capture this guarded pointer rather than the raw page, and do nothing
    // once the page has been destroyed.
    QPointer<ImportWizard> self(this);
    closeIcon->setOnTap([self] {
        if (self) {
            // The task object is dropped at the end of the block, but a QCoro coroutine starts at
            // once and keeps running without it. The same pattern recurs wherever a plain callback
            // starts an operation.
            auto leaving = self->requestLeave();
            Q_UNUSED(leaving);
        }
    });
    barLine->addWidget(closeIcon);
    barLine->addWidget(new StyledLabel(QStringLiteral("导入客户数据"),
                                       [](const AppPalette &p) { return textStyle(17, 600, p.textPrimary); }, bar),
                       1);
    auto *history = new CorvanaButton(
        QStringLiteral("历史"),
        [self] {
            if (self) {
                auto opening = self->openHistory();
                Q_UNUSED(opening);
            }
        },
        CorvanaButtonVariant::ghost, CorvanaButtonSize::small, bar);
    history->setObjectName(QStringLiteral("importHistoryButton"));
    history->setIcon(glyphIcon(Glyph::history));
    barLine->addWidget(history);
    root->addWidget(bar);

    // The position of a title here is the value of currentStep: 0 is the upload, 1 the mapping, 2
    // the duplicate settings, 3 the preview and 4 the confirmation. Reordering the titles means
    // changing the step numbers in next(), render() and the operations as well.
    m_stepper = new HorizontalStepper({QStringLiteral("上传文件"), QStringLiteral("字段映射"), QStringLiteral("去重设置"),
                                       QStringLiteral("数据预览"), QStringLiteral("确认导入")},
                                      this);
    auto *stepperBox = new QWidget(this);
    auto *stepperLine = new QHBoxLayout(stepperBox);
    stepperLine->setContentsMargins(24, 4, 24, 8);
    stepperLine->addWidget(m_stepper);
    root->addWidget(stepperBox);

    auto *content = new QWidget(this);
    m_contentBox = new QVBoxLayout(content);
    m_contentBox->setContentsMargins(24, 0, 24, 0);
    m_contentBox->setSpacing(8);
    // Tapping the row runs the definitions request again; success clears customFieldsLoadFailed,
    // on which render() bases the row's visibility.
    m_warningRow = buildCustomFieldWarningRow(content, [self] {
        if (self) {
            auto loading = self->loadCustomFieldDefs();
            Q_UNUSED(loading);
        }
    });
    // Added first so that it stays above the step view, which render() appends to the same layout.
    m_contentBox->addWidget(m_warningRow);
    root->addWidget(content, 1);

    m_controls = new QWidget(this);
    auto *controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(24, 12, 24, 16);
    auto *backButton = new CorvanaButton(
        QStringLiteral("上一步"),
        [self] {
            if (self)
                self->back();
        },
        CorvanaButtonVariant::ghost, CorvanaButtonSize::medium, m_controls);
    backButton->setObjectName(QStringLiteral("importBack"));
    auto *nextButton = new CorvanaButton(
        QStringLiteral("下一步"),
        [self] {
            if (self)
                self->next();
        },
        CorvanaButtonVariant::primary, CorvanaButtonSize::medium, m_controls);
    nextButton->setObjectName(QStringLiteral("importNext"));
    controls->addWidget(backButton);
    controls->addStretch(1);
    controls->addWidget(nextButton);
    m_back = backButton;
    m_next = nextButton;
    root->addWidget(m_controls);

    // Connected after the widgets are built, because render() uses the stepper, the warning row,
    // the content layout and the buttons without null checks.
    connect(this, &ImportWizard::changed, this, &ImportWizard::render);
    // Nothing has changed yet, so no signal would bring up the first step; this call creates its
    // view.
    render();
}

ImportWizard::~ImportWizard()
{
    m_closed = true;
}

QWidget *ImportWizard::stepContent() const
{
    return m_view;
}

// A client given in the options takes precedence; otherwise the shared instance serves the
// requests.
ApiClient &ImportWizard::api() const
{
    return m_options.api ? *m_options.api : ApiClient::instance();
}

void ImportWizard::start()
{
    auto loading = loadCustomFieldDefs();
    Q_UNUSED(loading);
}

// Ends the page once and hands the result on, through the close callback if the options have one
// and through the navigator otherwise. An invalid QVariant means the user left; returnToList()
// passes true.
void ImportWizard::close(const QVariant &result)
{
    if (m_closed)
        return;
    // Set before the callback or pop runs, so that a second close() from inside them, or from a
    // leave dialog answered later, returns at the guard instead of popping another page.
    m_closed = true;
    if (m_options.close) {
        m_options.close(result);
        return;
    }
    if (Navigator *navigator = AppRouter::navigator())
        navigator->pop(result);
}

// Brings the widgets in line with m_state. It is connected to changed and may run many times per
// step, so it must give the same picture for the same state and must not change that state.
void ImportWizard::render()
{
    const ImportWizardState &s = m_state;
    m_stepper->setCurrent(s.currentStep);
    // The row belongs to the mapping step alone, and only once a mapping can be shown: while the
    // analysis runs or after it failed it stays hidden, even if the definitions could not be
    // loaded.
    m_warningRow->setVisible(s.currentStep == 1 && s.customFieldsLoadFailed && !s.isAnalyzing && !s.analysisError);
    const QString kind = importStepViewKind(s);
    // The view is rebuilt only when its kind changes; otherwise the existing widget is kept and
    // merely rendered again, so what it holds itself, such as keyboard focus in a child, is not
    // thrown away on each state change.
    if (kind != m_viewKind || !m_view) {
        if (m_view) {
            m_contentBox->removeWidget(m_view);
            // Deletion waits for the event loop because this render may have been triggered by a
            // handler of the old view, which is then still on the call stack.
            m_view->deleteLater();
        }
        m_view = createImportStepView(kind, this);
        m_contentBox->addWidget(m_view, 1);
        // Shown now, not on the layout's next pass: the step's first frame is this one.
        m_view->show();
        m_viewKind = kind;
    }
    m_view->render(s);
    // The last step has neither button, so leaving it is up to its own view, the close icon or
    // Esc.
    m_controls->setVisible(s.currentStep != 4);
    m_back->setVisible(s.currentStep > 0);
}

// Esc is accepted here so that it does not travel on to a parent widget, which could treat it as a
// second back action. Other keys keep the default handling.
void ImportWizard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        backGesture();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ImportWizard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Esc is the back gesture: the page takes the keyboard whenever it comes
    // to the top (also back from the history page), unless a child has it.
    QWidget *focused = QApplication::focusWidget();
    if (focused != this && !(focused && isAncestorOf(focused)))
        setFocus(Qt::OtherFocusReason);
}

// Leaves at once when no import is running. During an import it goes through requestLeave(), which
// asks first.
void ImportWizard::backGesture()
{
    if (!m_state.isImporting) {
        close(QVariant());
        return;
    }
    auto leaving = requestLeave();
    Q_UNUSED(leaving);
}

// ---------------------------------------------------------------- operations

QCoro::Task<> ImportWizard::loadCustomFieldDefs()
{
    // An empty optional and an empty list differ here: the first marks a failed load and raises
    // the warning flag, the second is a success without fields and clears it.
    QPointer<ImportWizard> self(this);
    auto loading = CustomFieldService::loadDefinitions(api());
    const std::optional<QList<CustomFieldDef>> defs = co_await loading;
    if (!self)
        co_return;
    update([&](ImportWizardState &s) {
        if (!defs) {
            s.customFieldsLoadFailed = true;
            return;
        }
        s.customFieldsLoadFailed = false;
        // An empty answer keeps the definitions already stored, for instance those a preview
        // brought along in applyPreview().
        if (defs->isEmpty())
            return;
        s.customFieldDefs.clear();
        for (const CustomFieldDef &d : *defs)
            s.customFieldDefs.push_back(ImportCustomField{d.id, d.fieldName});
    });
}

// Handles the forward button. Steps 0 and 1 need the server, so the operations they start move
// currentStep themselves; steps 2 and 3 just count up, and step 4 falls into the default and does
// nothing.
void ImportWizard::next()
{
    const ImportWizardState &s = m_state;
    // While a preview is awaited the button is inert; otherwise a second tap could start another
    // request or skip past a step whose data has not arrived.
    if (s.isAnalyzing || s.isRefreshingPreview)
        return;
    switch (s.currentStep) {
    case 0:
        if (!s.selectedFile) {
            showWarningToast(this, QStringLiteral("请选择要导入的Excel或CSV文件"),
                             TitleOption{QStringLiteral("请先上传文件")});
            return;
        }
        {
            auto analysing = runAnalysis();
            Q_UNUSED(analysing);
        }
        return;
    case 1: {
        if (canLeaveMappingStep()) {
            auto refreshing = refreshPreview();
            Q_UNUSED(refreshing);
            return;
        }
        // canLeaveMappingStep() only says no, so the reason is worked out again to choose the
        // message. A summary with unmet required fields, or a mapping in which no column points to
        // "name", gives the company name text; with both in order, only an unconfirmed column can
        // be left.
        bool nameFailed = s.mappingSummary && !s.mappingSummary->requiredFieldsSatisfied;
        if (!nameFailed) {
            nameFailed = true;
            for (const QString &key : s.fieldMapping.keys())
                if (s.fieldMapping.value(key) == QStringLiteral("name"))
                    nameFailed = false;
        }
        showWarningToast(this,
                         nameFailed ? QStringLiteral("必须映射「公司名称」字段")
                                    : QStringLiteral("存在置信度较低的 AI 映射列，请检查并选择澜序字段后再继续"),
                         TitleOption{QStringLiteral("请完成字段映射确认")});
        return;
    }
    case 2:
    case 3: update([](ImportWizardState &st) { ++st.currentStep; }); return;
    default: return;
    }
}

void ImportWizard::back()
{
    if (m_state.currentStep > 0)
        update([](ImportWizardState &s) { --s.currentStep; });
}

// Gate between mapping and duplicate settings. It fails if the summary reports unmet required
// fields, if no column is mapped to "name", or if a column that needs manual confirmation has not
// had it.
bool ImportWizard::canLeaveMappingStep() const
{
    const ImportWizardState &s = m_state;
    if (s.mappingSummary && !s.mappingSummary->requiredFieldsSatisfied)
        return false;
    bool hasName = false;
    for (const QString &key : s.fieldMapping.keys())
        if (s.fieldMapping.value(key) == QStringLiteral("name"))
            hasName = true;
    if (!hasName)
        return false;
    // Headers are compared in cleaned form, as in applyPreview() and onMappingChanged(), which
    // fill confirmedHeaders; a raw header looked up here could miss its entry.
    for (const ColumnMapping &m : s.columnMappings)
        if (m.requiresManualConfirm && !s.confirmedHeaders.contains(cleanImportHeader(m.headerClean)))
            return false;
    return true;
}

// The failure comes back as a value: each caller puts its own state back.
QCoro::Task<ImportWizard::PreviewAnswer> ImportWizard::sendPreview(bool enableAi, bool withMapping)
{
    // A failure travels inside the answer so that callers can first check that the page still
    // exists and the file is still current, and only then act on it. After the wait this coroutine
    // uses its own local answer and no member of the page.
    PreviewAnswer answer;
    try {
        auto sending = previewImport(api(), previewRequest(enableAi, withMapping));
        answer.preview = co_await sending;
    } catch (...) {
        answer.failure = std::current_exception();
    }
    co_return answer;
}

// Collects from the current state what a preview and an import have in common; startImport() adds
// the mode, the duplicate handling and the rulings. Because it reads m_state when called, values
// such as matchKey must be stored before the request is built.
ImportRequest ImportWizard::previewRequest(bool enableAi, bool withMapping) const
{
    const ImportWizardState &s = m_state;
    ImportRequest r;
    r.deviceId = m_options.deviceId;
    r.enableAi = enableAi;
    // The callers return early when no file is selected, so the empty fallback is not the normal
    // path.
    r.filePath = s.selectedFile.value_or(QString());
    r.fileName = s.selectedFileName;
    r.presetId = s.chosenPresetId;
    r.matchFields = matchFieldsParam(s.matchKey);
    if (withMapping) {
        OrderedTextMap mapping = buildSubmitMapping(s.headers, s.fieldMapping);
        // An empty mapping is left out of the request altogether rather than sent as an empty one.
        if (!mapping.isEmpty())
            r.fieldMapping = std::move(mapping);
    }
    return r;
}

// Sends the selected file for a first or repeated full analysis and replaces the mapping data with
// the answer. The first preview goes out without a mapping, since this call is what produces it.
QCoro::Task<> ImportWizard::runAnalysis()
{
    if (m_state.isAnalyzing || !m_state.selectedFile)
        co_return;
    QPointer<ImportWizard> self(this);
    // Remembers which file the request is for. If it starts at generation 3 and the user picks
    // another file, onFileSelected() moves to 4, and the late answer fails the comparison after
    // the wait.
    const quint64 generation = m_generation;
    // Moves to the mapping step before the request goes out, so the waiting state and a later
    // analysisError are shown there rather than on the upload step.
    update([](ImportWizardState &s) {
        s.isAnalyzing = true;
        s.analysisError.reset();
        s.currentStep = 1;
    });
    auto sending = sendPreview(m_state.aiAnalysisEnabled, false);
    const PreviewAnswer answer = co_await sending;
    // A stale answer returns without touching isAnalyzing: onFileSelected() has cleared the flag
    // already, and by now it may belong to the analysis of the newer file.
    if (!self || generation != m_generation)
        co_return;
    if (answer.failure) {
        onAnalysisFailed(answer.failure);
        co_return;
    }
    Logger::debug(QStringLiteral("文件分析结果: ") + QString::number(answer.preview.total), kWizardTag);
    // Written straight to m_state so that the cleared flag and the new preview reach the views in
    // the single changed below; announcing the flag first would render the mapping step with the
    // old data.
    m_state.isAnalyzing = false;
    applyPreview(answer.preview, false);
    Q_EMIT changed();
}

// Sorts a failed analysis into two outcomes. General and quota failures stay on the mapping step
// with a text in analysisError; missing credits or a missing entitlement go back to the upload
// step and open a dialog.
void ImportWizard::onAnalysisFailed(std::exception_ptr error)
{
    Logger::error(QStringLiteral("文件分析失败"), kWizardTag, exceptionText(error));
    switch (classifyImportFailure(error)) {
    case ImportFailureKind::other:
    case ImportFailureKind::outcomeUnknown: // only an import raises it
        // A file gone since it was chosen is no format fault: say which it is.
        update([&](ImportWizardState &s) {
            s.isAnalyzing = false;
            s.analysisError = importFileFailureText(error).value_or(
                serverDetailText(error, QStringLiteral("文件分析失败，请检查文件格式后重试")));
        });
        return;
    case ImportFailureKind::quotaExceeded:
        update([&](ImportWizardState &s) {
            s.isAnalyzing = false;
            s.analysisError = serverDetailText(error, QStringLiteral("文件分析失败，请稍后重试"));
        });
        return;
    case ImportFailureKind::insufficientCredits:
        update([](ImportWizardState &s) {
            s.isAnalyzing = false;
            s.currentStep = 0;
        });
        showCreditsShort(error);
        return;
    case ImportFailureKind::entitlementRejected:
        update([](ImportWizardState &s) {
            s.isAnalyzing = false;
            s.currentStep = 0;
        });
        showImportBlocked(serverDetailText(error, QStringLiteral("当前空间未开通导入功能，请联系客服处理")));
        return;
    }
}

// Inside the caller's update: the caller emits `changed` once afterwards.
void ImportWizard::applyPreview(const ImportPreview &r, bool partial)
{
    // With partial false the whole analysis is taken over; with partial true only rows, counts,
    // errors, suspected duplicates and preview columns are, so the mapping the user has edited
    // survives a refresh.
    ImportWizardState &s = m_state;
    s.previewRows = r.previewData;
    s.totalCount = r.total;
    // Without a count of valid rows all rows are taken as valid: a total of 120 and no validCount
    // gives 120.
    s.validCount = r.validCount.value_or(r.total);
    s.duplicateCount = r.duplicateCount;
    s.errorCount = r.errorCount;
    s.previewErrors = r.errors;
    s.suspectedDuplicates.clear();
    // Both kinds of preview discard the earlier rulings and merge targets, as they refer to
    // suspected rows of the previous answer. Each newly reported row then starts at "create", so a
    // ruling made before a refresh has to be made again.
    s.suspectedRulings.clear();
    s.mergeTargets.clear();
    if (r.suspectedDuplicates) {
        s.suspectedDuplicates = *r.suspectedDuplicates;
        for (const SuspectedDuplicate &d : s.suspectedDuplicates)
            s.setRulingFor(d.rowNumber, QStringLiteral("create"));
    }
    if (!partial) {
        if (r.headers)
            s.headers = *r.headers;
        // A mapping that comes with the answer wins. The rule-based one is used only when there is
        // none and nothing is stored yet, so a repeated analysis without a mapping keeps the
        // current one.
        if (r.fieldMapping && !r.fieldMapping->isEmpty())
            s.fieldMapping = *r.fieldMapping;
        else if (s.fieldMapping.isEmpty())
            s.fieldMapping = ruleMapHeaders(s.headers);
        alignMappingToRawHeaders(s.headers, s.fieldMapping);
        if (r.mappingSources)
            s.mappingSources = *r.mappingSources;
        s.columnMappings.clear();
        s.mappingSummary.reset();
        s.sheetSummary.reset();
        s.detectedPreset = r.detectedPreset;
        s.normalizeReport = r.normalizeReport;
        s.confirmedHeaders.clear();
        if (r.columnMappings) {
            s.columnMappings = *r.columnMappings;
            // A column that needs confirmation but arrives with a target field is entered as
            // confirmed, so canLeaveMappingStep() stops only for those without a target. Choosing
            // or clearing a field in onMappingChanged() confirms these too.
            for (const ColumnMapping &m : s.columnMappings)
                if (m.requiresManualConfirm && m.mappedApiKey && !m.mappedApiKey->isEmpty())
                    s.confirmedHeaders.insert(cleanImportHeader(m.headerClean));
        }
        s.mappingSummary = r.mappingSummary;
        s.sheetSummary = r.sheetSummary;
        if (!r.customFields.empty())
            s.customFieldDefs = r.customFields;
    }
    // The columns follow the mapping just stored (or the server's own list).
    if (r.previewColumns)
        s.previewColumns = *r.previewColumns;
    else
        s.previewColumns = previewColumnsFromMapping(s.fieldMapping, s.customFieldDefs);
}

// Asks for the preview again with the user's mapping and opens the duplicate settings. On failure
// the page returns to the mapping step, from which the user can try again.
QCoro::Task<> ImportWizard::refreshPreview()
{
    if (!m_state.selectedFile)
        co_return;
    QPointer<ImportWizard> self(this);
    const quint64 generation = m_generation;
    update([](ImportWizardState &s) {
        s.isRefreshingPreview = true;
        s.currentStep = 2;
    });
    // A refresh never spends AI credits, whatever the switch says.
    auto sending = sendPreview(false, true);
    const PreviewAnswer answer = co_await sending;
    if (!self || generation != m_generation)
        co_return;
    if (answer.failure) {
        // The flag is cleared before the step changes, since next() ignores taps while it is set.
        update([](ImportWizardState &s) { s.isRefreshingPreview = false; });
        showErrorToast(this, importFileFailureText(answer.failure).value_or(QStringLiteral("操作失败，请稍后重试")),
                       ErrorToastOptions{{}, QStringLiteral("预览刷新失败")});
        update([](ImportWizardState &s) { s.currentStep = 1; });
        co_return;
    }
    m_state.isRefreshingPreview = false;
    applyPreview(answer.preview, true);
    Q_EMIT changed();
}

// Tries another match key by refreshing the preview with it. The call is ignored if the key is
// already in use, no file is selected or a refresh is still running.
QCoro::Task<> ImportWizard::changeMatchKey(QString key)
{
    if (key == m_state.matchKey || !m_state.selectedFile || m_state.isRefreshingPreview)
        co_return;
    QPointer<ImportWizard> self(this);
    const quint64 generation = m_generation;
    // Kept for the way back: previewRequest() reads the key from the state, so the new one has to
    // be stored before the server has accepted it. On failure the old key returns and again
    // matches the rows and counts still on display.
    const QString oldKey = m_state.matchKey;
    update([&](ImportWizardState &s) {
        s.matchKey = key;
        s.isRefreshingPreview = true;
    });
    auto sending = sendPreview(false, true);
    const PreviewAnswer answer = co_await sending;
    if (!self || generation != m_generation)
        co_return;
    if (answer.failure) {
        Logger::error(QStringLiteral("切换匹配键刷新预览失败"), kWizardTag, exceptionText(answer.failure));
        update([&](ImportWizardState &s) {
            s.isRefreshingPreview = false;
            s.matchKey = oldKey;
        });
        showErrorToast(this, importFileFailureText(answer.failure).value_or(QStringLiteral("匹配键切换失败，请稍后重试")),
                       ErrorToastOptions{{}, QStringLiteral("刷新失败")});
        co_return;
    }
    m_state.isRefreshingPreview = false;
    applyPreview(answer.preview, true);
    Q_EMIT changed();
}

void ImportWizard::setRuling(qint64 row, const QString &ruling, const std::optional<QString> &existingId)
{
    update([&](ImportWizardState &s) {
        s.setRulingFor(row, ruling);
        // The merge target is stored only together with a merge ruling and an id. Changing the row
        // to another ruling later leaves an earlier target in the map.
        if (ruling == u"merge" && existingId)
            s.mergeTargets.insert(row, *existingId);
    });
}

void ImportWizard::setAiAnalysisEnabled(bool on)
{
    update([on](ImportWizardState &s) { s.aiAnalysisEnabled = on; });
}

void ImportWizard::setImportMode(const QString &mode)
{
    update([&](ImportWizardState &s) { s.importMode = mode; });
}

void ImportWizard::setDuplicateHandling(const QString &handling)
{
    update([&](ImportWizardState &s) { s.duplicateHandling = handling; });
}

// Starts over with a new file: data derived from the old one is dropped, while the AI switch,
// import mode, duplicate handling and custom field definitions stay as the user left them.
void ImportWizard::onFileSelected(const QString &file, const std::optional<QString> &name)
{
    // Whatever the earlier file still has under way answers for that file.
    ++m_generation;
    update([&](ImportWizardState &s) {
        s.selectedFile = file;
        s.selectedFileName = name;
        s.headers.clear();
        s.previewRows.clear();
        s.previewColumns.clear();
        s.previewErrors.clear();
        s.fieldMapping.clear();
        s.mappingSources.clear();
        s.totalCount = s.validCount = s.duplicateCount = s.errorCount = 0;
        // The requests for the old file will return early on the changed generation and so never
        // clear these flags themselves; left set, they would block next() for good.
        s.isAnalyzing = false;
        s.isRefreshingPreview = false;
        s.analysisError.reset();
        s.detectedPreset.reset();
        s.normalizeReport.reset();
        s.chosenPresetId.reset();
        s.matchKey = QStringLiteral("name_norm");
        s.suspectedDuplicates.clear();
        s.suspectedRulings.clear();
        s.mergeTargets.clear();
    });
}

// Records the user's choice for one column. Touching a column confirms it, even when the choice is
// to leave it unmapped.
void ImportWizard::onMappingChanged(const QString &header, const std::optional<QString> &key)
{
    update([&](ImportWizardState &s) {
        const QString clean = cleanImportHeader(header);
        s.confirmedHeaders.insert(clean);
        if (!key) {
            // The entry may be stored under the raw header or its cleaned form, so both are
            // removed; a leftover one would keep the column mapped.
            s.fieldMapping.remove(header);
            s.fieldMapping.remove(clean);
        } else {
            s.fieldMapping.set(header, *key);
        }
    });
}

// Lets the user pick an export format and analyses the file again with it. The list is fetched on
// first use and kept in the state; an empty list is not remembered as loaded and is asked for
// again next time.
QCoro::Task<> ImportWizard::choosePreset()
{
    QPointer<ImportWizard> self(this);
    if (m_state.presets.empty()) {
        std::exception_ptr failure;
        std::vector<ImportPreset> loaded;
        try {
            auto listing = listImportPresets(api(), m_options.deviceId);
            loaded = co_await listing;
        } catch (...) {
            failure = std::current_exception();
        }
        // The failure is examined only after this check, because the toast is shown on the page
        // and the page may be gone.
        if (!self)
            co_return;
        if (failure) {
            showErrorToastFor(this, failure, ErrorToastOptions{{}, QStringLiteral("获取模板列表失败")});
            co_return;
        }
        m_state.presets = std::move(loaded);
    }
    // An explicit choice outranks the detected preset. With "a" detected and nothing chosen, the
    // dialog marks "a", and picking "a" again starts no new analysis.
    auto currentId = [this]() -> std::optional<QString> {
        if (m_state.chosenPresetId)
            return m_state.chosenPresetId;
        if (m_state.detectedPreset)
            return m_state.detectedPreset->presetId;
        return std::nullopt;
    };
    auto picking = presetPickerDialog(this, currentId(), m_state.presets);
    const std::optional<QString> picked = co_await picking;
    // The order matters: currentId() reads through the page, so it may run only after self has
    // been checked. An empty answer means the dialog was dismissed.
    if (!self || !picked || picked == currentId())
        co_return;
    m_state.chosenPresetId = picked;
    co_await runAnalysis();
}

void ImportWizard::skipPreset()
{
    // "none" is a stored choice, unlike an unset id: it goes out with the request, and in
    // choosePreset() it takes precedence over the detected preset.
    m_state.chosenPresetId = QStringLiteral("none");
    auto analysing = runAnalysis();
    Q_UNUSED(analysing);
}

void ImportWizard::applyDetectedPreset()
{
    if (!m_state.detectedPreset)
        return;
    m_state.chosenPresetId = m_state.detectedPreset->presetId;
    auto analysing = runAnalysis();
    Q_UNUSED(analysing);
}

QCoro::Task<> ImportWizard::downloadTemplate()
{
    QPointer<ImportWizard> self(this);
    std::exception_ptr failure;
    try {
        auto downloading = downloadImportTemplate(api());
        co_await downloading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showErrorToastFor(this, failure, ErrorToastOptions{{}, QStringLiteral("模板下载失败")});
    else
        showSuccessToast(this, QStringLiteral("模板已下载到文档目录"));
}

// Runs the import itself. The request is complete before the first wait, so changes to the state
// made while the import runs do not alter what is sent.
QCoro::Task<> ImportWizard::startImport()
{
    // A second tap before the progress screen shows would import every row again.
    if (!m_state.selectedFile || m_state.isImporting)
        co_return;
    // After an import with unknown outcome the first press opens the history instead of sending.
    // openHistory() then sets historySeenSinceUnknown, so the next press passes this check and
    // really imports.
    if (m_state.lastImportUnknown && !m_state.historySeenSinceUnknown) {
        co_await openHistory();
        co_return;
    }
    QPointer<ImportWizard> self(this);
    update([](ImportWizardState &s) {
        s.isImporting = true;
        s.importProgress = 0;
        s.lastImportError.reset();
        s.lastImportUnknown = false;
        s.historySeenSinceUnknown = false;
    });
    ImportRequest request = previewRequest(m_state.aiAnalysisEnabled, true);
    request.mode = m_state.importMode;
    request.duplicateHandling = m_state.duplicateHandling;
    request.suspectedRulings = buildSuspectedRulings(m_state.suspectedRulings, m_state.mergeTargets,
                                                     m_state.suspectedDuplicates);
    std::exception_ptr failure;
    Json result;
    try {
        auto sending = runImport(api(), std::move(request));
        result = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        onImportFailed(failure);
        co_return;
    }
    // The result is stored before any syncing starts, so the import shows as finished even if the
    // sync is slow or fails.
    update([&](ImportWizardState &s) {
        s.importResult = result;
        s.isImporting = false;
        s.importProgress = 1.0;
    });
    if (isLocalDataMode() && FeatureFlags::isSyncEnabled())
        co_await syncAfterImport();
}

// Brings the imported rows into local data. A failure here is only logged and shown as a mild
// warning, since the import on the server has already succeeded.
QCoro::Task<> ImportWizard::syncAfterImport()
{
    QPointer<ImportWizard> self(this);
    std::exception_ptr failure;
    try {
        if (m_options.sync) {
            auto syncing = m_options.sync();
            co_await syncing;
        } else {
            auto syncing = syncNowGuarded();
            co_await syncing;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Logged before the page is checked, so the failure is on record even if the user has left
    // meanwhile.
    Logger::warning(QStringLiteral("导入后同步失败（下次启动将自动重试）: ") + exceptionText(failure), kWizardTag);
    if (self)
        showWarningToast(self, QStringLiteral("已导入云端，本地数据稍后自动同步"));
}

// Ends the importing state first and then reports by kind, so the page behind a dialog or toast no
// longer shows a running import. The file and mapping stay, which lets the user try again.
void ImportWizard::onImportFailed(std::exception_ptr error)
{
    const ImportFailureKind kind = classifyImportFailure(error);
    const bool unknown = kind == ImportFailureKind::outcomeUnknown;
    update([&](ImportWizardState &s) {
        s.isImporting = false;
        s.lastImportError = importErrorText(error);
        s.lastImportUnknown = unknown;
        // A history visit from before this failure says nothing about this import, so it must not
        // count.
        s.historySeenSinceUnknown = false;
    });
    switch (kind) {
    case ImportFailureKind::outcomeUnknown:
        showWarningToast(this, QStringLiteral("导入结果未知，请先查看导入历史"));
        return;
    case ImportFailureKind::entitlementRejected:
        showImportBlocked(serverDetailText(error, QStringLiteral("当前空间未开通导入功能，请联系客服处理")));
        return;
    case ImportFailureKind::insufficientCredits: showCreditsShort(error); return;
    case ImportFailureKind::quotaExceeded:
        showQuotaExceeded(serverDetailText(error, QStringLiteral("导入数量超过当前套餐的配额")));
        return;
    case ImportFailureKind::other:
        if (const std::optional<QString> fileText = importFileFailureText(error))
            showErrorToast(this, *fileText, ErrorToastOptions{{}, QStringLiteral("导入失败")});
        else
            showErrorToastFor(this, error, ErrorToastOptions{{}, QStringLiteral("导入失败")});
        return;
    }
}

// Returns to an empty wizard but carries over the user's settings and the custom field
// definitions. The preset list is not carried over, so choosePreset() loads it again.
void ImportWizard::reset()
{
    // Answers to previews still under way would otherwise be applied to the fresh state.
    ++m_generation;
    update([](ImportWizardState &s) {
        ImportWizardState fresh;
        fresh.aiAnalysisEnabled = s.aiAnalysisEnabled;
        fresh.importMode = s.importMode;
        fresh.duplicateHandling = s.duplicateHandling;
        fresh.customFieldDefs = s.customFieldDefs;
        fresh.customFieldsLoadFailed = s.customFieldsLoadFailed;
        s = std::move(fresh);
    });
}

// Closes directly when no import is running and asks for confirmation otherwise. If the import
// finishes while the dialog is open, agreeing still closes the page.
QCoro::Task<> ImportWizard::requestLeave()
{
    if (!m_state.isImporting) {
        close(QVariant());
        co_return;
    }
    QPointer<ImportWizard> self(this);
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("仍要离开");
    options.cancelText = QStringLiteral("取消");
    options.destructive = true;
    auto asking = showConfirmDialog(this, QStringLiteral("离开将中断本次导入（已导入部分不会回滚）。确定要离开吗？"),
                                    QStringLiteral("导入正在进行中"), options);
    const bool leave = co_await asking;
    if (self && leave)
        self->close(QVariant());
}

QCoro::Task<> ImportWizard::openHistory()
{
    QPointer<ImportWizard> self(this);
    // Taken before the history opens. If an import turns out unknown only while the history is
    // showing, that page may have loaded too early to list it; this value is then false and the
    // visit does not count as seen.
    const bool unknownBefore = m_state.lastImportUnknown;
    const QVariantMap arguments{{QStringLiteral("deviceId"), m_options.deviceId}};
    if (m_options.push) {
        auto pushing = m_options.push(kImportHistoryRoute, arguments);
        co_await pushing;
    } else {
        auto pushing = AppRouter::pushNamed(kImportHistoryRoute, arguments);
        co_await pushing;
    }
    // The page loads the batches afresh: back from it, the user knows whether
    // the unanswered import is there, and a retry is theirs to choose.
    if (self && unknownBefore && m_state.lastImportUnknown)
        update([](ImportWizardState &s) { s.historySeenSinceUnknown = true; });
}

void ImportWizard::returnToList()
{
    close(QVariant(true));
}

// ---------------------------------------------------------------- dialogs

namespace {

QWidget *dialogText(const QString &text, QWidget *parent)
{
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return textStyle(14, 400, p.textPrimary); }, parent);
    label->setWordWrap(true);
    label->setLineHeight(1.6);
    return label;
}

// Shows a dialog with one button that needs no answer. The button and the close handler must exist
// before the route does, so they share a holder that is filled last; until then, and after the
// route is destroyed, it is null and they do nothing.
void showImportNotice(QWidget *context, const QString &title, QWidget *content, const QString &objectName)
{
    auto holder = std::make_shared<QPointer<DialogRoute>>();
    auto *ok = new CorvanaButton(
        QStringLiteral("知道了"),
        [holder] {
            if (*holder)
                (*holder)->finish(0);
        },
        CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
    DialogFrame::Options options;
    options.title = title;
    options.content = content;
    options.actions = {ok};
    options.width = 420;
    options.onClose = [holder] {
        if (*holder)
            (*holder)->finish(0);
    };
    DialogRoute *route = presentDialogFrame(context, std::move(options));
    route->setObjectName(objectName);
    *holder = route;
}

} // namespace

void ImportWizard::showImportBlocked(const QString &text)
{
    showImportNotice(this, QStringLiteral("无法导入"), dialogText(text, nullptr), QStringLiteral("importBlockedDialog"));
}

void ImportWizard::showCreditsShort(std::exception_ptr error)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new StyledLabel(QStringLiteral("「AI 分析列含义并匹配字段」需要 AI 积分"),
                                      [](const AppPalette &p) { return textStyle(14, 600, p.textPrimary); }, box));
    column->addWidget(dialogText(creditsShortMessage(error), box));
    auto *hint = new StyledLabel(
        QStringLiteral("也可以关闭「AI 分析列含义并匹配字段」后继续：未开启时按规则匹配列名，不消耗积分。"),
        [](const AppPalette &p) { return textStyle(13, 400, p.textSecondary); }, box);
    hint->setWordWrap(true);
    column->addWidget(hint);
    showImportNotice(this, QStringLiteral("AI 积分不足"), box, QStringLiteral("importCreditsDialog"));
}

void ImportWizard::showQuotaExceeded(const QString &text)
{
    // The page can be closed while the import is still awaited, and the failure may arrive before
    // the widget is destroyed; no dialog should open then.
    if (m_closed)
        return;
    showImportNotice(this, QStringLiteral("超出导入配额"), dialogText(text, nullptr), QStringLiteral("importQuotaDialog"));
}

// Returns the id of the tapped preset, or nothing if the dialog is dismissed. The arguments are
// taken by value because a coroutine's reference parameters could dangle while it waits.
QCoro::Task<std::optional<QString>> presetPickerDialog(QWidget *context, std::optional<QString> currentId,
                                                       std::vector<ImportPreset> presets)
{
    // Shared with the row callbacks, as the id has to outlast the rows. Tapping a row stores its
    // id and then finishes the dialog; the close handler finishes it without storing, so this
    // stays empty.
    auto chosen = std::make_shared<std::optional<QString>>();
    auto holder = std::make_shared<QPointer<DialogRoute>>();
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const ImportPreset &preset : presets) {
        const bool marked = currentId && *currentId == preset.presetId;
        auto *row = new PresetRow(preset.displayName, marked, [chosen, holder, id = preset.presetId] {
            *chosen = id;
            if (*holder)
                (*holder)->finish(1);
        });
        column->addWidget(row);
    }
    DialogFrame::Options options;
    options.title = QStringLiteral("选择 CRM 导出格式");
    options.content = list;
    options.width = 400;
    options.onClose = [holder] {
        if (*holder)
            (*holder)->finish(0);
    };
    DialogRoute *route = presentDialogFrame(context, std::move(options));
    route->setObjectName(QStringLiteral("importPresetDialog"));
    *holder = route;
    auto answering = route->answer();
    co_await answering;
    // The answer of the route itself is ignored: whether something was picked depends only on
    // chosen.
    std::optional<QString> picked = *chosen;
    co_return picked;
}

} // namespace corvana

#include "moc_import_wizard.cpp"
