/*
 * Holds the shared record of the main window and announces changes in its page's readiness.
 */
#include "app/MainWindowPresence.h"

MainWindowPresence& MainWindowPresence::shared() {
    // Deliberately not deleted, so it stays usable while other statics are destroyed.
    static MainWindowPresence* instance = new MainWindowPresence();
    return *instance;
}

void MainWindowPresence::setWindow(QWindow* window) { window_ = window; }

void MainWindowPresence::setPageReady(bool ready) {
    if (pageReady_ == ready) return;
    pageReady_ = ready;
    Q_EMIT pageReadyChanged(ready);
}

void MainWindowPresence::bringToFront() {
    if (!isOpen()) return;
    window_->raise();
    window_->requestActivate();
}
