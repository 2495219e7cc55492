#pragma once

#include "app/ui_kit/clickable.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QBoxLayout;
class QHBoxLayout;

namespace corvana {

class BusyRing;
class FormAvatarButton;
class FormTextField;

// What one optimisation leaves: the prompt field's new text (none: keep it)
// and a message for the user.
struct PromptOptimizeOutcome
{
    std::optional<QString> text;
    std::optional<QString> message;
    bool isError = false;
};

// Asks for an improved prompt and lets the user keep, merge or replace. `host`
// is the open panel; `currentPrompt` reads the field's untrimmed text.
QCoro::Task<PromptOptimizeOutcome> optimizeDraftPrompt(QPointer<QWidget> host, std::function<QString()> currentPrompt,
                                                       QString prompt, QString name, QString partnerKind);

// The host's optimise action: guarded by `optimising` (the host's flag, read
// and set through the two callbacks); the outcome lands in the prompt field
// and a toast while the host is open.
QCoro::Task<> runPromptOptimise(QPointer<QWidget> host, QPointer<FormTextField> nameField,
                                QPointer<FormTextField> promptField, QString partnerKind,
                                std::function<bool()> isOptimising, std::function<void(bool)> setOptimising);

// The two texts side by side: "keep", "merge", "replace", or none when closed.
class PromptOptimizeResultDialog
{
public:
    static QCoro::Task<std::optional<QString>> show(QWidget *context, QString draft, QString optimised);
};

// Six preset circles, the upload circle and, for a selected upload, its
// preview. The choice is the host's; the picker reports (key, custom, address).
class PartnerAvatarPicker : public QWidget
{
    Q_OBJECT
public:
    using Change = std::function<void(QString avatar, bool custom, std::optional<QString> address)>;

    explicit PartnerAvatarPicker(Change onChange, QWidget *parent = nullptr);

    void setState(const QString &avatar, bool customAvatar, const std::optional<QString> &uploaded);
    // The upload flow of the upload circle.
    QCoro::Task<> upload();

    [[nodiscard]] bool isUploading() const { return m_uploading; }
    [[nodiscard]] QList<Clickable *> presetCircles() const { return m_presets; }
    [[nodiscard]] Clickable *uploadCircle() const { return m_upload; }
    [[nodiscard]] FormAvatarButton *preview() const { return m_preview; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    Change m_onChange;
    QString m_avatar;
    bool m_custom = false;
    std::optional<QString> m_uploaded;
    bool m_uploading = false;
    QList<Clickable *> m_presets;
    Clickable *m_upload;
    BusyRing *m_ring;
    FormAvatarButton *m_preview;
};

// A host form's picker, added hidden to `column`: its change sets the host's
// avatar, custom flag and (when given) uploaded address, then `redraw`s. The
// three fields belong to the host, which owns the picker too.
PartnerAvatarPicker *addHostAvatarPicker(QBoxLayout *column, QWidget *parent, QString *avatar, bool *customAvatar,
                                         std::optional<QString> *uploaded, std::function<void()> redraw);

} // namespace corvana
