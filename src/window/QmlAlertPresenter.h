#pragma once
#include "app/AlertPresenter.h"

#include <QObject>
#include <QPointer>

class QEventLoop;
class QQmlEngine;
class QQuickWindow;

// The app's alerts as a small dark QML dialog window (AlertDialog.qml), modal to the app: each call
// shows it in front, waits in a local event loop for a button and closes it again.
class QmlAlertPresenter : public QObject, public AlertPresenter {
    Q_OBJECT
public:
    explicit QmlAlertPresenter(QObject* parent = nullptr);
    ~QmlAlertPresenter() override;

    int confirm(const QString& title, const QString& text, const QStringList& buttons,
                int destructiveButton = -1) override;
    void inform(const QString& title, const QString& text) override;

    // The alert on show, or null.
    QQuickWindow* window() const { return window_; }

Q_SIGNALS:
    void shown(QQuickWindow* alert);

private Q_SLOTS:
    void take(int index);

private:
    int exec(const QString& title, const QString& text, const QStringList& buttons, int destructiveButton);

    QQmlEngine* engine_ = nullptr;
    QPointer<QQuickWindow> window_;
    QEventLoop* loop_ = nullptr;
    int* choice_ = nullptr;
};
