#pragma once
#include <QObject>
#include <QStringList>

class QLocalServer;

// One running instance per user: a second launch hands its arguments to the first over a local
// socket and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name = defaultName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket in the user's runtime folder; "" when there is no folder of the user's own for it,
    // and then there is no guard: every claim succeeds.
    static QString defaultName();

    // True when this process is now the primary; false when another instance took `arguments`.
    bool claim(const QStringList& arguments);
    bool isPrimary() const { return server_ != nullptr; }

Q_SIGNALS:
    void received(const QStringList& arguments);

private:
    bool handOver(const QStringList& arguments);
    void listen();

    QString name_;
    QLocalServer* server_ = nullptr;
};
