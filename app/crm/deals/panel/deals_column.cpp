/*
 * Turns a page state into a client's deals column, keeping the widgets that still fit.
 * DealsColumn::refresh picks a skeleton, an error or the main page, then updates the tabs, the
 * deal bar and one body below. For a selected deal that body is a ProjectStagePanel, whose own
 * refresh reads the follow-ups from the shared timeline state. Both classes remember which body
 * they show, so that a refresh can leave it in place, and a replaced body is hidden at once but
 * deleted later. FollowupPagingScope, fed near the end of a panel refresh, asks for more pages
 * after a reload shrank the list.
 */
#include "app/crm/deals/panel/deals_column.h"

#include "app/crm/contacts/followups/ui/followup_timeline_state.h"
#include "app/crm/deals/panel/client_panel_tabs.h"
#include "app/crm/deals/panel/deal_bar.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/theme_provider.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

constexpr int addButtonInset = 20;

bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// A centred message in a column (the stand-in list states and tab bodies).
QWidget *centredNote(Glyph glyph, const QString &text, QWidget *action = nullptr)
{
    // The holder is returned without a parent, so the caller has to give it one; a passed action
    // is taken over by the holder.
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(IconButton::mark(glyph, 40, &AppPalette::textTertiary, holder), 0, Qt::AlignCenter);
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return textStyle(14, 400, p.textSecondary); }, holder);
    label->setObjectName(QStringLiteral("centredNoteText"));
    column->addWidget(label, 0, Qt::AlignCenter);
    if (action) {
        action->setParent(holder);
        column->addWidget(action, 0, Qt::AlignCenter);
    }
    column->addStretch();
    return holder;
}

