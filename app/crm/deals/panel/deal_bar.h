#pragma once

#include "app/crm/deals/project.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/form_dropdown.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace corvana {

class CorvanaButton;

// "新建": starts the create-deal flow.
class NewDealButton : public Clickable
{
    Q_OBJECT
public:
    explicit NewDealButton(std::function<void()> onCreate, QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One open deal: its name (one line, at most 240 wide) and "默认" for the
// client's default deal; highlighted while it is the selected one.
class DealChip : public Clickable
{
    Q_OBJECT
public:
    static constexpr int maxNameWidth = 240;

    DealChip(Project deal, bool selected, bool isDefault, std::function<void()> onSelect, QWidget *parent = nullptr);

    [[nodiscard]] const Project &deal() const { return m_deal; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] bool showsDefaultTag() const { return m_default; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Project m_deal;
    bool m_selected;
    bool m_default;
};

// "历史": a menu of the won and lost deals; nothing when there is none.
class DealHistoryMenu : public Clickable
{
    Q_OBJECT
public:
    static constexpr int menuMinWidth = 196;
    static constexpr int menuMaxWidth = 360;

    // `history` holds (position in the full list, deal).
    DealHistoryMenu(std::vector<std::pair<int, Project>> history, std::function<void(int)> onSelect,
                    QWidget *parent = nullptr);

    [[nodiscard]] bool isEmpty() const { return m_history.empty(); }
    [[nodiscard]] AnchoredMenu *openMenu();
    [[nodiscard]] AnchoredMenu *menu() const { return m_menu; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<std::pair<int, Project>> m_history;
    std::function<void(int)> m_onSelect;
    QPointer<AnchoredMenu> m_menu;
};

// The bar over the selected deal: "新建", the open deals as chips, "历史".
class DealBar : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(int)> selectProjectAt{};
        std::function<void()> startCreateProject{};
    };

    DealBar(const std::vector<Project> &deals, int selectedIndex, const std::optional<QString> &defaultProjectId,
            Actions actions, QWidget *parent = nullptr);

    [[nodiscard]] QList<DealChip *> chips() const;
    [[nodiscard]] DealHistoryMenu *historyMenu() const { return m_history; }
    [[nodiscard]] NewDealButton *newDealButton() const { return m_new; }

private:
    NewDealButton *m_new = nullptr;
    DealHistoryMenu *m_history = nullptr;
    QWidget *m_chipRow = nullptr;
};

// The body of a client without deals: "暂无商机" and "创建第一个商机".
class NoDealsState : public QWidget
{
    Q_OBJECT
public:
    explicit NoDealsState(std::function<void()> onCreate, QWidget *parent = nullptr);
    [[nodiscard]] CorvanaButton *createButton() const { return m_create; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_tile = nullptr;
    CorvanaButton *m_create = nullptr;
};

} // namespace corvana
