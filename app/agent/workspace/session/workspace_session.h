#pragma once

#include "app/agent/partners/partner.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/agent/workspace/session/chat_message.h"
#include "app/agent/workspace/session/send_flow.h"
#include "app/agent/workspace/session/stream_recovery.h"
#include "app/core/json.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace corvana {

class AgentWorkspaceModel;
class ComposerHandle;
class ConfirmCardController;


// The workspace page without its widgets: the controller, the model, the
// start-up load, partner and conversation switching, the send of a turn and
// the error toast. A late result (moved generation, another partner
// selected, page closed) is dropped.
class WorkspaceSession : public QObject
{
    Q_OBJECT
public:
    // What the session asks of the backend and of later screens; every unset
    // member falls back to the shared client's call.
    struct Services
    {
        std::function<QCoro::Task<std::optional<Json>>()> fetchBrief;
        // The action records; null when they could not be read.
        std::function<QCoro::Task<Json>()> listActions;
        std::function<QCoro::Task<std::optional<std::vector<Partner>>>()> listPartners;
        std::function<QCoro::Task<ServerConversation>(QString)> loadServerConversation;
        // The create-partner dialog: the new partner, or none when cancelled.
        std::function<QCoro::Task<std::optional<Partner>>(QWidget *)> createPartnerPanel;
        std::function<QCoro::Task<std::optional<int>>(QString)> sessionFileCount;
        CloudStreamOpener openStream;
        std::function<void(QString)> interruptRemote;
        // The first-start import again (at most once per 300 s).
        std::function<bool()> retryLocalDataImport;
    };

    WorkspaceSession(QWidget *context, Services services = {}, AgentWorkspace::TurnFunction turn = {},
                     std::unique_ptr<AgentRouter> router = nullptr, QObject *parent = nullptr);
    ~WorkspaceSession() override;

    [[nodiscard]] AgentWorkspace *controller() const { return m_controller; }
    [[nodiscard]] AgentWorkspaceModel *model() const { return m_model; }
    // Confirm cards' decisions, the refresh after agent writes and rollbacks.
    [[nodiscard]] ConfirmCardController *confirmCards() const { return m_confirmCards; }
    // The routed callbacks of a partner's conversation outside a turn.
    [[nodiscard]] TurnCallbacks callbacksFor(const QString &partnerId) { return makeTurnCallbacks(partnerId, nullptr); }
    [[nodiscard]] QWidget *context() const { return m_context; }
    [[nodiscard]] const Services &services() const { return m_services; }
    void setComposer(ComposerHandle *composer) { m_composer = composer; }
    [[nodiscard]] ComposerHandle *composer() const { return m_composer; }
    // The client and pending item every cloud request carries.
    void setPageParameters(PageParameters parameters) { m_parameters = std::move(parameters); }

    QCoro::Task<> bootstrapWorkspace();
    QCoro::Task<> switchPartner(QString partnerId);
    QCoro::Task<> openConversation(QString partnerId);
    QCoro::Task<> createPartnerFromWorkspace();
    QCoro::Task<> refreshPartnerList(std::optional<QString> newPartnerId = std::nullopt);
    QCoro::Task<> loadSessionTrust(QString partnerId);
    QCoro::Task<> loadSessionFileCount(QString partnerId);
    void showBackgroundFailureNotice();
    // Error toast, the same text at most once per 1000 ms.
    void showError(const QString &text);
    void setMessageStatus(const QString &id, MessageStatus status,
                          const std::optional<RetryInput> &retry = std::nullopt);
    // The credit of the last answer (searching from the end) of `list`.
    static void setLastAgentCredit(QList<ChatMessage> &list, int credit);
    // The stop control: ends the running turn; a cloud turn's backend run is
    // told to stop as well.
    void stopCurrentRun();

    // The whole turn; completes when it has ended.
    QCoro::Task<> sendTurn(QString text, QList<ChatAttachment> attachments = {}, bool isRetry = false,
                           bool quickCommand = false);

    // Finish sweep over the shown conversation.
    void finishSweep();
    // Conversations of turns that went on after their partner was left.
    [[nodiscard]] bool hasKeptConversation(const QString &partnerId) const { return m_kept.contains(partnerId); }
    [[nodiscard]] QList<ChatMessage> keptConversation(const QString &partnerId) const;
    // A deleted partner's kept conversation goes with it.
    void releaseKeptConversation(const QString &partnerId);
    [[nodiscard]] const QSet<QString> &failedInBackgroundIds() const { return m_failedInBackground; }
    [[nodiscard]] const std::optional<QString> &lastSentText() const { return m_lastSentText; }
    // The page closes: the controller is disposed and kept conversations released.
    void close();
    [[nodiscard]] bool isClosed() const { return m_closed; }

    // The card handler of a turn; `turnArtifacts` are the artifact ids the
    // turn has counted already.
    void handleCard(const Json &card, QSet<QString> *turnArtifacts = nullptr);
    // An error card with the retry data of the last send.
    void insertErrorCard(const Json &card);
    void clearPendingConfirmCard();
    // The retry control of an error card; "confirm" cards go to confirmHandler.
    QCoro::Task<> retryFromErrorCard(QString messageId, Json card);
    // The retry control of a failed user message.
    QCoro::Task<> resendFailedMessage(ChatMessage message);
    // Removes the messages with the id; "__strip__" empties the pending card.
    void dismissCard(const QString &id);
    void copyWarReportText(const QString &text);
    // Set by the confirmation flow: plan id, arguments, user action, modifications.
    std::function<QCoro::Task<>(QString, Json, QString, std::optional<Json>)> confirmHandler;

    // Partner management: the running turn stopped first, the selection kept
    // valid, the list reloaded.
    QCoro::Task<> deletePartnerFromWorkspace(QString partnerId);
    QCoro::Task<> togglePartnerArchive(QString partnerId);
    // Hands the conversation's context to an enhanced partner and opens it.
    QCoro::Task<> switchToEnhancedPartner(QString partnerId, QString goal, QString observationSummary);
    // The live step records of a dropped conversation let go of their views.
    static void releaseMessageLive(const ChatMessage &message);

Q_SIGNALS:
    void toastShown(const QString &text);

private:
    TurnCallbacks makeTurnCallbacks(const QString &partnerId, const std::shared_ptr<TurnContext> &turn);
    [[nodiscard]] bool isForeground(const QString &partnerId) const;
    [[nodiscard]] QList<ChatMessage> *liveList(const QString &partnerId);
    void moveShownToKeptOrClear();
    void showInfo(const QString &text);
    // Stops the shown partner's turn without telling the backend.
    void stopVisibleTurn();
    QCoro::Task<> selectFirstActiveExcept(QString partnerId);

    QPointer<QWidget> m_context;
    Services m_services;
    AgentWorkspace *m_controller;
    AgentWorkspaceModel *m_model;
    ConfirmCardController *m_confirmCards;
    ComposerHandle *m_composer = nullptr;
    PageParameters m_parameters;
    std::optional<qint64> m_lastErrorAtMs;
    QString m_lastErrorText;
    bool m_bootstrapping = false;
    int m_conversationGeneration = 0;
    std::optional<QString> m_lastSentText;
    QHash<QString, std::shared_ptr<QList<ChatMessage>>> m_kept;
    QSet<QString> m_failedInBackground;
    QList<ChatMessage> m_dropped;
    bool m_closed = false;
};

} // namespace corvana
