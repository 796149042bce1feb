#pragma once
#include <QString>
#include <QStringList>

// Modal alerts in warning style for GUI-free code: the window layer gives the real one, tests a
// recording one. Each call brings the app to the front first and returns once the user answered.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // The index of the chosen button, or -1 when the alert was closed without one.
    // `destructiveButton` is drawn as a destructive action (-1: none).
    virtual int confirm(const QString& title, const QString& text, const QStringList& buttons,
                        int destructiveButton = -1) = 0;
    // One "OK" button.
    virtual void inform(const QString& title, const QString& text) = 0;
};
