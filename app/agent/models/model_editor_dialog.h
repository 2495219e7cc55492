/*
 * Declares the widget side of the model editor. User edits and button presses come in through the
 * public methods, and the work of checking, testing and saving a model is left to the
 * ModelEditorRun the dialog holds by value. The form lives inside that run, so the widgets and a
 * running test or save share one form object. Slow steps are coroutines, and flags such as
 * m_fetching sit beside them for the view and its callers to read.
 */
#pragma once

#include "app/agent/models/model_editor_logic.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QListView;
class QVBoxLayout;

namespace corvana {

// Declarations are enough here because these types are only pointed to. Code that calls into what
// testButton() or chooser() returns has to include that class's own header.
class ApiKeyField;
class CorvanaButton;
class DialogRoute;
class FormTextField;
class ModelIdFilter;
class ModelIdListModel;
class RecommendedModelChooser;
class SearchInput;
class StatusBadge;
class StyledLabel;

// Adds one model (or several ids of one vendor) or edits one, on a dialog
// route a click outside does not close. Every way out but a save passes the
// unsaved-changes check.
class ModelEditorDialog : public QWidget
{
    Q_OBJECT
public:
    // Without a model the dialog adds one; with a model it edits that one.
    ModelEditorDialog(std::optional<UserModel> model, std::function<void()> onSaved, QWidget *parent = nullptr);
    ~ModelEditorDialog() override;

    void setRoute(DialogRoute *route) { m_route = route; }
    // The frame's close icon, off while a test or a save runs.
    void setCloseButton(QWidget *button);
    [[nodiscard]] QList<QWidget *> actions() const;

    // A QCoro task runs at the call up to its first real wait, so calling it has effects even if
    // nobody awaits it, and dropping the returned task does not stop it.
    QCoro::Task<> loadCatalog();
    void selectVendor(const QString &providerCode);
    // The close icon, "取消" and Escape; nothing while a test or a save runs
    // (a model created in the cloud must get its key stored on the device).
    QCoro::Task<> attemptClose();
    QCoro::Task<> runTest();
    QCoro::Task<> runSave();
    QCoro::Task<> fetchModelList();

    // Field edits as a user makes them.
    void typeApiKey(const QString &text);
    void typeBaseUrl(const QString &text);
    void typeModelName(const QString &text);
    void toggleModelId(const QString &id);
    void setSearchText(const QString &text);
    void pickRecommended(std::optional<RecommendedModel> model);

    [[nodiscard]] const ModelForm &form() const { return m_run.form; }
    // Gives write access to the same form that form() shows read-only: a change to run().form is
    // at once visible through form().
    [[nodiscard]] ModelEditorRun &run() { return m_run; }
    [[nodiscard]] bool isCatalogLoading() const { return m_catalogLoading; }
    [[nodiscard]] const std::optional<ModelProviderCatalog> &catalog() const { return m_catalog; }
    [[nodiscard]] const QString &vendorNotice() const { return m_vendorNotice; }
    [[nodiscard]] bool isDirty() const;
    [[nodiscard]] bool isFetching() const { return m_fetching; }
    [[nodiscard]] const QString &listError() const { return m_listError; }
    [[nodiscard]] ModelIdListModel *listModel() const { return m_listModel; }
    [[nodiscard]] ModelIdFilter *listFilter() const { return m_filter; }
    [[nodiscard]] QListView *listView() const { return m_listView; }
    [[nodiscard]] RecommendedModelChooser *chooser() const { return m_chooser; }
    [[nodiscard]] QString selectionBadge() const;
    [[nodiscard]] QStringList vendorTiles() const;
    [[nodiscard]] CorvanaButton *testButton() const { return m_testButton; }
    [[nodiscard]] CorvanaButton *saveButton() const { return m_saveButton; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancelButton; }
    [[nodiscard]] StyledLabel *testLabel() const { return m_testLabel; }
    [[nodiscard]] StyledLabel *errorLabel() const { return m_errorLabel; }
    [[nodiscard]] StyledLabel *noticeLabel() const { return m_noticeLabel; }
    [[nodiscard]] bool advancedOpen() const { return m_advancedOpen; }
    void setAdvancedOpen(bool open);
    // Closes without the unsaved-changes check.
    void finishCloseForTests() { finishClose(); }

private:
    void takeBaselineLater();
    void applyModel();
    void applyGuess();
    void inferFrom(const QString &modelId);
    void rebuildLeft();
    void rebuildForm();
    void refreshState();
    void finishClose();

    // Held by value, so it dies with the dialog. That is why the run asks isAlive() after its
    // waits before it goes on.
    ModelEditorRun m_run;
    std::function<void()> m_onSaved;
    // Not owned. A QPointer turns null when its object is destroyed, so test it before each use.
    QPointer<DialogRoute> m_route;
    QPointer<QWidget> m_closeButton;
    std::optional<ModelProviderCatalog> m_catalog;
    // Starts true, so isCatalogLoading() already holds before loadCatalog() is first called. An
    // empty m_catalog alone does not tell whether loading is still going on.
    bool m_catalogLoading = true;
    QString m_vendorNotice;
    QString m_baseline;
    bool m_closing = false;
    bool m_fetching = false;
    bool m_listShown = false;
    QString m_listError;
    bool m_advancedOpen = false;

    // This pointer and the widget pointers below start null, and the accessors above return them
    // unchecked, so a caller can get null while a widget has not been built.
    ModelIdListModel *m_listModel = nullptr;
    ModelIdFilter *m_filter = nullptr;
    QWidget *m_left = nullptr;
    QWidget *m_formHost = nullptr;
    QWidget *m_formBody = nullptr;
    QWidget *m_busy = nullptr;
    QWidget *m_bodyRow = nullptr;
    StyledLabel *m_noticeLabel = nullptr;
    StyledLabel *m_testLabel = nullptr;
    StyledLabel *m_errorLabel = nullptr;
    StyledLabel *m_listErrorLabel = nullptr;
    StatusBadge *m_badge = nullptr;
    QWidget *m_badgeHolder = nullptr;
    FormTextField *m_modelField = nullptr;
    FormTextField *m_baseField = nullptr;
    ApiKeyField *m_keyField = nullptr;
    QListView *m_listView = nullptr;
    SearchInput *m_search = nullptr;
    RecommendedModelChooser *m_chooser = nullptr;
    CorvanaButton *m_fetchButton = nullptr;
    CorvanaButton *m_testButton = nullptr;
    CorvanaButton *m_cancelButton = nullptr;
    CorvanaButton *m_saveButton = nullptr;
    bool m_writingFields = false;
};

} // namespace corvana
