#pragma once

#include "app/agent/workspace/cards/card_hosts.h"
#include "app/core/json.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace corvana {

class CardTextView;
class CorvanaButton;
class FormTextField;
class StyledLabel;

// The small primary button of a one-step confirmation: one awaited action per
// press, disabled and loading while it runs; a failure is logged
// ("确认卡执行异常") and the button can be pressed again.
class AsyncConfirmButton : public QWidget
{
    Q_OBJECT
public:
    AsyncConfirmButton(QString label, bool enabled, std::function<QCoro::Task<>()> onPressed,
                       QWidget *parent = nullptr);

    void setEnabledAction(bool enabled);
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] CorvanaButton *button() const { return m_button; }
    QCoro::Task<> press();

private:
    void refresh();

    CorvanaButton *m_button;
    bool m_enabled;
    std::function<QCoro::Task<>()> m_onPressed;
    bool m_busy = false;
};

// What the plan confirm card shows and sends.
struct PlanConfirmInputs
{
    QString planId;
    QString tool;
    Json arguments = Json::object();
    QString preview;
    Json before = Json::object();
    std::optional<qint64> stepIndex;
    std::optional<qint64> stepTotal;
    std::optional<QString> stepTitle;
    bool executing = false;
    std::optional<QString> footnote;
    CardDecision onConfirm;
    CardCancel onCancel;
    CardDecision onModify;
};

// The keys edit mode turns into fields, and the keys never shown as rows.
[[nodiscard]] bool isEditableWriteField(const QString &key);
[[nodiscard]] bool isHiddenWriteKey(const QString &key);
[[nodiscard]] QString writeFieldLabel(const QString &key);
// A row's value: lists as "N 项" (empty for none), labels for action types,
// priorities, risk levels and stages, the text form of anything else.
[[nodiscard]] QString formatWriteFieldValue(const QString &key, const Json &value);

// The live card of one write the agent proposes. It sends exactly one of
// confirm, modify or cancel per press and writes nothing itself. It stays busy
// after a confirmation until the executing flag falls.
class PlanConfirmCard : public QWidget
{
    Q_OBJECT
public:
    struct FieldEntry
    {
        QString key;
        QString label;
        QString value;
        bool editable = false;
    };

    explicit PlanConfirmCard(PlanConfirmInputs inputs, QWidget *parent = nullptr);

    [[nodiscard]] static PlanConfirmInputs inputsFromCardMap(const Json &card, CardCancel cancel, CardDecision confirm,
                                                             CardDecision modify, bool executing,
                                                             std::optional<QString> footnote = std::nullopt);
    [[nodiscard]] static PlanConfirmCard *fromCardMap(const Json &card, CardCancel cancel, CardDecision confirm,
                                                      CardDecision modify, bool executing,
                                                      std::optional<QString> footnote = std::nullopt,
                                                      QWidget *parent = nullptr);

    // New inputs from the creator: in view mode new arguments remake the
    // fields, in edit mode the user's texts stay.
    void setInputs(PlanConfirmInputs inputs);
    [[nodiscard]] const PlanConfirmInputs &inputs() const { return m_inputs; }

    [[nodiscard]] bool isEditing() const { return m_editing; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] bool modificationAllowed() const;
    [[nodiscard]] QList<FieldEntry> fieldEntries() const;
    [[nodiscard]] Json collectModifications() const;
    [[nodiscard]] QString bannerText() const;

    void startEditing();
    void stopEditing();
    QCoro::Task<> pressPrimary();
    QCoro::Task<> pressCancel();

    // The parts as shown (null when absent).
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] CorvanaButton *modifyButton() const { return m_modify; }
    [[nodiscard]] CorvanaButton *stopEditingButton() const { return m_stopEditing; }
    [[nodiscard]] CorvanaButton *primaryButton() const { return m_primary; }
    [[nodiscard]] StyledLabel *banner() const { return m_banner; }
    [[nodiscard]] StyledLabel *toolChip() const { return m_toolChip; }
    [[nodiscard]] QWidget *editChip() const { return m_editChip; }
    [[nodiscard]] QWidget *changePreview() const { return m_changePreview; }
    [[nodiscard]] StyledLabel *footnoteLabel() const { return m_footnote; }
    [[nodiscard]] FormTextField *field(const QString &key) const { return m_fields.value(key); }
    // The row texts as shown: label, tab, value (or the field's text in edit mode).
    [[nodiscard]] QStringList rowTexts() const;
    // The change preview's lines: label, old, new (each "（空）" when empty).
    [[nodiscard]] QStringList changeLines() const;
    [[nodiscard]] QString targetClientLine() const;
    [[nodiscard]] int builds() const { return m_builds; }

private:
    void build();
    void refreshButtons();
    void resetControllers();
    [[nodiscard]] QWidget *buildChangePreview(QWidget *parent);
    [[nodiscard]] bool actionsEnabled() const;

    PlanConfirmInputs m_inputs;
    bool m_editing = false;
    bool m_busy = false;
    // The edit texts by key: made from the arguments, kept while editing.
    QMap<QString, QString> m_texts;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_modify = nullptr;
    CorvanaButton *m_stopEditing = nullptr;
    CorvanaButton *m_primary = nullptr;
    StyledLabel *m_banner = nullptr;
    StyledLabel *m_toolChip = nullptr;
    QWidget *m_editChip = nullptr;
    QWidget *m_changePreview = nullptr;
    StyledLabel *m_footnote = nullptr;
    QMap<QString, FormTextField *> m_fields;
    QList<QPair<CardTextView *, QWidget *>> m_rows;
    QStringList m_changeLines;
    QString m_targetClient;
    int m_builds = 0;
};

} // namespace corvana
