// What a click outside the overlay, a key in any of the app's windows and Escape in another app do.
#include "agents/MenuAgentsModel.h"
#include "notch/NotchController.h"
#include "notch/NotchKeyFilter.h"
#include "notch/NotchState.h"

#include <QGuiApplication>

namespace {
constexpr qreal kOutsideMargin = 8;

// The main keyboard's digit, 1 to 9; 0 for any other key.
int mainKeyboardDigit(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::KeypadModifier) return 0;
    return key >= Qt::Key_1 && key <= Qt::Key_9 ? key - Qt::Key_0 : 0;
}
} // namespace

void NotchController::clickOutside(const QPointF& globalPos) {
    const QRectF inside = visibleNotchRect().adjusted(-kOutsideMargin, -kOutsideMargin, kOutsideMargin, kOutsideMargin);
    if (inside.contains(globalPos)) return;
    presence_->setFocusHeld(false);
    const NotchState& s = *state_;
    if (s.mode() == NotchMode::input) return setMode(NotchMode::collapsed);
    if (s.ask()) return;
    if (s.permission()) return dismissPermission();
    if (s.approval()) return minimizeApproval();
    if (s.pairing() || s.pathGrant()) return;
    if (s.creditsDepleted()) return dismissCreditsDepleted();
    if (s.filesBox()) return dismissFilesBox();
    const auto front = s.presence();
    if (front && front->kind == NotchPresenceItem::Kind::mention) return minimizeFrontPresence();
    if (s.expanded() || front) return dismissPresence();
}

bool NotchController::applyKeyRules(int key, Qt::KeyboardModifiers modifiers) {
    const NotchState& s = *state_;
    if (s.voice() != VoiceState::idle) {
        // While recording every key is held back, so typing reaches no window.
        if (key == Qt::Key_Escape || (key == Qt::Key_Backspace && s.voice() == VoiceState::grace)) cancelVoice(false);
        return true;
    }
    // A key typed into another window of the app (the main window's page) is that window's: it
    // never acts on a card.
    const bool inPanel = QGuiApplication::focusWindow() == (panel_ ? panel_->window() : nullptr);
    if (inPanel && s.ask() && !s.askOtherOpen()) {
        if (const int digit = mainKeyboardDigit(key, modifiers)) {
            askPick(digit);
            return true;
        }
        if (key == Qt::Key_Return) {
            if (s.askStep() + 1 < s.ask()->questions.size()) askAdvance();
            else submitAsk();
            return true;
        }
        if (key == Qt::Key_Escape) {
            dismissAsk();
            return true;
        }
    }
    const bool pickerOpen = s.mode() == NotchMode::input && s.showPicker();
    if (pickerOpen && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        MenuAgentsModel::shared()->cycleAgent(key == Qt::Key_Left ? -1 : 1);
        return true;
    }
    if (pickerOpen && key == Qt::Key_Return) {
        state_->setShowPicker(false);
        return true;
    }
    if (key == Qt::Key_Escape) return (inPanel || !cardShown()) && escapeRule();
    return false;
}

bool NotchController::cardShown() const {
    const NotchState& s = *state_;
    return s.ask() || s.permission() || s.filesBox() || s.approval() || s.pairing() || s.envGrant() ||
           s.pathGrant() || s.capabilityRequest() || s.creditsDepleted();
}

// True when Escape did something here; otherwise it goes on to the window that has the keyboard.
bool NotchController::escapeRule() {
    const NotchState& s = *state_;
    if (s.permission()) dismissPermission();
    else if (s.approval()) advanceApproval();
    else if (s.pairing()) dismissPairing();
    else if (s.pathGrant()) dismissPathGrant();
    else if (s.creditsDepleted()) dismissCreditsDepleted();
    else if (s.filesBox()) dismissFilesBox();
    else if (s.mode() == NotchMode::input) {
        // The folder picker closes first, as its own search field would close it.
        if (s.showFolderPick()) state_->setShowFolderPick(false);
        else if (s.showPicker()) state_->setShowPicker(false);
        else setMode(NotchMode::collapsed);
    } else if (s.expanded() || s.presence()) dismissPresence();
    else return false;
    return true;
}

void NotchController::outsideEscape() {
    if (state_->permission()) dismissPermission();
    else if (state_->presence()) dismissPresence();
}
