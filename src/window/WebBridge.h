#pragma once
#include <QObject>
#include <QString>

// The one object the page reaches through the web channel. It only carries a named message with
// its body (JSON text) to the coordinator, which decides whether to accept it.
class WebBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void postMessage(const QString& name, const QString& bodyJson);

Q_SIGNALS:
    void messagePosted(const QString& name, const QString& bodyJson);
};
