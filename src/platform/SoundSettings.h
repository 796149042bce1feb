#pragma once
#include <QString>
#include <QStringList>

// The desktop's sound settings, where the microphone is chosen and its volume set: GNOME's and
// KDE's sound panels, found by their desktop entries in the XDG data folders and started from
// their Exec lines as argument lists (field codes dropped, never through a shell).
namespace SoundSettings {
// The desktop entries looked for, in order.
QStringList entryNames();
// The program and arguments of the first entry found; empty when none is known.
QStringList command();
// The Exec value of a desktop entry split as the desktop entry rules quote it, field codes dropped.
QStringList splitExec(const QString& exec);
// Starts the panel; false when none is known or it did not start.
bool open();
} // namespace SoundSettings
