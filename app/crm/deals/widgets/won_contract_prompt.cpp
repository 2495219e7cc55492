/*
 * Leads the user from a deal that was just won to creating its contract. handleWonContractChoice
 * waits, checks the stored list of muted deals, shows the prompt and acts on the answer: "never"
 * adds the deal to the list, "create" goes on to openContractCreation, and anything else ends
 * there. These flows are coroutines that can outlive the page, so after a pause they ask whether
 * it is still shown before they open a dialog on it. The pauses come from one process-wide value,
 * and the muted deals live in PreferencesStore.
 */
#include "app/crm/deals/widgets/won_contract_prompt.h"

#include "app/core/preferences_store.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/toast.h"

#include <qcoro/qcorotimer.h>

#include <array>

namespace corvana {

namespace {

WonPromptTimings &timings()
{
    static WonPromptTimings value;
    return value;
}

// The values double as indexes into answerTexts(), so both must keep the same order.
enum PromptCode { dismissed = 0, create = 1, later = 2, never = 3 };

const std::array<QString, 4> &answerTexts()
{
    static const std::array<QString, 4> texts{QString(), QStringLiteral("create"), QStringLiteral("later"),
                                              QStringLiteral("never")};
    return texts;
}

} // namespace

void setWonPromptTimings(WonPromptTimings value)
{
    timings() = value;
}

QCoro::Task<> openContractCreation(DealPage page, QString dealId, QString dealName)
{
    auto pause = QCoro::sleepFor(timings().beforeContract);
    co_await pause;
    if (!page.isShown())
        co_return;
    const auto dialog = ShellRegistry::instance().slot<AreaSlot::contractCreation>();
    if (!dialog)
        co_return;
    // The client is asked for only after the pause, so the dialog gets the page's value at that
    // moment; a page without the callback passes a default Client.
    auto creating = dialog(page.context, page.client ? page.client() : Client{}, dealId, dealName);
    const bool created = co_await creating;
    // The hub's contract tab follows even when the page was closed meanwhile.
    if (created && page.hubRefresh)
        page.hubRefresh();
    if (!created || !page.isShown())
        co_return;
    showSuccessToast(page.context, QStringLiteral("合同已与商机关联，系统将在到期前发送提醒通知"),
                     TitleOption{QStringLiteral("合同创建成功")});
    if (page.reloadProjectsAndContracts) {
        auto reloading = page.reloadProjectsAndContracts();
        co_await reloading;
    }
}

QCoro::Task<std::optional<QString>> wonContractPromptDialog(QWidget *context, QString dealName)
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    // Builds a handler that ends the route with the given code. The QPointer turns a late call
    // into a no-op once the route is gone, and isFinished() lets the first answer stand when a
    // second one arrives.
    auto answer = [guard](int code) {
        return [guard, code] {
            if (guard && !guard->isFinished())
                guard->finish(code);
        };
    };
    auto *never = new TextButton(QStringLiteral("不再提醒"), answer(PromptCode::never));
    auto *later = new TextButton(QStringLiteral("暂不"), answer(PromptCode::later));
    auto *create = new CorvanaButton(QStringLiteral("立即创建"), answer(PromptCode::create),
                                     CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    never->setObjectName(QStringLiteral("neverButton"));
    later->setObjectName(QStringLiteral("laterButton"));
    create->setObjectName(QStringLiteral("createButton"));
    DialogFrame::Options options;
    options.title = QStringLiteral("商机已赢单");
    options.content = DialogFrame::bodyText(QStringLiteral("「") + dealName + QStringLiteral("」已推进到")
                                            + salesStageLabel(QStringLiteral("won")) + QStringLiteral("。是否立即创建合同？"));
    options.actions = {never, later, create};
    route->setContent(new DialogFrame(std::move(options)));
    route->setOnDismiss(answer(PromptCode::dismissed));
    route->present();
    auto answering = route->answer();
    const int code = co_await answering;
    // Only 1 to 3 count as answers: 2 passes and returns answerTexts()[2], "later", while 0
    // returns none.
    if (code <= PromptCode::dismissed || code > PromptCode::never)
        co_return std::nullopt;
    co_return answerTexts()[size_t(code)];
}

bool isWonContractPromptDismissed(const PreferencesStore &preferences, const QString &dealId)
{
    return preferences.getStringList(kWonPromptDismissedKey).value_or(QStringList()).contains(dealId);
}

void dismissWonContractPrompt(PreferencesStore &preferences, const QString &dealId)
{
    QStringList ids = preferences.getStringList(kWonPromptDismissedKey).value_or(QStringList());
    // Removing first keeps each id in the list once: muting a, b and then a again leaves b, a.
    ids.removeAll(dealId);
    ids.append(dealId);
    preferences.setStringList(kWonPromptDismissedKey, ids);
    if (preferences.containsKey(kWonPromptDismissedLegacyKey))
        preferences.remove(kWonPromptDismissedLegacyKey);
}

QCoro::Task<> handleWonContractChoice(DealPage page, QString dealId, QString dealName)
{
    auto pause = QCoro::sleepFor(timings().beforePrompt);
    co_await pause;
    // Checked after the pause, so a page closed or a deal muted in the meantime gets no prompt.
    if (!page.isShown() || isWonContractPromptDismissed(PreferencesStore::instance(), dealId))
        co_return;
    auto asking = wonContractPromptDialog(page.context, dealName);
    const std::optional<QString> choice = co_await asking;
    // An empty choice equals neither text. Like "later", it stores nothing, so the next call for
    // this deal can ask again.
    if (choice == u"never") {
        dismissWonContractPrompt(PreferencesStore::instance(), dealId);
    } else if (choice == u"create") {
        auto opening = openContractCreation(page, dealId, dealName);
        co_await opening;
    }
}

} // namespace corvana
