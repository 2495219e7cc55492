#pragma once

#include "app/crm/contacts/followups/followup.h"
#include "app/ui_kit/lazy_card_list.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace corvana {

class CorvanaButton;

// What one card shows besides its follow-up; the list computes it from the
// neighbours, so an unchanged card compares equal on a reload.
struct FollowupCardInputs
{
    Followup followup{};
    bool firstOfDay = true;
    bool lastOfDay = true;
    bool stageChanged = false;
    std::optional<QString> olderStage{};
    QString changeKind = QStringLiteral("none");
    // The deal's stage now (the deal lookup's answer for the follow-up's deal).
    std::optional<QString> dealStage{};
};
[[nodiscard]] bool sameCardInputs(const FollowupCardInputs &a, const FollowupCardInputs &b);

// The pieces a card takes from the deal views; each may give null for nothing.
struct FollowupCardParts
{
    // A stage pill; withLabel false is the bare badge of the deal's stage.
    std::function<QWidget *(const QString &stage, bool withLabel)> stageBadge{};
    std::function<QWidget *(const QString &kind, const QString &older, const QString &newer)> stageChangeBanner{};
    std::function<QWidget *(const Followup &followup)> screenshots{};
    // A long text collapsed with "展开" / "收起".
    std::function<QWidget *(const QString &text, bool italic)> expandableText{};
    // A thumbnail as the tile loads it; empty for none.
    std::function<QString(const FollowupAttachment &attachment)> thumbnailAddress{};
};

struct FollowupCardActions
{
    std::function<void(const Followup &)> edit{};
    std::function<void(const Followup &)> remove{};
    std::function<void(const FollowupAttachment &)> openAttachment{};
};

// "AI" for a follow-up from a screenshot or an AI source, else "手".
[[nodiscard]] QString followupSourceBadge(const Followup &followup);
// "M月D日" in local time.
[[nodiscard]] QString followupDayText(const DateTime &at);
// The screenshot strip has something to show.
[[nodiscard]] bool followupHasScreenshots(const Followup &followup);

// One follow-up of the timeline: time column, node, and the body with its
// sections (stage change, header, summary, screenshots, details, attachments).
class FollowupTimelineCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int timeColumnWidth = 72;

    FollowupTimelineCard(FollowupCardInputs inputs, const FollowupCardParts &parts, FollowupCardActions actions,
                         QWidget *parent = nullptr);

    [[nodiscard]] const FollowupCardInputs &inputs() const { return m_inputs; }
    [[nodiscard]] bool showsStageChange() const;
    [[nodiscard]] QStringList timeTexts() const;
    [[nodiscard]] QString editedTooltip() const;
    [[nodiscard]] QString sourceText() const;
    [[nodiscard]] bool showsEmpty() const;
    [[nodiscard]] QWidget *body() const { return m_body; }
    [[nodiscard]] QWidget *nodeLine() const { return m_line; }
    // The node's colour: accent on a day's first card, border otherwise, warning with a stage change.
    [[nodiscard]] QColor nodeColor() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

private:
    QWidget *buildTimeColumn();
    QWidget *buildBody(const FollowupCardParts &parts);

    FollowupCardInputs m_inputs;
    FollowupCardActions m_actions;
    QWidget *m_time = nullptr;
    QWidget *m_node = nullptr;
    QWidget *m_line = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_edited = nullptr;
    QWidget *m_empty = nullptr;
};

// Over a non-empty list whose refresh failed: the older data stays on screen.
class FollowupRefreshFailedBanner : public QWidget
{
    Q_OBJECT
public:
    explicit FollowupRefreshFailedBanner(std::function<void()> onRetry, QWidget *parent = nullptr);
    [[nodiscard]] CorvanaButton *retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CorvanaButton *m_retry = nullptr;
};

// The scrolling timeline over the lazy card list: cards are made for the rows
// in view, and a card whose inputs did not change is kept on a reload.
class FollowupTimelineList : public LazyCardList
{
    Q_OBJECT
public:
    using CardFactory = std::function<FollowupTimelineCard *(const FollowupCardInputs &, QWidget *parent)>;
    static constexpr int estimatedRowHeight = LazyCardList::defaultEstimatedRowHeight;

    explicit FollowupTimelineList(CardFactory factory, QWidget *parent = nullptr);

    void setRows(std::vector<FollowupCardInputs> rows);
    [[nodiscard]] QList<FollowupTimelineCard *> builtCards() const;
    [[nodiscard]] FollowupTimelineCard *cardFor(const QString &followupId) const;

private:
    std::vector<FollowupCardInputs> m_rows;
};

} // namespace corvana
