#pragma once

#include "app/agent/partners/partner.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvana {

class AnchoredMenu;
class BusyRing;
class CorvanaButton;
class IconButton;
class PartnerAvatar;
class SearchInput;
class StyledLabel;

// What the sidebar asks of the workspace controller.
struct PartnerSidebarActions
{
    std::function<void(QString)> onSelectPartner;
    std::function<void()> onNewPartner;
    std::function<void(QString)> onToggleArchive;
    std::function<void(QString)> onDeletePartner;
};

// A section title of the sidebar in the muted small style; hidden when empty.
class RailSectionHeader : public QWidget
{
    Q_OBJECT
public:
    explicit RailSectionHeader(const QString &text, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const;

private:
    StyledLabel *m_label;
};

// An icon with a tooltip, primary while selected and muted otherwise.
class RailIconButton : public Clickable
{
    Q_OBJECT
public:
    RailIconButton(Glyph glyph, const QString &tooltip, std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool selected);
    void setGlyph(Glyph glyph);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] Glyph glyph() const { return m_glyph; }
    [[nodiscard]] QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
    bool m_selected = false;
};

// An icon over a small label; primary while its panel is open.
class RailPanelTab : public Clickable
{
    Q_OBJECT
public:
    RailPanelTab(Glyph glyph, const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] QSize sizeHint() const override { return {48, 46}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
    QString m_label;
    bool m_selected = false;
    // The glyph and label drawn once: the sidebar repaints on every model change.
    QPixmap m_face;
    QRgb m_faceColour = 0;
    bool m_faceSelected = false;
};

// A partner of the folded rail: the avatar with the name as tooltip, an
// "enhanced" dot and a running ring.
class RailPartnerAvatar : public Clickable
{
    Q_OBJECT
public:
    RailPartnerAvatar(const Partner &partner, std::function<void()> onTap, QWidget *parent = nullptr);
    void setFlags(bool selected, bool running);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] bool showsEnhancedDot() const { return m_enhanced; }
    [[nodiscard]] bool showsRunningRing() const;
    [[nodiscard]] QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
    bool m_enhanced;
    BusyRing *m_ring;
};

// One partner of the expanded list. Avatar, name, time and badge are drawn
// by the row itself: a list of child widgets per row made every paint of a
// streaming run cost several times a plain label column.
class PartnerSidebarRow : public Clickable
{
    Q_OBJECT
public:
    PartnerSidebarRow(const Partner &partner, std::function<void()> onTap, std::function<void()> onMore,
                      QWidget *parent = nullptr);
    void setFlags(bool selected, bool running);
    [[nodiscard]] const Partner &partner() const { return m_partner; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] bool isArchivedRow() const { return m_partner.is_archived; }
    // The name as drawn (cut to the row's width) and its style in the row's palette.
    [[nodiscard]] QString nameText() const { return m_nameShown.text(); }
    [[nodiscard]] TextStyle nameStyle() const;
    // The relative time of the last message; empty when there is none.
    [[nodiscard]] QString timeText() const { return m_timeShown.text(); }
    [[nodiscard]] bool showsEnhancedBadge() const { return m_partner.isEnhanced(); }
    [[nodiscard]] QRect enhancedBadgeRect() const { return m_badgeRect; }
    [[nodiscard]] BusyRing *runningRing() const { return m_ring; }
    [[nodiscard]] IconButton *moreButton() const { return m_more; }
    // Whether a change of the partner needs a new row.
    [[nodiscard]] bool shows(const Partner &partner) const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> loadAvatar();
    void place();
    // The name's line height and one-line width in the current weight, measured once per weight.
    void measureName() const;

    Partner m_partner;
    bool m_selected = false;
    mutable int m_measuredWeight = -1;
    mutable int m_nameLine = 0;
    mutable qreal m_nameNatural = 0;
    int m_timeLine = 0;
    bool m_nameShownBold = false;
    QString m_emoji;
    QImage m_avatarImage;
    QStaticText m_nameShown;
    QStaticText m_timeShown;
    QRect m_avatarRect;
    QPoint m_namePos;
    QPoint m_timePos;
    QRect m_badgeRect;
    BusyRing *m_ring;
    IconButton *m_more;
};

// The dialog of a new name: the trimmed text, or none when cancelled.
class RenamePartnerDialog
{
public:
    static QCoro::Task<std::optional<QString>> show(QWidget *context, QString currentName);
};

