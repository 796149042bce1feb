#pragma once
#include <QObject>

class NotchController;

// The notch's key rules for every window of the app, the main window included. It looks at each
// key press once, where it reaches a window, before the window hands it to its focused item.
class NotchKeyFilter : public QObject {
    Q_OBJECT
public:
    explicit NotchKeyFilter(NotchController& controller, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    NotchController& controller_;
};
