#pragma once

#include "app/agent/partners/partner.h"
#include "app/agent/partners/partner_panel.h"
#include "app/agent/partners/partner_tables.h"
#include "app/ui_kit/clickable.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace corvana {

class BusyRing;
class CorvanaButton;
class DialogRoute;
class FormTextField;
class PartnerAvatarPicker;
class StyledLabel;
class TintedNote;

// The tools a partner may use: none is every tool; otherwise the ids in the
// order they were added. Every action gives a new value.
using ToolSelection = std::optional<QStringList>;

namespace tool_selection {
[[nodiscard]] ToolSelection toggleTool(const ToolSelection &selection, const QString &id);
[[nodiscard]] ToolSelection toggleGroup(const ToolSelection &selection, const QString &groupKey);
[[nodiscard]] ToolSelection selectAll(const ToolSelection &selection);
[[nodiscard]] ToolSelection selectNone();
[[nodiscard]] ToolSelection toggleAllTools(const ToolSelection &selection);
// Catalogue ids in the selection; ids the catalogue lacks are not counted.
[[nodiscard]] int catalogueCount(const ToolSelection &selection);
} // namespace tool_selection

// The host's create and save buttons: a name, a role prompt and every tool or
// at least one (texts trimmed of Unicode white space).
[[nodiscard]] bool isPartnerFormValid(const QString &name, const QString &prompt, const ToolSelection &selection);

// The form's avatar circle: the uploaded image (a person glyph while it cannot
// be loaded) or the preset's emoji, "⭐" for anything else.
class FormAvatarButton : public Clickable
{
    Q_OBJECT
public:
    FormAvatarButton(int size, QWidget *parent = nullptr);
    // `imageUrl` set: the image; else the emoji.
    void show(const QString &emoji, const std::optional<QString> &imageUrl);
    [[nodiscard]] QString emoji() const { return m_emoji; }
    [[nodiscard]] bool showsImage() const { return !m_image.isNull(); }
    [[nodiscard]] bool wantsImage() const { return m_url.has_value(); }
    [[nodiscard]] QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    QString m_emoji;
    std::optional<QString> m_url;
    QImage m_image;
    int m_generation = 0;
};

// "优化" with a wand; "优化中…" with a spinner while it runs.
class PromptOptimizeButton : public Clickable
{
    Q_OBJECT
public:
    explicit PromptOptimizeButton(std::function<void()> onPressed, QWidget *parent = nullptr);
    void setState(bool enabled, bool optimising);
    [[nodiscard]] bool isActive() const override { return hasAction() && m_enabled && !m_optimising; }
    [[nodiscard]] QString label() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BusyRing *m_ring;
    bool m_enabled = false;
    bool m_optimising = false;
};

// One capability group's row: a tri-state box, the label and "n/m"; read by
// assistive technology as a checkbox "label，已选 n/m".
class ToolGroupHeader : public Clickable
{
    Q_OBJECT
public:
    ToolGroupHeader(const ToolCapabilityGroup &group, const QStringList &selected, std::function<void()> onPressed,
                    QWidget *parent = nullptr);
    [[nodiscard]] Qt::CheckState checkState() const { return m_state; }
    [[nodiscard]] QString countText() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    int m_selected = 0;
    int m_total = 0;
    Qt::CheckState m_state = Qt::Unchecked;
};

// A tool's glyph and label; accent-tinted with a check mark when selected.
class ToolChip : public Clickable
{
    Q_OBJECT
public:
    ToolChip(const ToolCatalogEntry &entry, bool selected, std::function<void()> onPressed, QWidget *parent = nullptr);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] QString toolId() const { return m_id; }
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_id;
    QString m_label;
    char32_t m_icon;
    bool m_selected;
};

// The one form of a partner: identity, role and capability scope. It keeps no
// state: the host owns the two fields, the avatar and the selection, passes
// them in with setState and learns every action through the callbacks.
class PartnerConfigForm : public QWidget
{
    Q_OBJECT
public:
    struct State
    {
        std::optional<PartnerPreset> templ;
        bool optimising = false;
        QString avatar;
        bool customAvatar = false;
        std::optional<QString> uploadedAvatar;
        ToolSelection selection;
    };
    struct Actions
    {
        std::function<void()> optimise;
        std::function<void(QString)> toggleTool;
        std::function<void()> toggleAllTools;
        std::function<void()> selectAll;
        std::function<void()> selectNone;
        std::function<void(QString)> toggleGroup;
        std::function<void()> avatarTap;
    };

    // The fields are the host's, made with makeNameField / makePromptField.
    PartnerConfigForm(FormTextField *nameField, FormTextField *promptField, Actions actions, QWidget *parent = nullptr);

    [[nodiscard]] static FormTextField *makeNameField(bool showCounter, QWidget *parent = nullptr);
    [[nodiscard]] static FormTextField *makePromptField(QWidget *parent = nullptr);

