#pragma once
#include <QObject>
#include <optional>

class NotchController;
class QKeyEvent;

// The notch's key rules for every window of the app, the main window included, before anything in
// the window sees the key. Qt offers a key to the window's shortcuts before it delivers it, so
// the rules are applied at that first offer (the shortcut override), and the press that follows
// is then consumed or passed as they decided; a press without an offer is decided where it
// reaches its window.
class NotchKeyFilter : public QObject {
    Q_OBJECT
public:
    explicit NotchKeyFilter(NotchController& controller, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    struct Decision {
        int key;
        quint64 timestamp;
        quint32 scanCode;
        bool consumed;
        bool matches(const QKeyEvent& event) const;
    };
    Decision decide(const QKeyEvent& event);

    NotchController& controller_;
    std::optional<Decision> last_;
};
