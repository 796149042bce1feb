#pragma once
#include <QJSValue>
#include <QObject>
#include <QString>

// What a browser supplies around a page: the alert, the confirmation and the file chooser. Each
// opens its own window without blocking and answers through the callback it was given.
class PageDialogs : public QObject {
    Q_OBJECT
public:
    // File chooser modes as WebEngine's FileDialogRequest reports them.
    enum FileMode { open = 0, openMultiple = 1, uploadFolder = 2, save = 3 };
    Q_ENUM(FileMode)

    using QObject::QObject;

    // `done()` once the alert is closed.
    Q_INVOKABLE void alert(const QString& message, const QJSValue& done);
    // `done(true)` exactly when "OK" closed the confirmation.
    Q_INVOKABLE void confirm(const QString& message, const QJSValue& done);
    // `done(paths)` with the chosen local paths; an empty list when dismissed.
    Q_INVOKABLE void chooseFiles(int mode, const QJSValue& done);
};
