#pragma once
#include "support/TestNotificationServer.h"

#include <QThread>
#include <gtest/gtest.h>

// The probe blocks its thread on the call, so the server answers from a thread of its own.
class InhibitingServer {
public:
    InhibitingServer(const QString& service, bool inhibited) : server_(new TestNotificationServer) {
        server_->setInhibited(inhibited);
        EXPECT_TRUE(server_->registerAs(service));
        server_->moveToThread(&thread_);
        thread_.start();
    }
    ~InhibitingServer() {
        QMetaObject::invokeMethod(server_, [server = server_] { delete server; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

private:
    QThread thread_;
    TestNotificationServer* server_;
};
