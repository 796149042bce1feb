#pragma once
#include <sys/types.h>

// Steps for a child process between fork and exec; both are async-signal-safe.
namespace ChildSetup {
// The child gets SIGTERM when `parent` ends, however it ends (a crash, a kill, its display gone);
// it exits at once when `parent` has ended already.
void endWithParent(pid_t parent);
// Every descriptor from 3 up closes at exec: the child holds none of the parent's files and
// sockets open after the parent is gone.
void closeInheritedAtExec();
} // namespace ChildSetup
