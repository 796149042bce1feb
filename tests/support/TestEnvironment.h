#pragma once
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>

// Each test program gets a home of its own (HOME and the XDG folders), its own keychain service
// name and its own user-defaults file, so test programs run side by side without meeting.
namespace TestEnvironment {
void setUpProcess();
QString home();
// A loopback TCP port held for the rest of this test program: bound, never listened on. While it
// is held no other program's port-0 bind or outgoing connection is given it, yet a server of the
// test's own (the simulator, an engine the supervisor launches) can listen on it, since it and
// the hold both reuse the address; until one does, connecting to it is refused.
quint16 reservedPort();
// Points HOME and the XDG folders at a fresh folder and reopens the standard user defaults there.
void useFreshHome();
} // namespace TestEnvironment

// A fresh home for the life of one test.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    QString path() const;

private:
    QString previous_;
    std::unique_ptr<QTemporaryDir> dir_;
};
