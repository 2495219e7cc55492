#pragma once

#include "app/agent/partners/partner.h"
#include "app/agent/partners/partner_config_form.h"
#include "app/agent/partners/partner_panel.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/dialog_frame.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QVariantAnimation;

namespace corvana {

class CorvanaButton;
class FormTextField;
class PartnerAvatarPicker;
class StyledLabel;

// A role template's card: emoji, name and tags; it rises under the mouse.
class TemplateCard : public Clickable
{
    Q_OBJECT
public:
    TemplateCard(const PartnerPreset &preset, std::function<void()> onTap, QWidget *parent = nullptr);
    [[nodiscard]] QString templateId() const { return m_preset.id; }
    [[nodiscard]] qreal rise() const { return m_rise; }

protected:
    void stateChanged(bool animate) override;
    void paintEvent(QPaintEvent *event) override;

private:
    PartnerPreset m_preset;
    QVariantAnimation *m_lift;
    qreal m_rise = 0;
};

enum class CreatePartnerStep { templateSelection, configuration };

// The two-step panel in which a new partner is made from a role template.
class CreatePartnerPanel : public PartnerFormHost
{
    Q_OBJECT
public:
    // The created partner, or none when the user left.
    static QCoro::Task<std::optional<Partner>> open(QWidget *context);

    explicit CreatePartnerPanel(QWidget *parent = nullptr);

    [[nodiscard]] CreatePartnerStep step() const { return m_step; }
    void chooseTemplate(const PartnerPreset &preset);
    void backToTemplates();
    QCoro::Task<> create();

    [[nodiscard]] FormTextField *nameField() const { return m_column->nameField(); }
    [[nodiscard]] FormTextField *promptField() const { return m_column->promptField(); }
    [[nodiscard]] PartnerConfigForm *form() const { return m_column->form(); }
    [[nodiscard]] PartnerAvatarPicker *picker() const { return m_column->picker(); }
    [[nodiscard]] CorvanaButton *createButton() const { return m_createButton; }
    [[nodiscard]] CorvanaButton *backButton() const { return m_back; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] QList<TemplateCard *> templateCards() const;
    [[nodiscard]] const ToolSelection &selection() const { return m_column->draft().selection; }
    [[nodiscard]] bool isCreating() const { return m_creating; }

protected:
    [[nodiscard]] bool isBusy() const override { return m_creating; }
    void redraw() override;

private:
    void showStep(CreatePartnerStep step);
    [[nodiscard]] QString partnerKind() const;

    CreatePartnerStep m_step = CreatePartnerStep::templateSelection;
    std::optional<PartnerPreset> m_template;
    std::optional<QString> m_templateId;
    bool m_creating = false;
    PartnerFormColumn *m_column = nullptr;
    CorvanaButton *m_createButton = nullptr;
    CorvanaButton *m_back = nullptr;
    CorvanaButton *m_cancel = nullptr;
    QWidget *m_templatePage = nullptr;
    QWidget *m_configPage = nullptr;
    StyledLabel *m_templateLabel = nullptr;
};

// Runs a body in with the step change's slide and fade: from the left when
// `fromLeft`, else from the right.
void slideInBody(QWidget *body, bool fromLeft);

} // namespace corvana
