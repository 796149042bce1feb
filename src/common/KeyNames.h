#pragma once
#include <QObject>
#include <QString>

// Key names as the user reads them, in the Linux desktop's convention ("Ctrl+Alt+Space"): the one
// place the menu window, the notch's tool tips and flashes and the shortcut table take them from.
namespace KeyNames {
// The hot keys' modifiers, and a hot key with them.
QString layer();
QString hot(const QString& key);
QString hotShift(const QString& key);
// The agent hot keys, and the quick input's own agent keys.
QString hotDigits();
QString hotDigitRange(int last);
QString pickDigits();
QString enter();
QString shiftEnter();
QString backspace();
QString escape();
} // namespace KeyNames

// The same names for QML, as the singleton `KeyNames`.
class KeyNamesForQml : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString layer READ layer CONSTANT)
    Q_PROPERTY(QString enter READ enter CONSTANT)
    Q_PROPERTY(QString backspace READ backspace CONSTANT)
    Q_PROPERTY(QString escape READ escape CONSTANT)
public:
    using QObject::QObject;
    Q_INVOKABLE QString hot(const QString& key) const { return KeyNames::hot(key); }
    QString layer() const { return KeyNames::layer(); }
    QString enter() const { return KeyNames::enter(); }
    QString backspace() const { return KeyNames::backspace(); }
    QString escape() const { return KeyNames::escape(); }
};
