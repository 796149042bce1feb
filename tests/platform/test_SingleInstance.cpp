#include "platform/SingleInstance.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <QtConcurrent>
#include <gtest/gtest.h>

TEST(SingleInstance, SecondClaimHandsItsArgumentsToTheFirst) {
    const QString name = "ondrel-test-" + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    ASSERT_TRUE(first.claim({"ondrel"}));
    EXPECT_TRUE(first.isPrimary());
    QSignalSpy received(&first, &SingleInstance::received);

    // The second instance blocks while it hands over, so it runs where the first can still answer.
    auto second = QtConcurrent::run([name] {
        SingleInstance other(name);
        return other.claim({"ondrel", "pombrell://skill/install?slug=a&url=https%3A%2F%2Fx"});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isFinished(); }, 5000));
    EXPECT_FALSE(second.result());
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(),
              (QStringList{"ondrel", "pombrell://skill/install?slug=a&url=https%3A%2F%2Fx"}));
}

TEST(SingleInstance, StaleSocketIsTakenOver) {
    const QString name = "ondrel-test-" + QUuid::createUuid().toString(QUuid::Id128);
    {
        SingleInstance crashed(name);
        ASSERT_TRUE(crashed.claim({}));
    }
    SingleInstance next(name);
    EXPECT_TRUE(next.claim({}));
    EXPECT_TRUE(next.isPrimary());
}
