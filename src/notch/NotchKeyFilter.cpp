#include "notch/NotchKeyFilter.h"
#include "notch/NotchController.h"

#include <QKeyEvent>

NotchKeyFilter::NotchKeyFilter(NotchController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {}

bool NotchKeyFilter::Decision::matches(const QKeyEvent& event) const {
    return key == event.key() && timestamp == event.timestamp() && scanCode == event.nativeScanCode();
}

NotchKeyFilter::Decision NotchKeyFilter::decide(const QKeyEvent& event) {
    Decision decision{event.key(), event.timestamp(), event.nativeScanCode(), false};
    decision.consumed = controller_.applyKeyRules(event.key(), event.modifiers());
    last_ = decision;
    return decision;
}

bool NotchKeyFilter::eventFilter(QObject* receiver, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The offer travels up the focus chain with the same key: only its first stop decides.
        const bool consumed = last_ && last_->matches(*key) ? last_->consumed : decide(*key).consumed;
        // Taking the offer, with nothing in the window told, keeps its shortcuts off a consumed key.
        if (!consumed) return false;
        key->accept();
        return true;
    }
    // A window passes the press on to its items with the same event: only the window's delivery counts.
    if (event->type() != QEvent::KeyPress || !receiver->isWindowType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (last_ && last_->matches(*key)) return last_->consumed;
    return decide(*key).consumed;
}
