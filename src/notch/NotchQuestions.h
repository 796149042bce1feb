#pragma once
#include "notch/NotchFlow.h"
#include "notch/NotchRecords.h"

#include <QSet>
#include <QString>
#include <optional>

// Agents' questions on the card: where they come from (a command-line ask, the engine's
// escalations, a question block in a reply), stepping through them, and the answers. It remembers
// the cards the user dismissed and the questions already shown.
class NotchQuestions : public NotchFlow {
    Q_OBJECT

public:
    using NotchFlow::NotchFlow;

    void handleCliAsk(const QString& agentId, const QString& sessionId, const QString& askId,
                      const QList<NotchAsk::Q>& questions);
    void pollAsk(const QString& agentId);
    // A question block in an item: opens its card (nothing left to queue) or strips it.
    std::optional<NotchPresenceItem> takeAskBlock(const NotchPresenceItem& item);

    void pick(int number);
    void advance();
    void submitCustom(const QString& text);
    void submit();
    void dismiss();

private:
    void present(const NotchAsk& ask, bool otherOpen);
    void notifyCliAsk(const QString& agentId, const QString& sessionId, const QString& question);

    QSet<QString> dismissedAskIds_;
    QSet<QString> seenAskKeys_;
    QPointer<QTimer> pickWork_;
    // A single-choice pick shows a moment before the card moves on.
    int pickAdvanceMs_ = 150;
};
