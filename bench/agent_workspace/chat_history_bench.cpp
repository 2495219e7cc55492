// The on-device chat history (ChatHistoryStore): the debounced save of a
// partner's conversation after one more message, and a reopen (load, cached),
// with a 200-entry history while the preferences file also holds nine other
// partners' 200-entry histories (the store rewrites its whole file at every
// change). Floor in the same run: the same history text dumped and parsed by
// the JSON library, and the same whole file written with QSaveFile. The save's
// time on the UI thread is reported on its own.
// Run by hand: build/bench/agent_workspace/bench-chat-history.

#include "app/agent/engine/routing/workspace_history.h"
#include "app/agent/workspace/session/chat_history_store.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/core/feature_flags.h"
#include "app/core/json.h"
#include "app/core/preferences_store.h"
#include "bench/bench_median.h"
#include "bench/bench_timing.h"
#include "tests/support/test_env.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>
#include <vector>

using namespace corvana;
using namespace corvana::test;
using corvana::bench::elapsedMs;

namespace {

constexpr int entriesPerPartner = 200;
constexpr int otherPartners = 9;
constexpr int rounds = 21;
const QString benchPartner = QStringLiteral("p-bench");

Json historyOf(const QString &partner)
{
    Json list = Json::array();
    for (int i = 0; i < entriesPerPartner; ++i) {
        ChatMessage m(partner + QString::number(i), i % 2 ? ChatMessageType::agentText : ChatMessageType::userText,
                      DateTime::now(), MessageStatus::sent);
        m.text = i % 2 ? QStringLiteral("好的，先跟进华东区域的三位客户：张总、李总和王总，再整理本周报价单并发给采购部。")
                       : QStringLiteral("这周要跟进哪些客户？");
        list.push_back(ChatHistoryStore::toJson(m));
    }
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestEnv env;
    const QString prefsPath = env.path(QStringLiteral("prefs.json"));
    PreferencesStore::resetInstanceForTests(prefsPath);
    FeatureFlags::setLocalAgent(true);
    UserTierState::set(UserTier::free);
    PreferencesStore &prefs = PreferencesStore::instance();
    for (int i = 0; i < otherPartners; ++i) {
        const QString other = QStringLiteral("p-other-%1").arg(i);
        prefs.setString(localChatHistoryPrefix + other, json::dump(historyOf(other)));
    }
    const QString stored = json::dump(historyOf(benchPartner));
    prefs.setString(localChatHistoryPrefix + benchPartner, stored);

    AgentWorkspaceModel model(nullptr, nullptr);
    model.selectPartnerId(benchPartner);
    ChatHistoryStore::load(benchPartner);
    model.replaceAllMessages(ChatHistoryStore::cached(benchPartner).value_or(QList<ChatMessage>()));

    std::vector<double> saves, reopens, floors, ratios, stores;
    qsizetype shown = 0;
    std::size_t kept = 0;
    for (int round = 0; round < rounds; ++round) {
        ChatMessage next(QStringLiteral("n") + QString::number(round), ChatMessageType::userText, DateTime::now(),
                         MessageStatus::sent);
        next.text = QStringLiteral("再查一下张总的报价");
        model.addMessage(next);
        // The debounce's 800 ms are waiting, not work: the save is the timer's run.
        const double save = elapsedMs([&] { model.flushHistorySave(); });
        const double reopen = elapsedMs([&] {
            ChatHistoryStore::load(benchPartner);
            shown = ChatHistoryStore::cached(benchPartner).value_or(QList<ChatMessage>()).size();
        });
        const QString text = prefs.getString(localChatHistoryPrefix + benchPartner).value_or(QString());
        kept = json::parse(text).value_or(Json::array()).size();
        // The store's share of the save: the same text written again.
        stores.push_back(elapsedMs([&] { prefs.setString(localChatHistoryPrefix + benchPartner, text); }));
        QFile file(prefsPath);
        file.open(QIODevice::ReadOnly);
        const QByteArray whole = file.readAll();
        const double floor = elapsedMs([&] {
            const Json parsed = json::parse(text).value_or(Json());
            const QString again = json::dump(parsed);
            QSaveFile out(prefsPath + QStringLiteral(".floor"));
            out.open(QIODevice::WriteOnly);
            out.write(whole);
            out.commit();
            Q_UNUSED(again)
        });
        saves.push_back(save);
        reopens.push_back(reopen);
        floors.push_back(floor);
        ratios.push_back((save + reopen) / floor);
    }
    std::printf("preferences file: %d partners x %d entries\n", otherPartners + 1, entriesPerPartner);
    std::printf("save (UI thread) %.2f ms + reopen (load, cached: %lld shown) %.2f ms; floor (dump + parse of the "
                "history, QSaveFile of the whole file) %.2f ms: %.2fx (goal <= 1.3x)\n",
                bench::median(saves), static_cast<long long>(shown), bench::median(reopens), bench::median(floors),
                bench::median(ratios));
    std::printf("of the save, the preferences store's rewrite of its whole file: %.2f ms\n", bench::median(stores));
    UserTierState::reset();
    FeatureFlags::setLocalAgent(false);
    PreferencesStore::resetInstanceForTests();
    return shown == chatHistoryReadLimit && kept == std::size_t(entriesPerPartner) ? 0 : 1;
}
