/*
 * Holds the state behind the dialog's three phases (loading, failed, editing) and gives read
 * access to its widgets. The fields, form, picker and draft are reached through one
 * PartnerFormColumn, to which the accessors forward. load() and save() are coroutines that
 * continue in the dialog after a wait, so both check that it still exists before they touch it
 * again.
 */
#pragma once

#include "app/agent/partners/partner.h"
#include "app/agent/partners/partner_config_form.h"
#include "app/agent/partners/partner_panel.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvana {

class CorvanaButton;
class DialogRoute;
class FormTextField;
class PartnerAvatarPicker;

// Edits a partner it loads itself and saves only what changed.
class PartnerEditDialog : public PartnerFormHost
{
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<std::optional<Partner>>(QString)>;

    // The updated partner, or none when nothing was saved.
    static QCoro::Task<std::optional<Partner>> open(QWidget *context, QString partnerId);

    explicit PartnerEditDialog(QString partnerId, QWidget *parent = nullptr);

    // Can run again after a failure; a successful load overwrites the fields and the draft.
    QCoro::Task<> load();
    QCoro::Task<> save();

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] const std::optional<Partner> &partner() const { return m_partner; }
    [[nodiscard]] FormTextField *nameField() const { return m_column->nameField(); }
    [[nodiscard]] FormTextField *promptField() const { return m_column->promptField(); }
    [[nodiscard]] PartnerConfigForm *form() const { return m_column->form(); }
    [[nodiscard]] PartnerAvatarPicker *picker() const { return m_column->picker(); }
    [[nodiscard]] CorvanaButton *saveButton() const { return m_saveButton; }
    [[nodiscard]] CorvanaButton *dismissButton() const { return m_dismiss; }
    [[nodiscard]] CorvanaButton *retryButton() const { return m_retry; }
    [[nodiscard]] QWidget *loadingView() const { return m_loadingView; }
    [[nodiscard]] QWidget *failureView() const { return m_failureView; }
    [[nodiscard]] const QString &avatar() const { return m_column->draft().avatar; }
    [[nodiscard]] const ToolSelection &selection() const { return m_column->draft().selection; }

protected:
    [[nodiscard]] bool isBusy() const override { return m_saving; }
    void redraw() override;

private:

    QString m_partnerId;
    // The partner as last loaded, empty until a load succeeds. save() measures changes against it
    // and does not write to it.
    std::optional<Partner> m_partner;
    // True from the start, so the constructor's redraw() shows the loading view before load() is
    // called.
    bool m_loading = true;
    bool m_saving = false;
    QWidget *m_loadingView;
    QWidget *m_failureView;
    // Its draft's avatar empty: none chosen (a partner stored without one keeps none).
    PartnerFormColumn *m_column;
    QWidget *m_editView;
    CorvanaButton *m_dismiss;
    CorvanaButton *m_saveButton;
    CorvanaButton *m_retry;
};

} // namespace corvana
