#pragma once

#include "app/crm/deals/project.h"

#include <QWidget>

#include <functional>

namespace corvana {

class CorvanaButton;
class IconButton;
class ProjectStageBar;
class StyledLabel;

// The selected deal's card: its name with "设为默认" (only for a deal that is
// not the client's default), edit and delete, then "当前商机阶段" over the
// stage bar and, for a closed deal, the summary button beside it. The card
// keeps no state; the callbacks belong to the page.
class ProjectHeaderCard : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> setDefault{};
        std::function<void()> edit{};
        std::function<void()> remove{};
    };

    // `summaryButton` (may be null) is adopted by the card.
    ProjectHeaderCard(Project project, bool isDefault, Actions actions, QWidget *summaryButton = nullptr,
                      QWidget *parent = nullptr);

    [[nodiscard]] const Project &project() const { return m_project; }
    [[nodiscard]] CorvanaButton *setDefaultButton() const { return m_setDefault; }
    [[nodiscard]] IconButton *editButton() const { return m_edit; }
    [[nodiscard]] IconButton *deleteButton() const { return m_delete; }
    [[nodiscard]] ProjectStageBar *stageBar() const { return m_stageBar; }
    [[nodiscard]] QString nameText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Project m_project;
    StyledLabel *m_name = nullptr;
    CorvanaButton *m_setDefault = nullptr;
    IconButton *m_edit = nullptr;
    IconButton *m_delete = nullptr;
    ProjectStageBar *m_stageBar = nullptr;
};

} // namespace corvana
