#pragma once
#include "agents/AgentAvatar.h"
#include "notch/NotchFlow.h"
#include "notch/NotchRecords.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class SparseTicker;

// The decision cards: held messages, device pairing, environment, folder and capability grants and
// AI-credit depletion; their arrival, expiry and take-down, the answers sent to the engine, the
// credits top-up and the poll of pending folder requests. A card's buttons pass the id of the record
// they were drawn for; a decision whose card has meanwhile been replaced or taken down does nothing.
class NotchDecisions : public NotchFlow {
    Q_OBJECT

public:
    struct Timings {
        int expiryMs = 600000;          // an untouched card (not a held message) goes after this
        int decisionTimeoutMs = 8000;
        int creditPacksTimeoutMs = 8000;
        int checkoutTimeoutMs = 20000;
        int folderPollMs = 10000;
        int folderPollTimeoutMs = 3000;
        int folderPollTicksWhileUp = 6; // with the event socket up only every sixth tick polls
    };

    using NotchFlow::NotchFlow;
    void setTimings(const Timings& timings) { timings_ = timings; }
    // Whether the engine's event socket is up; the app's socket unless set.
    void setSocketUpProbe(std::function<bool()> probe) { socketUp_ = std::move(probe); }
    const QList<NotchApproval>& approvalQueue() const { return approvalQueue_; }

    void handleQuarantine(const QJsonObject& item);
    void handlePairing(const QString& id, const QString& name, const QString& ip, const QString& sas);
    void handleEnvGrant(const QString& id, const QString& agentId, const QString& scope, const QStringList& vars,
                        const std::optional<QString>& reason, const QStringList& missing);
    void handlePathGrant(const QString& id, const QString& agentId, const QString& path, const QString& mode,
                         const std::optional<QString>& reason, const std::optional<QString>& sessionId);
    void handleCreditsDepleted(const QString& agentId, const QString& agentName,
                               const std::optional<AgentAvatar>& avatar, const std::optional<QString>& computerId,
                               const std::optional<QString>& workspaceLabel, const QString& message,
                               const std::optional<QString>& ts);
    void handleCapabilityRequest(const QString& id, const QString& agentId, const QStringList& enable,
                                 const std::optional<QString>& reason);

    void advanceApproval();
    // Parks the shown held message in the sticky stack and brings up the next.
    void minimizeApproval();
    // A parked held message comes back: shown when no other is, else queued once.
    void restoreApproval(const NotchApproval& approval);

    // Take-downs: the id is remembered so the same request never shows again during the run.
    void dismissPairing();
    void dismissEnvGrant();
    void dismissPathGrant();
    void dismissCapabilityRequest();
    void dismissCreditsDepleted();

    void decideApproval(bool approve, const QString& shownId);
    void decidePairing(bool approve, const QString& shownId);
    void decideEnvGrant(bool approve, const QString& shownId);
    void decidePathGrant(bool approve, const QString& shownId);
    void decideCapabilityRequest(bool approve, const QString& shownId);
    void openPathGrantInApp();
    void topUpCredits();

    void startPathGrantWatch();
    void pollPathGrants();

private:
    void raiseCard(std::function<void()> set);
    void startExpiry(QPointer<QTimer>& expiry, void (NotchDecisions::*takeDown)());
    void sendDecision(const QString& apiPath, const std::optional<QJsonObject>& body, bool tokenWhenRemote,
                      const QString& what, bool refreshAfter);
    void mintCheckout(const QString& computerId, const std::optional<QString>& pack);
    void checkoutEnded(const std::optional<QUrl>& url, const QString& why);

    Timings timings_;
    std::function<bool()> socketUp_;
    QList<NotchApproval> approvalQueue_;
    QSet<QString> dismissedPairingIds_;
    QPointer<QTimer> pairingExpiry_;
    QSet<QString> dismissedEnvGrantIds_;
    QPointer<QTimer> envGrantExpiry_;
    QSet<QString> dismissedCreditsIds_;
    QPointer<QTimer> creditsExpiry_;
    QSet<QString> dismissedPathGrantIds_;
    QPointer<QTimer> pathGrantExpiry_;
    QSet<QString> notifiedPathGrantIds_;
    QPointer<SparseTicker> pathGrantTicker_;
    QSet<QString> dismissedCapabilityIds_;
    QPointer<QTimer> capabilityExpiry_;
};
