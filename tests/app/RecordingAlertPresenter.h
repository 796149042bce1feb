/*
 * Takes the user's place in tests: each alert is appended to a public list in call order, and each
 * confirmation returns the one button index fixed at construction.
 */
#pragma once
#include "app/AlertPresenter.h"

#include <QList>
#include <QString>
#include <QStringList>

// Records every alert and answers confirmations with a chosen button.
class RecordingAlertPresenter : public AlertPresenter {
public:
    struct Call {
        QString kind; // "confirm" or "inform"
        QString title;
        QString text;
        QStringList buttons;
        int destructiveButton = -1;
    };

    explicit RecordingAlertPresenter(int answer) : answer_(answer) {}

    int confirm(const QString& title, const QString& text, const QStringList& buttons, int destructiveButton) override {
        calls << Call{"confirm", title, text, buttons, destructiveButton};
        // The index is not checked against the buttons, so the test must choose one that fits.
        return answer_;
    }
    void inform(const QString& title, const QString& text) override { calls << Call{"inform", title, text, {"OK"}, -1}; }

    QList<Call> calls;

private:
    int answer_;
};
