pragma Singleton
import QtQuick

// The status screens' palette, text styles and the platform colours they name.
QtObject {
    readonly property color void_: "#0A0B0D"
    readonly property color ink: "#E6E9EC"
    readonly property color inkDim: "#8B95A1"
    readonly property color panel: "#14161A"

    // The desktop's own colours where the screens ask for the system's.
    readonly property SystemPalette system: SystemPalette { colorGroup: SystemPalette.Active }
    readonly property color accent: system.highlight
    readonly property color accentText: system.highlightedText
    readonly property color windowBackground: system.window
    readonly property color primary: ink
    readonly property color secondary: Qt.rgba(ink.r, ink.g, ink.b, 0.55)
    readonly property color tertiary: Qt.rgba(ink.r, ink.g, ink.b, 0.3)
    readonly property color yellow: "#FFD60A"
    readonly property color orange: "#FF9F0A"
    readonly property color green: "#32D74B"

    // Text styles, in pixels.
    readonly property int title2: 19
    readonly property int title3: 16
    readonly property int callout: 13
    readonly property int caption: 11
    readonly property int caption2: 10
    readonly property string monospace: "DejaVu Sans Mono"

    // Opacities that texts stated as "at 70 %" use.
    function dimmed(c, alpha) { return Qt.rgba(c.r, c.g, c.b, c.a * alpha) }
}
