#include "notch/NotchKeyFilter.h"
#include "notch/NotchController.h"

#include <QKeyEvent>

NotchKeyFilter::NotchKeyFilter(NotchController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {}

bool NotchKeyFilter::eventFilter(QObject* receiver, QEvent* event) {
    // A window passes the key on to its items with the same event: only the window's delivery counts.
    if (event->type() != QEvent::KeyPress || !receiver->isWindowType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return controller_.applyKeyRules(key->key(), key->modifiers());
}
