#pragma once
#include <QByteArray>
#include <QNetworkReply>

class QSslSocket;
class QTimer;

// One HTTP/1.1 exchange whose request target goes out byte for byte as given. Qt's own client
// sends a path decoded and normalised: "%2E" becomes "." and the dot segments are removed with
// the segment before, so an engine id "." or ".." would name another endpoint. Only such paths
// take this way. One connection per request (plain or TLS, as the address says), closed after the
// answer; the request's transfer time-out restarts with every byte received, as Qt's does.
class VerbatimPathReply : public QNetworkReply {
    Q_OBJECT
public:
    VerbatimPathReply(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body,
                      const QByteArray& target, QObject* parent = nullptr);
    ~VerbatimPathReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    enum class Framing { head, length, chunked, untilClose };

    void sendRequest();
    void received();
    void ended();
    bool readHead();
    bool readBody();
    bool readChunks();
    void deliver(const QByteArray& bytes);
    void complete();
    void fail(NetworkError code, const QString& text);

    QByteArray verb_;
    QByteArray body_;
    QByteArray target_;
    QSslSocket* socket_;
    QTimer* idle_;
    QByteArray inbound_;  // read from the connection, not yet taken apart
    QByteArray content_;  // the answer's body, not yet read by the caller
    Framing framing_ = Framing::head;
    qint64 remaining_ = 0; // of the announced length, or of the current chunk (-1: its size line is next)
    bool lastChunk_ = false;
};
