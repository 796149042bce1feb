#pragma once
#include <QString>

// A text as it must be read where the user decides on it (a path to grant, a variable name): every
// control character and every bidirectional control is drawn as a visible escape ("\n",
// "\u202E"), never applied, so what is shown is exactly what is granted. A backslash shows as "\\",
// so an escape can never be mistaken for the characters it is written with.
QString visibleText(const QString& text);
