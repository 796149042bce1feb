#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

// The engine simulator as a real child process on a free loopback port, with its control API.
class EngineSim {
public:
    explicit EngineSim(QStringList extraArguments = {});
    ~EngineSim();

    bool start(int timeoutMs = 15000);
    void stop();
    int port() const { return port_; }
    QUrl baseURL() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }
    QString baseURLString() const { return baseURL().toString(); }
    QProcess& process() { return process_; }

    // Synchronous call of the control API (or any route); the body is sent as JSON.
    QJsonValue call(const QByteArray& verb, const QString& path, const QJsonValue& body = QJsonValue::Undefined,
                    int* status = nullptr);

    QJsonArray requests(const QString& path = {});
    QJsonArray requestsWithPrefix(const QString& prefix);
    void clearRequests();
    // {method?, path | prefix, status?, json? | raw? | chunks?, delayMs?, stall?, drop?, times?}
    void override(const QJsonObject& rule);
    void clearOverrides();
    int push(const QJsonValue& frame); // returns how many sockets got it
    int pushRaw(const QString& text);
    void setState(const QJsonObject& merge);
    QJsonObject wsStats();

    static QString scriptPath();
    static QString nodeProgram();

private:
    QStringList extraArguments_;
    QProcess process_;
    int port_ = 0;
};
