#pragma once

// Start-up timing marks for bench/window-startup and for finding where start-up time goes:
// "ondrel-mark <name> <ms since the epoch>" on stderr, only when ONDREL_TIMING_MARKS is set.
namespace TimingMarks {
bool enabled();
void mark(const char* name);
} // namespace TimingMarks