// The workspace's partner list: search, the pinned, all and archived
// sections, row menus and the flows behind them, the brief card and the
// panel tabs; a folded rail below 160 pixels of width. It reads the model
// and updates its rows in place when the model notifies.
class PartnerSidebar : public QWidget
{
    Q_OBJECT
public:
    using EditOpener = std::function<QCoro::Task<std::optional<Partner>>(QWidget *, QString)>;

    PartnerSidebar(AgentWorkspaceModel *model, PartnerSidebarActions actions, QWidget *parent = nullptr);
    ~PartnerSidebar() override;

    // The edit dialog (the partner editor's unless set).
    void setEditOpener(EditOpener opener) { m_openEditor = std::move(opener); }

    [[nodiscard]] bool isExpandedLayout() const { return m_expandedLayout; }
    [[nodiscard]] SearchInput *searchInput() const { return m_search; }
    [[nodiscard]] QString searchQuery() const { return m_query; }
    [[nodiscard]] PartnerSidebarRow *rowFor(const QString &partnerId) const;
    // Rows as listed, top to bottom (shown ones only).
    [[nodiscard]] QList<PartnerSidebarRow *> visibleRows() const;
    // Section titles shown, top to bottom.
    [[nodiscard]] QStringList sectionTitles() const;
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] bool emptyStateShown() const;
    [[nodiscard]] CorvanaButton *emptyCreateButton() const { return m_emptyCreate; }
    [[nodiscard]] Clickable *briefCard() const { return m_brief; }
    [[nodiscard]] StyledLabel *briefCounts() const { return m_briefCounts; }
    [[nodiscard]] QList<RailPanelTab *> panelTabs() const { return m_tabs; }
    [[nodiscard]] QList<RailIconButton *> railPanelButtons() const { return m_railPanels; }
    [[nodiscard]] QList<RailPartnerAvatar *> railAvatars() const;
    [[nodiscard]] RailIconButton *collapseButton() const { return m_collapse; }
    [[nodiscard]] RailIconButton *addButton() const { return m_add; }
    [[nodiscard]] RailIconButton *expandButton() const { return m_expand; }
    [[nodiscard]] RailIconButton *railAddButton() const { return m_railAdd; }
    [[nodiscard]] AnchoredMenu *openMenu() const;
    // Rows made since the sidebar was built (a row is made only for a new or changed partner).
    [[nodiscard]] int rowsCreated() const { return m_rowsCreated; }

    void openRowMenu(const QString &partnerId);
    // The flows behind the row menu's entries.
    QCoro::Task<> renameFlow(QString partnerId);
    QCoro::Task<> editFlow(QString partnerId);
    QCoro::Task<> deleteFlow(QString partnerId);
    void menuPicked(const QString &partnerId, const QString &value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void syncExpanded();
    void syncRail();
    void tapRow(const QString &partnerId);
    [[nodiscard]] const Partner *partnerOf(const QString &id) const;
    [[nodiscard]] bool rowShown(const QString &id) const;

    QPointer<AgentWorkspaceModel> m_model;
    PartnerSidebarActions m_actions;
    EditOpener m_openEditor;
    QString m_query;
    bool m_expandedLayout = true;
    int m_rowsCreated = 0;

    QWidget *m_expanded;
    RailIconButton *m_add;
    RailIconButton *m_collapse;
    SearchInput *m_search;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    RailSectionHeader *m_pinnedTitle;
    RailSectionHeader *m_allTitle;
    RailSectionHeader *m_archivedTitle;
    QWidget *m_empty;
    StyledLabel *m_emptyLabel;
    CorvanaButton *m_emptyCreate;
    Clickable *m_brief;
    StyledLabel *m_briefCounts;
    QList<RailPanelTab *> m_tabs;
    QHash<QString, PartnerSidebarRow *> m_rows;
    QStringList m_order;

    QWidget *m_rail;
    RailIconButton *m_expand;
    RailIconButton *m_railAdd;
    QWidget *m_railList;
    QVBoxLayout *m_railLayout;
    QHash<QString, RailPartnerAvatar *> m_railItems;
    QStringList m_railOrder;
    QList<RailIconButton *> m_railPanels;
    QPointer<AnchoredMenu> m_menu;
};

} // namespace corvana
