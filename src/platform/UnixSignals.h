#pragma once
#include <QList>
#include <QObject>

class QSocketNotifier;

// Turns POSIX signals (SIGTERM, SIGINT, ...) into a Qt signal on the GUI thread through a
// self-pipe, so a desktop logout or Ctrl-C ends the app through its normal quit path.
// One instance at a time; the previous handlers come back when it is destroyed.
class UnixSignals : public QObject {
    Q_OBJECT
public:
    explicit UnixSignals(const QList<int>& signalNumbers, QObject* parent = nullptr);
    ~UnixSignals() override;

    bool isWatching() const { return notifier_ != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void drain();

    QList<int> watched_;
    QSocketNotifier* notifier_ = nullptr;
};
