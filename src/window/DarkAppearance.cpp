/*
 * Gives Qt Quick Controls and the application one fixed dark look, by choosing the style and then
 * setting an application-wide palette.
 */
#include "window/DarkAppearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQuickStyle>

namespace DarkAppearance {

void apply() {
    // Qt requires the style to be chosen before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QPalette p;
    const QColor window(0x1e, 0x1f, 0x24), base(0x16, 0x17, 0x1b), text(0xe8, 0xe8, 0xea), accent(0x7c, 0x5c, 0xff);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x2a, 0x2b, 0x31));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8c, 0x94));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x9d, 0x8c, 0xff));
    // Calls without a group set the colour for every group, so these Disabled overrides must come
    // after the general Text and ButtonText.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6a, 0x6c, 0x74));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6a, 0x6c, 0x74));
    QGuiApplication::setPalette(p);
}

} // namespace DarkAppearance
