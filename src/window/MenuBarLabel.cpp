#include "window/MenuBarLabel.h"
#include "agents/AgentAvatar.h"
#include "agents/MenuAgentsModel.h"
#include "agents/MenuBarLabelImage.h"
#include "app/AppSettings.h"
#include "notch/NotchController.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSet>

MenuBarLabel::MenuBarLabel(AppSettings& settings, MenuAgentsModel& agents, QObject* parent)
    : QObject(parent), settings_(&settings), agents_(&agents) {
    connect(&agents, &MenuAgentsModel::agentsChanged, this, &MenuBarLabel::redraw);
    connect(&agents, &MenuAgentsModel::onTopAgentChanged, this, &MenuBarLabel::redraw);
    connect(&agents, &MenuAgentsModel::onTopIdChanged, this, &MenuBarLabel::redraw);
    connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // There is no context menu: either button opens the window.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) Q_EMIT clicked(tray_.geometry());
    });
    redraw();
}

void MenuBarLabel::show(const MainWindowApp::Later& later) {
    tray_.show();
    const auto start = [agents = agents_, settings = settings_] {
        if (!agents) return;
        agents->start(settings);
        NotchController::shared()->start(settings);
    };
    if (later) later(start);
    else start();
}

QIcon MenuBarLabel::iconFor(const std::optional<MenuAgent>& agent) {
    QSet<qreal> scales{1, 2};
    for (const QScreen* screen : QGuiApplication::screens()) scales.insert(screen->devicePixelRatio());
    QIcon icon;
    bool isTemplate = false;
    for (const qreal scale : scales) {
        const QImage image = MenuBarLabelImage::compose(agent, scale);
        isTemplate = isTemplateImage(image);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    // A template glyph takes the panel's colours where the tray host tints mask icons.
    icon.setIsMask(isTemplate);
    return icon;
}

void MenuBarLabel::redraw() {
    // The roster is announced on every poll; the icon is drawn again only when its agent changed.
    const std::optional<MenuAgent> top = agents_->onTopAgent();
    if (drawn_ && top == shown_) return;
    drawn_ = true;
    shown_ = top;
    tray_.setIcon(iconFor(top));
    Q_EMIT iconChanged();
}
