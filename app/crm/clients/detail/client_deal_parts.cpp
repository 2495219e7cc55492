/*
 * Builds the set of factories and rules the deal column uses to make its widgets. Nothing is
 * constructed during the call: the returned lambdas run later, when the column needs a badge, a
 * banner, a header card or an empty state. They hold copies of the page's callbacks, so they stay
 * usable after the argument is gone. The contracts, assets and summary callbacks pass through
 * unchanged and may be empty.
 */
#include "app/crm/clients/detail/client_deal_parts.h"

#include "app/crm/contacts/followups/attachment_transfer.h"
#include "app/crm/deals/stages/stage_change.h"
#include "app/crm/deals/widgets/project_followup_states.h"
#include "app/crm/deals/widgets/project_header_card.h"
#include "app/crm/deals/widgets/screenshot_thumbnails.h"
#include "app/crm/deals/widgets/stage_marks.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/collapsible_text.h"
#include "app/ui_kit/text_styles.h"

namespace corvana {

DealPanelParts clientDealPanelParts(ClientDealPartsActions actions)
{
    DealPanelParts parts;
    // The getter is kept rather than its result, so a base address that changes later is picked up
    // by the next strip or thumbnail. An empty getter yields an empty base.
    auto baseUrl = actions.baseUrl;
    parts.card.stageBadge = [](const QString &stage, bool) -> QWidget * { return new ProjectStageBadge(stage); };
    parts.card.stageChangeBanner = [](const QString &kind, const QString &older, const QString &newer) -> QWidget * {
        return new StageChangeBanner(kind, older, newer);
    };
    parts.card.screenshots = [baseUrl](const Followup &followup) -> QWidget * {
        // Null tells the card that this follow-up has no strip, so no empty widget takes up room.
        if (!followupHasScreenshots(followup))
            return nullptr;
        return new ScreenshotThumbnails(followup, baseUrl ? baseUrl() : QString());
    };
    parts.card.expandableText = [](const QString &text, bool italic) -> QWidget * {
        return new CollapsibleText(text, [italic](const AppPalette &p) {
            TextStyle style = textStyle(13, 400, italic ? p.textSecondary : p.textPrimary);
            style.font.setItalic(italic);
            return style;
        });
    };
    parts.card.thumbnailAddress = [baseUrl](const FollowupAttachment &a) {
        return attachmentAddress(baseUrl ? baseUrl() : QString(), a.thumbnailUrl.value_or(QString()));
    };
    parts.headerCard = [actions](const Project &deal, bool isDefault, QWidget *summaryButton) -> QWidget * {
        ProjectHeaderCard::Actions card;
        // The handler owns copies of the callback and of the deal, because the reference passed to
        // this factory need not last until the tap. An unset callback turns the tap into a no-op.
        card.setDefault = [run = actions.setDefault, deal] {
            if (run)
                run(deal);
        };
        card.edit = [run = actions.edit, deal] {
            if (run)
                run(deal);
        };
        card.remove = [run = actions.remove, deal] {
            if (run)
                run(deal);
        };
        return new ProjectHeaderCard(deal, isDefault, std::move(card), summaryButton);
    };
    parts.summaryButton = actions.summaryButton;
    parts.followupsEmpty = []() -> QWidget * { return new ProjectFollowupsEmpty; };
    parts.followupsError = [](const QString &message, std::function<void()> retry) -> QWidget * {
        return new ProjectFollowupsError(message, std::move(retry));
    };
    parts.addFollowupButton = [](std::function<void()> onPress) -> QWidget * {
        return new AddFollowupButton(std::move(onPress));
    };
    parts.isStageChange = [](const std::optional<QString> &newer, const std::optional<QString> &older) {
        return isStageChange(newer, older);
    };
    parts.stageChangeKind = [](const std::optional<QString> &newer, const std::optional<QString> &older) {
        return stageChangeKind(newer, older);
    };
    parts.contractsView = actions.contractsView;
    parts.assetsView = actions.assetsView;
    return parts;
}

} // namespace corvana
