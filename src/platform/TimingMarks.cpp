/*
 * Prints named wall-clock marks to stderr; the environment is read once, at the first call, and
 * that answer is kept.
 */
#include "platform/TimingMarks.h"

#include <QDateTime>
#include <QtGlobal>
#include <cstdio>

namespace TimingMarks {

bool enabled() {
    static const bool on = qEnvironmentVariableIsSet("ONDREL_TIMING_MARKS");
    return on;
}

void mark(const char* name) {
    if (!enabled()) return;
    std::fprintf(stderr, "ondrel-mark %s %lld\n", name, QDateTime::currentMSecsSinceEpoch());
}

} // namespace TimingMarks
