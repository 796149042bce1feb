#pragma once
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

// One transcription of a voice message: the request in flight, then its text or error. Deleting
// it drops the answer and aborts the request.
class VoiceTranscription : public QObject {
    Q_OBJECT
public:
    explicit VoiceTranscription(QObject* parent = nullptr) : QObject(parent) {}
    ~VoiceTranscription() override {
        // The callback's context goes first, so the aborted request reports to nobody.
        delete context_;
        if (reply_) reply_->abort();
    }

    QObject* context() const { return context_; }
    void setReply(QNetworkReply* reply) { reply_ = reply; }
    bool done() const { return done_; }
    const QString& text() const { return text_; }
    const std::optional<QString>& error() const { return error_; }
    void finish(const QString& text, const std::optional<QString>& error) {
        if (done_) return;
        text_ = text;
        error_ = error;
        done_ = true;
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();

private:
    QObject* context_ = new QObject;
    QPointer<QNetworkReply> reply_;
    bool done_ = false;
    QString text_;
    std::optional<QString> error_;
};