    void setState(State state);
    // Redraws what depends on the two texts.
    void textsChanged();

    [[nodiscard]] bool isValid() const;
    [[nodiscard]] FormAvatarButton *avatarButton() const { return m_avatar; }
    [[nodiscard]] StyledLabel *nameError() const { return m_nameError; }
    [[nodiscard]] TintedNote *templateHint() const { return m_templateHint; }
    [[nodiscard]] StyledLabel *promptCounter() const { return m_promptCounter; }
    [[nodiscard]] PromptOptimizeButton *optimizeButton() const { return m_optimize; }
    [[nodiscard]] StyledLabel *toolCount() const { return m_count; }
    [[nodiscard]] CorvanaButton *modeButton() const { return m_mode; }
    [[nodiscard]] CorvanaButton *selectAllButton() const { return m_all; }
    [[nodiscard]] CorvanaButton *selectNoneButton() const { return m_none; }
    [[nodiscard]] TintedNote *allToolsNote() const { return m_allNote; }
    [[nodiscard]] StyledLabel *emptyWarning() const { return m_warning; }
    [[nodiscard]] QList<ToolGroupHeader *> groupHeaders() const;
    [[nodiscard]] QList<ToolChip *> toolChips() const;

private:
    void rebuildGroups();

    FormTextField *m_name;
    FormTextField *m_prompt;
    Actions m_actions;
    State m_state;
    bool m_groupsBuilt = false;
    FormAvatarButton *m_avatar;
    StyledLabel *m_nameError;
    TintedNote *m_templateHint;
    StyledLabel *m_promptCounter;
    PromptOptimizeButton *m_optimize;
    StyledLabel *m_count;
    CorvanaButton *m_all;
    CorvanaButton *m_none;
    CorvanaButton *m_mode;
    TintedNote *m_allNote;
    QWidget *m_groups;
    QVBoxLayout *m_groupRows;
    StyledLabel *m_warning;
};

// The scrolling column of a host of the form (the create panel, the edit
// dialog): an optional heading, the form over the two fields it makes, and the
// avatar picker that opens under the avatar. It keeps the draft apart from the
// two texts; every change of the draft or the texts calls `changed`, after
// which the host redraws and calls `refresh`.
class PartnerFormColumn : public QWidget
{
    Q_OBJECT
public:
    struct Draft
    {
        QString avatar;
        bool customAvatar = false;
        std::optional<QString> uploadedAvatar;
        ToolSelection selection;
    };

    // `host` is the open panel the optimiser's dialog and toasts belong to;
    // `partnerKind` is read when the optimiser runs.
    PartnerFormColumn(QWidget *host, bool nameCounter, QWidget *heading, std::function<QString()> partnerKind,
                      std::function<void()> changed);
    ~PartnerFormColumn() override;

    [[nodiscard]] Draft &draft() { return m_draft; }
    [[nodiscard]] const Draft &draft() const { return m_draft; }
    // The avatar a save sends: the upload when one is chosen.
    [[nodiscard]] QString chosenAvatar() const;
    void refresh(const std::optional<PartnerPreset> &templ = std::nullopt);

    [[nodiscard]] FormTextField *nameField() const { return m_name; }
    [[nodiscard]] FormTextField *promptField() const { return m_prompt; }
    [[nodiscard]] PartnerConfigForm *form() const { return m_form; }
    [[nodiscard]] PartnerAvatarPicker *picker() const { return m_picker; }

private:
    std::function<void()> m_changed;
    Draft m_draft;
    bool m_optimising = false;
    bool m_pickerOpen = false;
    FormTextField *m_name;
    FormTextField *m_prompt;
    PartnerConfigForm *m_form;
    PartnerAvatarPicker *m_picker;
};

// A panel that hosts the form and answers with a partner: the route it shows
// on and the partner it finished with. It cannot be closed while busy
// (creating, saving).
class PartnerFormHost : public PartnerPanel
{
    Q_OBJECT
public:
    void requestClose();
    void setRoute(DialogRoute *route) { m_route = route; }

protected:
    PartnerFormHost(int width, int height, QWidget *parent);

    // Shows `host` over `context`'s window: the partner it finished with, or
    // none once it closed without one.
    static QCoro::Task<std::optional<Partner>> present(QWidget *context, PartnerFormHost *host);

    [[nodiscard]] virtual bool isBusy() const = 0;
    virtual void redraw() = 0;
    // The end of a create or a save: a partner closes the panel with it;
    // otherwise the failure shows and the panel stays.
    void settle(const std::optional<Partner> &partner, const std::optional<QString> &failure);

private:
    QPointer<DialogRoute> m_route;
    std::shared_ptr<std::optional<Partner>> m_slot;
};

// Fills the five selection actions of a host: each builds the next selection
// from `current` and hands it to `replace`.
void bindSelectionActions(PartnerConfigForm::Actions &actions, std::function<ToolSelection()> current,
                          std::function<void(ToolSelection)> replace);

} // namespace corvana
