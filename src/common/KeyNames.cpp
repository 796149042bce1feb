/*
 * Spells the shortcut labels, with the hot keys' modifiers written only in layer(), on which the
 * hot… functions build: hotDigitRange(4) gives "Ctrl+Alt+1–4". pickDigits() has its own "Ctrl" and
 * doesn't follow a change there.
 */
#include "common/KeyNames.h"

namespace KeyNames {
QString layer() { return QStringLiteral("Ctrl+Alt"); }
QString hot(const QString& key) { return layer() + QLatin1Char('+') + key; }
QString hotShift(const QString& key) { return layer() + QStringLiteral("+Shift+") + key; }
QString hotDigits() { return hot(QStringLiteral("1…9")); }
QString hotDigitRange(int last) { return hot(QStringLiteral("1–%1").arg(last)); }
QString pickDigits() { return QStringLiteral("Ctrl+1…9"); }
QString enter() { return QStringLiteral("Enter"); }
QString shiftEnter() { return QStringLiteral("Shift+Enter"); }
QString backspace() { return QStringLiteral("Backspace"); }
QString escape() { return QStringLiteral("Esc"); }
} // namespace KeyNames