void crossFadeIn(QWidget *widget)
{
    const int ms = motion::duration(200);
    if (ms <= 0)
        return;
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setDuration(ms);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<QWidget> guard(widget);
    QObject::connect(fade, &QPropertyAnimation::finished, widget, [guard] {
        // Removing the effect deletes it and lets the widget paint directly again instead of
        // through an offscreen image. The animation belongs to the widget, so a body deleted in
        // mid fade takes it along.
        if (guard)
            guard->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

// ---------------------------------------------------------------- paging scope

FollowupPagingScope::FollowupPagingScope(std::function<void()> loadMore, QObject *parent)
    : QObject(parent)
    , m_loadMore(std::move(loadMore))
{
}

void FollowupPagingScope::update(int count, bool hasMore, bool busy)
{
    // A negative m_count means no count was seen yet, so the first update never reads as a shrink.
    // If 30 entries drop to 4, automatic loading starts, and it goes on over later updates until a
    // page's worth is there or no more pages exist.
    if (m_count >= 0 && count < m_count)
        m_autoLoading = true; // a reload shrank the list
    // Comes after the shrink test so that it wins: a list that shrank but still fills a page, or
    // has no more pages, loads nothing by itself.
    if (!hasMore || count >= FollowupPager::pageSize)
        m_autoLoading = false;
    m_count = count;
    m_hasMore = hasMore;
    m_busy = busy;
    if (busy)
        m_asked = false;
    askIfWanted();
}

void FollowupPagingScope::askIfWanted()
{
    if (!m_autoLoading || m_busy || !m_hasMore || m_asked || !m_loadMore)
        return;
    // Once per state: the busy flag that follows clears the mark.
    m_asked = true;
    QPointer<FollowupPagingScope> self(this);
    // Deferred to the event loop, so that loadMore does not run inside the refresh that called
    // update. The state may have moved on by then, hence the second look at busy and hasMore.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_busy && self->m_hasMore && self->m_loadMore)
            self->m_loadMore();
        // The call may have destroyed the scope, so the pointer is tested again. Clearing the mark
        // here too lets a later update ask again when the call led to no busy state.
        if (self)
            self->m_asked = false;
    });
}

// ---------------------------------------------------------------- stage panel

ProjectStagePanel::ProjectStagePanel(Project deal, const DealPanelParts &parts, DealsPanelActions actions,
                                     const FollowupTimelineState *timeline, QWidget *parent)
    : QWidget(parent)
    , m_deal(std::move(deal))
    , m_parts(parts)
    , m_actions(std::move(actions))
    , m_timeline(timeline)
{
    setObjectName(QStringLiteral("projectStagePanel"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_scope = new FollowupPagingScope(m_actions.loadMoreFollowups, this);
    if (m_parts.addFollowupButton) {
        // Reads m_deal when pressed, so the action gets the deal as last refreshed, not the one
        // the panel was built with.
        m_add = m_parts.addFollowupButton([this] {
            if (m_actions.addFollowup)
                m_actions.addFollowup(m_deal);
        });
        if (m_add) {
            m_add->setParent(this);
            m_add->setObjectName(QStringLiteral("addFollowupButton"));
        }
    }
}

void ProjectStagePanel::rebuildHeader(const DealsPanelState &state)
{
    const bool isDefault = state.defaultProjectId && *state.defaultProjectId == m_deal.id;
    // The card is kept while the default flag, the stage and the name are the same; the name is
    // stored on the card itself as a property. Without this test each refresh, even for a
    // follow-up page, would build the card anew.
    if (m_header && m_headerDefault == isDefault && m_headerStage == m_deal.salesStage
        && m_header->property("dealName").toString() == m_deal.name)
        return;
    if (m_header) {
        m_header->hide();
        m_header->deleteLater();
        m_header = nullptr;
    }
    m_headerDefault = isDefault;
    m_headerStage = m_deal.salesStage;
    QWidget *summary = nullptr;
    if (!isOpenProject(m_deal) && m_parts.summaryButton)
        summary = m_parts.summaryButton(m_deal);
    // The card gets the summary button to hold. With no card to hold it, the button is deleted
    // here, as nothing else owns it.
    if (m_parts.headerCard)
        m_header = m_parts.headerCard(m_deal, isDefault, summary);
    else
        delete summary;
    if (m_header) {
        m_header->setParent(this);
        m_header->setProperty("dealName", m_deal.name);
        ThemeProvider::restyleTree(m_header);
        m_column->insertWidget(0, m_header);
    }
}

QWidget *ProjectStagePanel::makeLoadMoreRow(bool loading)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("loadMoreRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    if (loading) {
        line->addWidget(new BusyRing(16, row), 0, Qt::AlignCenter);
    } else {
        auto *more = new TextButton(QStringLiteral("加载更多跟进记录"), m_actions.loadMoreFollowups, row);
        more->setObjectName(QStringLiteral("loadMoreButton"));
        more->setLabelSize(13);
        line->addWidget(more, 0, Qt::AlignCenter);
    }
    row->setFixedHeight(44);
    return row;
}

QString ProjectStagePanel::loadMoreText() const
{
    if (!m_list || !m_list->footer())
        return {};
    const auto *button = m_list->footer()->findChild<TextButton *>(QStringLiteral("loadMoreButton"));
    return button ? button->label() : QString();
}

void ProjectStagePanel::setBodyWidget(QWidget *widget, Body body)
{
    m_body = body;
    if (m_bodyWidget == widget)
        return;
    if (m_bodyWidget) {
        // m_list points at the body about to be deleted. Cleared, it makes refresh build a new
        // list instead of filling the old one.
        if (m_bodyWidget == m_list)
            m_list = nullptr;
        m_bodyWidget->hide();
        // Deleted later because the call may come from a click inside the old body, such as the
        // retry of the error view.
        m_bodyWidget->deleteLater();
    }
    m_bodyWidget = widget;
    if (widget) {
        widget->setParent(this);
        ThemeProvider::restyleTree(widget);
        m_column->addWidget(widget, 1);
        widget->show();
    }
    // The new body was added on top of its siblings and would cover the button.
    if (m_add)
        m_add->raise();
}

void ProjectStagePanel::refresh(const DealsPanelState &state)
{
    // Done first, as the header and the rows below are made from m_deal. A state with another deal
    // selected leaves it as it is.
    if (state.selectedDeal && state.selectedDeal->id == m_deal.id)
        m_deal = *state.selectedDeal;
    rebuildHeader(state);
    const bool isDefault = state.defaultProjectId && *state.defaultProjectId == m_deal.id;
    const std::vector<Followup> &all = m_timeline->followups();
    std::vector<FollowupCardInputs> rows =
        followupCardRows(all, m_deal, isDefault, state.deals, m_parts.isStageChange, m_parts.stageChangeKind);
    const bool failed = present(m_timeline->error());
    const bool loadingMore = m_timeline->isLoadingMore() || m_timeline->pager().loading;
    const bool hasMore = m_timeline->hasMore();

    // A failure with rows in hand keeps them and adds the banner; with none, the error view can
    // take the whole body further down.
    const bool wantBanner = !rows.empty() && failed;
    if (wantBanner && !m_banner) {
        auto *banner = new FollowupRefreshFailedBanner(m_actions.reloadFollowups, this);
        auto *holder = new QWidget(this);
        auto *margins = new QVBoxLayout(holder);
        margins->setContentsMargins(20, 8, 20, 0);
        margins->addWidget(banner);
        m_banner = holder;
        ThemeProvider::restyleTree(holder);
        m_column->insertWidget(m_header ? 1 : 0, holder);
    } else if (!wantBanner && m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }

    // Rows can be empty while more pages exist. The list then holds just its footer, so loading
    // can go on instead of the empty view claiming there is nothing.
    if (!rows.empty() || (!failed && !m_timeline->isLoading() && hasMore)) {
        if (!m_list) {
            const DealPanelParts *parts = &m_parts;
            FollowupCardActions cardActions = m_actions.card;
            auto *list = new FollowupTimelineList([parts, cardActions](const FollowupCardInputs &row, QWidget *parent) {
                return new FollowupTimelineCard(row, parts->card, cardActions, parent);
            });
            setBodyWidget(list, Body::list);
            m_list = list;
            // Without a value it differs from both true and false, so the new list gets its footer
            // below if there are more pages.
            m_footerLoading.reset();
        }
        m_body = rows.empty() ? Body::loadMoreOnly : Body::list;
        m_list->setRows(std::move(rows));
        if (!hasMore) {
            m_list->setFooter(nullptr);
            m_footerLoading.reset();
        } else if (m_footerLoading != loadingMore) {
            m_list->setFooter(makeLoadMoreRow(loadingMore));
            m_footerLoading = loadingMore;
        }
    } else if (failed && m_parts.followupsError) {
        if (m_body != Body::error)
            setBodyWidget(m_parts.followupsError(*m_timeline->error(), m_actions.reloadFollowups), Body::error);
    } else if (m_timeline->isLoading()) {
        if (m_body != Body::loading) {
            auto *holder = new QWidget;
            auto *centre = new QVBoxLayout(holder);
            centre->addStretch();
            centre->addWidget(new BusyRing(28, holder), 0, Qt::AlignCenter);
            centre->addStretch();
            setBodyWidget(holder, Body::loading);
        }
    } else if (m_body != Body::empty || !m_bodyWidget) {
        setBodyWidget(m_parts.followupsEmpty ? m_parts.followupsEmpty() : new QWidget, Body::empty);
    }
    // Passes the size of the whole timeline, not the number of this deal's rows. The first load
    // counts as busy too, so no further page is asked for during it.
    m_scope->update(int(all.size()), hasMore, loadingMore || m_timeline->isLoading());
    placeAddButton();
}

void ProjectStagePanel::placeAddButton()
{
    if (!m_add)
        return;
    const QSize size = m_add->sizeHint();
    // In a panel of 600 by 400, a button of 120 by 40 goes to x = 600 - 20 - 120 = 460 and y = 400
    // - 20 - 40 = 340.
    m_add->setGeometry(width() - addButtonInset - size.width(), height() - addButtonInset - size.height(), size.width(),
                       size.height());
    m_add->raise();
    m_add->show();
}

void ProjectStagePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

// ---------------------------------------------------------------- column

DealsColumn::DealsColumn(DealPanelParts parts, DealsPanelActions actions, const FollowupTimelineState *timeline,
                         QWidget *parent)
    : QWidget(parent)
    , m_parts(std::move(parts))
    , m_actions(std::move(actions))
    , m_timeline(timeline)
{
    setObjectName(QStringLiteral("dealsColumn"));
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    m_skeleton = new QWidget(this);
    auto *skeleton = new QVBoxLayout(m_skeleton);
    skeleton->setContentsMargins(20, 16, 20, 16);
    skeleton->addWidget(new SkeletonRows(3, m_skeleton));
    skeleton->addStretch();
    // The first page added becomes the current one, so the skeleton shows until the first refresh.
    m_pages->addWidget(m_skeleton);

    auto *retry = new CorvanaButton(QStringLiteral("重试"), [this] {
        if (m_actions.reloadProjects)
            m_actions.reloadProjects();
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    retry->setObjectName(QStringLiteral("retryDealsButton"));
    m_error = centredNote(Glyph::cloudOff, QString(), retry);
    m_error->setParent(this);
    m_errorText = m_error->findChild<StyledLabel *>(QStringLiteral("centredNoteText"));
    m_pages->addWidget(m_error);

    m_main = new QWidget(this);
    m_mainColumn = new QVBoxLayout(m_main);
    m_mainColumn->setContentsMargins(0, 0, 0, 0);
    m_mainColumn->setSpacing(0);
    m_tabs = new ClientPanelTabs([this](int i) {
        if (m_actions.showTab)
            m_actions.showTab(i);
    }, m_main);
    m_tabs->setObjectName(QStringLiteral("dealsTabRow"));
    m_tabs->setContentsMargins(0, 0, 0, 0);
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(12, 8, 12, 0);
    tabRow->addWidget(m_tabs);
    m_mainColumn->addLayout(tabRow);
    m_pages->addWidget(m_main);
}

void DealsColumn::setBody(QWidget *widget, Body body)
{
    m_body = body;
    if (m_bodyWidget == widget)
        return;
    if (m_bodyWidget) {
        if (m_bodyWidget == m_panel)
            m_panel = nullptr;
        m_bodyWidget->hide();
        m_bodyWidget->deleteLater();
    }
    m_bodyWidget = widget;
    widget->setParent(m_main);
    ThemeProvider::restyleTree(widget);
    m_mainColumn->addWidget(widget, 1);
    widget->show();
    crossFadeIn(widget);
}

void DealsColumn::refresh(const DealsPanelState &state)
{
    if (state.dealsLoading) {
        m_pages->setCurrentWidget(m_skeleton);
        // The old body stays on the hidden main page, but m_body no longer matches it, so the next
        // refresh that reaches the main page builds a new one, even for the same deal.
        m_body = Body::loading;
        return;
    }
    if (present(state.dealsError)) {
        m_errorText->setText(*state.dealsError);
        m_pages->setCurrentWidget(m_error);
        m_body = Body::error;
        return;
    }
    m_pages->setCurrentWidget(m_main);
    m_tabs->setCounts(int(state.deals.size()), state.contractsCount, state.assetsCount);
    // Assets win if both flags are set, in step with the body chosen below; the numbers are those
    // of ClientPanelTabs::Cell.
    m_tabs->setSelectedIndex(state.assetsShown ? 2 : state.contractsShown ? 1 : 0);

    const bool dealsTab = !state.assetsShown && !state.contractsShown;
    // The bar is made again only when what it shows changed (a follow-up page leaves it alone).
    QString barKey;
    if (dealsTab) {
        // Selected index 0, default d2 and two deals give 0|d2|d1:Roof:won|d2:Lift:won. The stage
        // is part of the key because it decides whether a deal is a chip or a history entry.
        barKey = QString::number(state.selectedDeal ? state.selectedIndex : -1) + QLatin1Char('|')
                 + state.defaultProjectId.value_or(QString());
        for (const Project &deal : state.deals)
            barKey += QLatin1Char('|') + deal.id + QLatin1Char(':') + deal.name + QLatin1Char(':') + deal.salesStage;
    }
    // DealBar takes its content only in the constructor, so a changed key means a new bar; the
    // other tabs have none.
    if (m_bar && (!dealsTab || barKey != m_barKey)) {
        m_bar->hide();
        m_bar->deleteLater();
        m_bar = nullptr;
    }
    m_barKey = barKey;
    if (dealsTab && !m_bar) {
        DealBar::Actions bar{m_actions.selectProjectAt, m_actions.startCreateProject};
        m_bar = new DealBar(state.deals, state.selectedDeal ? state.selectedIndex : -1, state.defaultProjectId, bar, m_main);
        ThemeProvider::restyleTree(m_bar);
        // Above the divider, under the tabs.
        m_mainColumn->insertWidget(1, m_bar);
    }

    if (state.assetsShown) {
        if (m_body != Body::assets)
            setBody(m_parts.assetsView ? m_parts.assetsView() : new QWidget, Body::assets);
    } else if (state.contractsShown) {
        const bool wantSkeleton = state.contractsLoading;
        // The first test shields the second: m_bodyWidget is read only when m_body says a
        // contracts body exists. The real view has no skeleton property set here, which reads as
        // false. So revision 3 while loading shows the skeleton, the end of loading swaps in the
        // view, and revision 4 builds the view again.
        if (m_body != Body::contracts || m_bodyWidget->property("skeleton").toBool() != wantSkeleton
            || m_contractsRevision != state.contractsRevision) {
            m_contractsRevision = state.contractsRevision;
            QWidget *view = nullptr;
            if (wantSkeleton) {
                view = new QWidget;
                auto *column = new QVBoxLayout(view);
                column->setContentsMargins(20, 16, 20, 16);
                column->addWidget(new SkeletonRows(3, view));
                column->addStretch();
                view->setProperty("skeleton", true);
            } else {
                view = m_parts.contractsView ? m_parts.contractsView() : new QWidget;
            }
            setBody(view, Body::contracts);
        }
    } else if (!state.selectedDeal) {
        if (m_body != Body::noDeals)
            setBody(new NoDealsState(m_actions.startCreateProject), Body::noDeals);
    } else {
        if (!m_panel || m_body != Body::deal || m_panel->deal().id != state.selectedDeal->id) {
            auto *panel = new ProjectStagePanel(*state.selectedDeal, m_parts, m_actions, m_timeline);
            setBody(panel, Body::deal);
            m_panel = panel;
        }
        // Needed for a new panel too, as its constructor makes neither header nor body.
        m_panel->refresh(state);
    }
}

} // namespace corvana

#include "moc_deals_column.cpp"
