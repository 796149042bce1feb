#pragma once
#include "support/TestNotificationServer.h"

#include <QThread>
#include <gtest/gtest.h>
#include <optional>

// A notification server answering from a thread of its own, for callers that read it
// synchronously and so block their own thread while it answers.
class NotificationServerThread {
public:
    NotificationServerThread(const QString& service, std::optional<bool> inhibited) : server_(new TestNotificationServer) {
        server_->setInhibited(inhibited);
        EXPECT_TRUE(server_->registerAs(service));
        server_->moveToThread(&thread_);
        thread_.start();
    }
    ~NotificationServerThread() {
        QMetaObject::invokeMethod(server_, [server = server_] { delete server; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    TestNotificationServer* server() const { return server_; }

private:
    QThread thread_;
    TestNotificationServer* server_;
};
