#pragma once
#include <QEventLoop>
#include <QTimer>
#include <sys/resource.h>

// For tests of what an idle thread wakes for.
namespace WakeUps {

// Voluntary context switches of the calling thread so far: each is a wait that ended.
inline long ofThisThread() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Runs the event loop for `ms` without waking for anything of its own (QTest::qWait polls every 10 ms).
inline void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace WakeUps
