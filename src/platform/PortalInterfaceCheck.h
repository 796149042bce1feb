#pragma once
#include <QDBusConnection>
#include <QString>
#include <functional>

class QObject;

// Whether a desktop portal offers an interface: it answers for the interface's "version". The
// question goes out without waiting; `done` runs on `context`'s thread once the answer (or the
// bus's refusal, or the call's time-out) is in, and not at all once `context` is gone.
namespace PortalInterfaceCheck {

inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr int kTimeoutMs = 2000;

void ask(const QDBusConnection& bus, const QString& service, const QString& interface, QObject* context,
         std::function<void(bool offered)> done, int timeoutMs = kTimeoutMs);

} // namespace PortalInterfaceCheck
