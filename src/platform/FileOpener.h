#pragma once
#include <QString>

#include <functional>

// Opens a local file with the desktop's default handler, never running it. Anything that would
// run when "opened" (executables, scripts with the execute bit, desktop entries, app images)
// counts as runnable and is never handed to the opener.
namespace FileOpener {

bool isRunnable(const QString& filePath);
// False when the file is runnable, missing, or no handler took it.
bool open(const QString& filePath);
// The same once the caller has checked isRunnable itself (off the GUI thread: it reads the file).
bool openChecked(const QString& filePath);

// Tests: every open goes to `hook` instead (an empty one restores the desktop's opener).
void setHookForTesting(std::function<bool(const QString& filePath)> hook);

} // namespace FileOpener
