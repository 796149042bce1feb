#pragma once
#include "notch/NotchFlow.h"
#include "notch/NotchRecords.h"

#include <QDateTime>
#include <QPointF>
#include <functional>
#include <optional>

// The presence queue: what agents say through the pill under the notch. It shows the front item
// (spoken, on the teleprompter or plain), dismisses it when its time is up, expands it, opens its
// session, and keeps the health notice's pill and the last reply shown.
class NotchPresence : public NotchFlow {
    Q_OBJECT

public:
    // Delays are in milliseconds; tests shrink them. The controller's other pacing of the pills and
    // wings lives here too, so one setting moves them all.
    struct Timings {
        int transientMentionMs = 12000;
        int replyMs = 30000;
        int nextItemMs = 60;
        int wingsOutMs = 350;
        double unreadFlashSeconds = 4;
        qint64 recentAddressSecs = 3600;
        int wingRemovalMs = 2500;
        int wingFlashMs = 4000;
    };

    explicit NotchPresence(NotchController& notch);
    void setTimings(const Timings& timings) { timings_ = timings; }
    const Timings& timings() const { return timings_; }
    // Where the mouse is; the cursor unless set.
    void setPointerSource(std::function<QPointF()> source) { pointer_ = std::move(source); }

    void present(const NotchPresenceItem& item);
    // The front item goes by itself after `ms`, unless something else takes it down first.
    void scheduleDismiss(int ms);
    void dismiss();
    void expand();
    void openFrontSession();
    void openHealthFix();
    void handleHealthProblems(int count, const std::optional<QString>& title, const std::optional<QString>& agentId);
    // A pill the user replied to leaves the queue; the one behind it, now in front, shows afresh.
    void takeRepliedItem(const NotchPresenceItem& reply);
    // A parked pill comes back to the front.
    void restore(const NotchPresenceItem& item);

    // The user is engaged with the notch: set by a send from it, cleared by a click outside.
    bool focusHeld() const { return focusHeld_; }
    void setFocusHeld(bool held) { focusHeld_ = held; }
    const std::optional<NotchPresenceItem>& lastAnswer() const { return lastAnswer_; }

private:
    void showFront();
    bool attentive() const;
    void takeDownHealthPill();

    Timings timings_;
    std::function<QPointF()> pointer_;
    QPointer<QTimer> dismissWork_;
    QPointer<QTimer> nextItemWork_;
    bool focusHeld_ = false;
    std::optional<NotchPresenceItem> healthPill_;
    std::optional<NotchPresenceItem> lastAnswer_;
    QDateTime lastAnswerAt_;
};
