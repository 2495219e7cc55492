#pragma once

#include "app/crm/clients/maintenance/client_maintenance_records.h"
#include "app/crm/clients/record/client.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace corvana {

class ClientRepository;
class CorvanaButton;
class DialogRoute;
class FormTextField;
class PickerBox;
class StyledLabel;
class TintedNote;

// "合并客户": choose the client that stays and the one absorbed, read the
// server's preview of what moves, type the absorbed name, merge. A preview
// answers only the choice it was asked for; the merge starts only from a
// preview of the current choice. It answers true after a merge.
class ClientMergeDialog : public QWidget
{
    Q_OBJECT
public:
    // Asks the picker of a side: (title, excluded id, current choice) → choice.
    using SidePicker = std::function<QCoro::Task<std::optional<Client>>(QString title, std::optional<QString> excludedId,
                                                                        std::optional<Client> current)>;

    ClientMergeDialog(std::shared_ptr<ClientRepository> repository, std::function<void(bool merged)> onClose,
                      QWidget *parent = nullptr);

    QCoro::Task<> loadClients();
    void chooseKeep(const Client &client);
    void chooseAbsorbed(const Client &client);
    QCoro::Task<> loadPreview();
    QCoro::Task<> merge();
    void cancel();
    void setConfirmText(const QString &text);
    void setSidePicker(SidePicker picker) { m_picker = std::move(picker); }
    [[nodiscard]] bool canConfirm() const;

    [[nodiscard]] qint64 totalClients() const { return m_totalClients; }
    [[nodiscard]] bool isLoadingClients() const { return m_loadingClients; }
    [[nodiscard]] const std::optional<QString> &loadError() const { return m_loadError; }
    [[nodiscard]] const std::optional<Client> &keepClient() const { return m_keep; }
    [[nodiscard]] const std::optional<Client> &absorbedClient() const { return m_absorbed; }
    [[nodiscard]] const std::optional<ClientMergePreview> &preview() const { return m_preview; }
    [[nodiscard]] bool isLoadingPreview() const { return m_loadingPreview; }
    [[nodiscard]] const std::optional<QString> &previewError() const { return m_previewError; }
    [[nodiscard]] const QString &confirmText() const { return m_confirmText; }
    [[nodiscard]] bool isMerging() const { return m_merging; }
    [[nodiscard]] CorvanaButton *mergeButton() const { return m_mergeButton; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] FormTextField *confirmField() const { return m_confirmField; }
    [[nodiscard]] TintedNote *warningBox() const { return m_warning; }
    [[nodiscard]] PickerBox *keepBox() const { return m_keepBox; }
    [[nodiscard]] PickerBox *absorbedBox() const { return m_absorbedBox; }
    // The preview card's lines as shown.
    [[nodiscard]] QStringList previewLines() const;
    // "loading", "error", "tooFew" or "form".
    [[nodiscard]] QString shownState() const;
    [[nodiscard]] QList<QWidget *> actions() const;

    // Opens the dialog over `context`'s window; answers true after a merge.
    static QCoro::Task<bool> open(QWidget *context, std::shared_ptr<ClientRepository> repository);
    // Tests: the dialog on screen, if any.
    [[nodiscard]] static ClientMergeDialog *current();

Q_SIGNALS:
    void stateChanged();

private:
    void render();
    void renderPreview();
    QCoro::Task<> pickSide(bool keep);
    void close(bool merged);

    std::shared_ptr<ClientRepository> m_repository;
    std::function<void(bool)> m_onClose;
    SidePicker m_picker;
    qint64 m_totalClients = 0;
    bool m_loadingClients = true;
    std::optional<QString> m_loadError;
    std::optional<Client> m_keep;
    std::optional<Client> m_absorbed;
    std::optional<ClientMergePreview> m_preview;
    bool m_loadingPreview = false;
    std::optional<QString> m_previewError;
    QString m_confirmText;
    bool m_merging = false;
    bool m_closed = false;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    StyledLabel *m_errorText = nullptr;
    QWidget *m_tooFewView = nullptr;
    QWidget *m_form = nullptr;
    PickerBox *m_keepBox = nullptr;
    PickerBox *m_absorbedBox = nullptr;
    QWidget *m_previewSpinner = nullptr;
    StyledLabel *m_previewErrorText = nullptr;
    QWidget *m_previewBlock = nullptr;
    QVBoxLayout *m_previewLines = nullptr;
    TintedNote *m_warning = nullptr;
    StyledLabel *m_confirmLabel = nullptr;
    FormTextField *m_confirmField = nullptr;
    CorvanaButton *m_mergeButton = nullptr;
    CorvanaButton *m_cancel = nullptr;
};

} // namespace corvana
