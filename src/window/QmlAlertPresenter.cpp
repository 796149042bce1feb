#include "window/QmlAlertPresenter.h"

#include <QDebug>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

QmlAlertPresenter::QmlAlertPresenter(QObject* parent) : QObject(parent) {}

QmlAlertPresenter::~QmlAlertPresenter() = default;

int QmlAlertPresenter::confirm(const QString& title, const QString& text, const QStringList& buttons,
                               int destructiveButton) {
    return exec(title, text, buttons, destructiveButton);
}

void QmlAlertPresenter::inform(const QString& title, const QString& text) {
    exec(title, text, {QStringLiteral("OK")}, -1);
}

int QmlAlertPresenter::exec(const QString& title, const QString& text, const QStringList& buttons,
                            int destructiveButton) {
    // Made at the first alert: most runs show none, and a QML engine is no small thing to start.
    if (!engine_) engine_ = new QQmlEngine(this);
    QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qml/window/AlertDialog.qml")));
    QObject* created = component.createWithInitialProperties({
        {QStringLiteral("message"), title},
        {QStringLiteral("informativeText"), text},
        {QStringLiteral("buttons"), buttons},
        {QStringLiteral("destructiveButton"), destructiveButton},
    });
    auto* alert = qobject_cast<QQuickWindow*>(created);
    if (!alert) {
        qWarning().noquote() << "ondrel: alert could not be shown:" << component.errorString();
        delete created;
        return -1;
    }
    window_ = alert;

    QEventLoop loop;
    int choice = -1;
    loop_ = &loop;
    choice_ = &choice;
    connect(alert, SIGNAL(chosen(int)), this, SLOT(take(int)));
    connect(alert, &QQuickWindow::visibleChanged, &loop, [&loop](bool visible) {
        if (!visible) loop.quit(); // closed by the window manager: no button
    });
    alert->show();
    alert->raise();
    alert->requestActivate();
    // Focus asked for before the window is mapped can be lost; asking again once it is drawn wins.
    connect(alert, &QQuickWindow::frameSwapped, alert, [alert] { alert->requestActivate(); }, Qt::SingleShotConnection);
    Q_EMIT shown(alert);
    loop.exec();
    loop_ = nullptr;
    choice_ = nullptr;
    delete alert;
    return choice;
}

void QmlAlertPresenter::take(int index) {
    if (choice_) *choice_ = index;
    if (loop_) loop_->quit();
}
