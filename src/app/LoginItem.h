#pragma once

// Launching at login, through the desktop's autostart entry.
namespace LoginItem {
// Registers (on) or unregisters (off) the app; false after writing one log line on failure.
bool setEnabled(bool on);
bool isEnabled();
} // namespace LoginItem
