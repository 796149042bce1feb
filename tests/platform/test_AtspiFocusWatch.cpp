/*
 * Checks that the focus watch reports text editing by the role of the focused element. The fake
 * program has its own bus connection and plays two parts: it answers GetAddress with the session
 * bus's address, then emits focus signals on that bus and answers GetRoleName for the elements
 * they name. The watch must be connected before the first signal is sent, since D-Bus does not
 * keep signals for later listeners.
 */
#include "platform/AtspiFocusWatch.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

// The focus watch against an accessibility bus of the test's own: the launcher hands out the
// session bus's address, and a program of the test's own sends focus events for its elements.
namespace {

// Numbers both connection and service names. Qt returns the existing connection when a name is
// reused, so each program needs a fresh one to be a separate peer on the bus.
QAtomicInt counter;

// Answers for the launcher (the bus address) and for the elements (their role names).
class FakeAccessibleProgram : public QDBusVirtualObject {
public:
    FakeAccessibleProgram()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("fake-a11y-%1").arg(counter.fetchAndAddRelaxed(1)))) {}
    ~FakeAccessibleProgram() override {
        bus_.unregisterService(launcher_);
        bus_.unregisterObject("/", QDBusConnection::UnregisterTree);
        const QString name = bus_.name();
        // The name is read first and the handle dropped before disconnecting, so that this object
        // no longer holds a reference to the connection being closed.
        bus_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
    }
    QString start() {
        launcher_ = QStringLiteral("org.ondrel.test.A11yBus.p%1_n%2").arg(getpid()).arg(counter.fetchAndAddRelaxed(1));
        // The object is registered before the service name, so whoever finds the name also finds
        // something that answers. SubPath lets this one handler serve the launcher and each
        // element path.
        if (!bus_.registerVirtualObject("/", this, QDBusConnection::SubPath) || !bus_.registerService(launcher_)) return {};
        return launcher_;
    }
    // An element at /org/a11y/atspi/accessible/<name> with the given role.
    void focus(const QString& name, const QString& role, bool gained = true) {
        // The role is stored before the signal goes out, because the signal is what prompts the
        // watch to ask for it.
        roles_.insert(name, role);
        QDBusMessage event = QDBusMessage::createSignal("/org/a11y/atspi/accessible/" + name,
                                                        "org.a11y.atspi.Event.Object", "StateChanged");
        // The argument types matter as much as the values: together they give the D-Bus signature
        // siiva{sv}.
        event << QStringLiteral("focused") << int(gained ? 1 : 0) << int(0) << QVariant::fromValue(QDBusVariant(0))
              << QVariantMap();
        bus_.send(event);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("GetAddress")) {
            connection.send(message.createReply(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")));
            return true;
        }
        if (message.member() == QLatin1String("GetRoleName")) {
            const QString name = message.path().section('/', -1);
            if (name == QLatin1String("mute")) return true; // never answers
            connection.send(message.createReply(roles_.value(name)));
            return true;
        }
        return false;
    }

private:
    QDBusConnection bus_;
    QString launcher_;
    QHash<QString, QString> roles_;
};

} // namespace

TEST(AtspiFocusWatch, FollowsWhetherTheFocusedElementTakesText) {
    FakeAccessibleProgram program;
    const QString launcher = program.start();
    ASSERT_FALSE(launcher.isEmpty());
    AtspiFocusWatch watch(launcher);
    // The spy is attached before the event loop runs again, so the change to connected is not
    // missed.
    QSignalSpy connected(&watch, &AtspiFocusWatch::connectedChanged);
    ASSERT_TRUE(connected.wait(5000));
    EXPECT_FALSE(watch.editingText());

    struct Row {
        const char* name;
        QString element, role;
        bool gained, editing;
    };
    // The rows build on each other. When b1 reports its loss, p1 already has the focus, so editing
    // stays true; only the loss of p1 itself ends it.
    const std::vector<Row> rows = {
        {"an entry", "e1", "entry", true, true},
        {"a button", "b1", "push button", true, false},
        {"a password field", "p1", "password text", true, true},
        {"a late loss of the button", "b1", "push button", false, true},
        {"the field loses the focus", "p1", "password text", false, false},
        {"a text area", "t1", "text", true, true},
        {"a combo box", "c1", "combo box", true, true},
    };
    for (const Row& row : rows) {
        program.focus(row.element, row.role, row.gained);
        EXPECT_TRUE(QTest::qWaitFor([&] { return watch.editingText() == row.editing; }, 3000)) << row.name;
        // When the expected value equals the previous one, as for the late loss and the combo box,
        // the wait above passes at once. The second look catches a wrong change that arrives
        // afterwards.
        QTest::qWait(100);
        EXPECT_EQ(watch.editingText(), row.editing) << row.name << " (a moment later)";
    }
}

TEST(AtspiFocusWatch, WithoutAnAccessibilityBusNothingIsEdited) {
    AtspiFocusWatch watch("org.ondrel.test.NoSuchA11yBus");
    // Gives the attempt to reach the missing service time to fail, so the checks see the settled
    // state and not just the initial one.
    QTest::qWait(300);
    EXPECT_FALSE(watch.isConnected());
    EXPECT_FALSE(watch.editingText());
}
