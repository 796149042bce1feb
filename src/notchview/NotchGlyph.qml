import QtQuick

// The overlay's symbols, drawn here and named as the overlay names them. Drawn in a 15-point box,
// scaled to the item's size.
Canvas {
    id: glyph
    property string symbol
    property color color: "white"
    implicitWidth: 15
    implicitHeight: 15
    antialiasing: true
    onSymbolChanged: requestPaint()
    onColorChanged: requestPaint()
    // A paint asked for before the canvas can draw, at another size or before the panel's window
    // shows is lost: ask again.
    onAvailableChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    readonly property bool shown: visible && Window.window !== null && Window.window.visible
    onShownChanged: if (shown) requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        const s = Math.min(width, height)
        ctx.reset()
        ctx.save()
        ctx.translate((width - s) / 2, (height - s) / 2)
        ctx.scale(s / 15, s / 15)
        ctx.fillStyle = glyph.color
        ctx.strokeStyle = glyph.color
        ctx.lineWidth = 1.3
        ctx.lineCap = "round"
        switch (glyph.symbol) {
        case "pause.fill":
            ctx.fillRect(3.5, 2.5, 2.8, 10); ctx.fillRect(8.7, 2.5, 2.8, 10)
            break
        case "play.fill":
            ctx.beginPath(); ctx.moveTo(4, 2.5); ctx.lineTo(12.5, 7.5); ctx.lineTo(4, 12.5); ctx.closePath(); ctx.fill()
            break
        case "stop.fill":
            ctx.fillRect(3, 3, 9, 9)
            break
        case "chevron.up":
            ctx.lineWidth = 1.8
            ctx.beginPath(); ctx.moveTo(3, 10); ctx.lineTo(7.5, 5); ctx.lineTo(12, 10); ctx.stroke()
            break
        case "arrow.down.circle":
            ctx.beginPath(); ctx.arc(7.5, 7.5, 6, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(7.5, 4); ctx.lineTo(7.5, 11); ctx.moveTo(4.8, 8.4); ctx.lineTo(7.5, 11); ctx.lineTo(10.2, 8.4); ctx.stroke()
            break
        case "arrowshape.turn.up.left.fill":
            ctx.beginPath(); ctx.moveTo(1.5, 7); ctx.lineTo(7, 2.5); ctx.lineTo(7, 5); ctx.quadraticCurveTo(13.5, 5, 13.5, 12.5)
            ctx.quadraticCurveTo(11, 9, 7, 9); ctx.lineTo(7, 11.5); ctx.closePath(); ctx.fill()
            break
        case "hourglass":
            ctx.beginPath(); ctx.moveTo(3.5, 2); ctx.lineTo(11.5, 2); ctx.lineTo(7.5, 7.5); ctx.lineTo(11.5, 13); ctx.lineTo(3.5, 13)
            ctx.lineTo(7.5, 7.5); ctx.closePath(); ctx.stroke()
            break
        case "globe":
            ctx.beginPath(); ctx.arc(7.5, 7.5, 5.5, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.ellipse(5, 2, 5, 11); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(2, 7.5); ctx.lineTo(13, 7.5); ctx.stroke()
            break
        case "line.diagonal":
            ctx.lineWidth = 1.8
            ctx.beginPath(); ctx.moveTo(2, 13); ctx.lineTo(13, 2); ctx.stroke()
            break
        case "chevron.down":
            ctx.lineWidth = 2
            ctx.beginPath(); ctx.moveTo(3, 5.5); ctx.lineTo(7.5, 10); ctx.lineTo(12, 5.5); ctx.stroke()
            break
        case "checkmark":
            ctx.lineWidth = 1.8
            ctx.beginPath(); ctx.moveTo(3, 8); ctx.lineTo(6.5, 11.5); ctx.lineTo(12.5, 4); ctx.stroke()
            break
        case "doc.on.doc":
            ctx.beginPath(); ctx.rect(5, 2.5, 7.5, 9); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(3, 5); ctx.lineTo(3, 13); ctx.lineTo(10, 13); ctx.stroke()
            break
        case "personalhotspot":   // a dot with two arcs either side
            ctx.beginPath(); ctx.arc(7.5, 7.5, 1.6, 0, 2 * Math.PI); ctx.fill()
            for (const r of [4, 6.5]) {
                ctx.beginPath(); ctx.arc(7.5, 7.5, r, -0.7, 0.7); ctx.stroke()
                ctx.beginPath(); ctx.arc(7.5, 7.5, r, Math.PI - 0.7, Math.PI + 0.7); ctx.stroke()
            }
            break
        case "key.horizontal.fill":
            ctx.beginPath(); ctx.arc(4.5, 7.5, 3.5, 0, 2 * Math.PI); ctx.fill()
            ctx.fillRect(7, 6.3, 7, 2.4); ctx.fillRect(11, 8, 1.6, 2.5)
            break
        case "flag.fill":
            ctx.fillRect(2.5, 1.5, 1.4, 12.5)
            ctx.beginPath(); ctx.moveTo(3.9, 2); ctx.lineTo(13, 2); ctx.lineTo(10.5, 5); ctx.lineTo(13, 8); ctx.lineTo(3.9, 8); ctx.closePath(); ctx.fill()
            break
        case "arrow.up.forward.app":
            ctx.beginPath(); ctx.moveTo(6, 2.5); ctx.lineTo(3.5, 2.5); ctx.arcTo(2, 2.5, 2, 4, 1.5); ctx.lineTo(2, 11.5)
            ctx.arcTo(2, 13, 3.5, 13, 1.5); ctx.lineTo(11, 13); ctx.arcTo(12.5, 13, 12.5, 11.5, 1.5); ctx.lineTo(12.5, 9); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(7, 8); ctx.lineTo(13, 2); ctx.moveTo(9, 2); ctx.lineTo(13, 2); ctx.lineTo(13, 6); ctx.stroke()
            break
        case "paperplane.circle.fill":
            ctx.beginPath(); ctx.arc(7.5, 7.5, 7, 0, 2 * Math.PI); ctx.fill()
            ctx.fillStyle = "black"
            ctx.beginPath(); ctx.moveTo(3.5, 7.5); ctx.lineTo(11.5, 4); ctx.lineTo(8.5, 11.5); ctx.lineTo(7.5, 8.5); ctx.closePath(); ctx.fill()
            break
        case "at":
            ctx.beginPath(); ctx.arc(7.5, 7.5, 2.5, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.arc(7.5, 7.5, 6, 0.4, 2 * Math.PI - 0.1); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(10, 6); ctx.lineTo(10, 9); ctx.arc(11.8, 9, 1.8, Math.PI, 0.4, true); ctx.stroke()
            break
        case "arrow.up.left.and.arrow.down.right":
            ctx.beginPath(); ctx.moveTo(2, 6); ctx.lineTo(2, 2); ctx.lineTo(6, 2); ctx.moveTo(2, 2); ctx.lineTo(6.5, 6.5)
            ctx.moveTo(13, 9); ctx.lineTo(13, 13); ctx.lineTo(9, 13); ctx.moveTo(13, 13); ctx.lineTo(8.5, 8.5); ctx.stroke()
            break
        case "arrow.up":
            ctx.lineWidth = 1.8
            ctx.beginPath(); ctx.moveTo(7.5, 13); ctx.lineTo(7.5, 2.5); ctx.moveTo(3, 7); ctx.lineTo(7.5, 2.5); ctx.lineTo(12, 7); ctx.stroke()
            break
        case "square.and.pencil":
            ctx.beginPath(); ctx.moveTo(7, 3); ctx.lineTo(2.5, 3); ctx.lineTo(2.5, 12.5); ctx.lineTo(12, 12.5); ctx.lineTo(12, 8); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(6.5, 8.5); ctx.lineTo(12.5, 2.5); ctx.stroke()
            break
        case "xmark":
            ctx.lineWidth = 1.8
            ctx.beginPath(); ctx.moveTo(3.5, 3.5); ctx.lineTo(11.5, 11.5); ctx.moveTo(11.5, 3.5); ctx.lineTo(3.5, 11.5); ctx.stroke()
            break
        // The collapsed chrome's symbols.
        case "record.circle":
            ctx.beginPath(); ctx.arc(7.5, 7.5, 6, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.arc(7.5, 7.5, 3.2, 0, 2 * Math.PI); ctx.fill()
            break
        case "exclamationmark.triangle.fill":
            ctx.beginPath(); ctx.moveTo(7.5, 1.5); ctx.lineTo(14, 13); ctx.lineTo(1, 13); ctx.closePath(); ctx.fill()
            ctx.fillStyle = "black"
            ctx.fillRect(6.8, 5, 1.4, 4.5); ctx.fillRect(6.8, 10.4, 1.4, 1.4)
            break
        case "person.2.fill":
            ctx.beginPath(); ctx.arc(5.5, 5, 2.3, 0, 2 * Math.PI); ctx.fill()
            ctx.beginPath(); ctx.arc(10.5, 5.5, 2, 0, 2 * Math.PI); ctx.fill()
            ctx.beginPath(); ctx.moveTo(1, 13); ctx.quadraticCurveTo(1, 8.5, 5.5, 8.5); ctx.quadraticCurveTo(10, 8.5, 10, 13); ctx.closePath(); ctx.fill()
            ctx.beginPath(); ctx.moveTo(10.5, 13); ctx.lineTo(14, 13); ctx.quadraticCurveTo(14, 9, 10.5, 9); ctx.quadraticCurveTo(11.5, 11, 10.5, 13); ctx.fill()
            break
        case "wrench.and.screwdriver.fill":
            ctx.lineWidth = 2
            ctx.beginPath(); ctx.moveTo(3, 12); ctx.lineTo(9, 6); ctx.stroke()
            ctx.beginPath(); ctx.arc(10.5, 4.5, 2.6, 0, 2 * Math.PI); ctx.fill()
            ctx.beginPath(); ctx.moveTo(4, 3); ctx.lineTo(12, 11.5); ctx.stroke()
            break
        case "hexagon":
            ctx.beginPath()
            for (let i = 0; i < 6; ++i) {
                const a = Math.PI / 6 + i * Math.PI / 3
                if (i === 0) ctx.moveTo(7.5 + 6 * Math.cos(a), 7.5 + 6 * Math.sin(a))
                else ctx.lineTo(7.5 + 6 * Math.cos(a), 7.5 + 6 * Math.sin(a))
            }
            ctx.closePath(); ctx.stroke()
            break
        case "sparkle":
            ctx.beginPath(); ctx.moveTo(7.5, 1); ctx.quadraticCurveTo(8.3, 6.7, 14, 7.5); ctx.quadraticCurveTo(8.3, 8.3, 7.5, 14)
            ctx.quadraticCurveTo(6.7, 8.3, 1, 7.5); ctx.quadraticCurveTo(6.7, 6.7, 7.5, 1); ctx.fill()
            break
        // The quick input's symbols.
        case "chevron.left":
            ctx.lineWidth = 2.2
            ctx.beginPath(); ctx.moveTo(10, 2.5); ctx.lineTo(5, 7.5); ctx.lineTo(10, 12.5); ctx.stroke()
            break
        case "chevron.right":
            ctx.lineWidth = 2.2
            ctx.beginPath(); ctx.moveTo(5, 2.5); ctx.lineTo(10, 7.5); ctx.lineTo(5, 12.5); ctx.stroke()
            break
        case "wifi.slash":
            ctx.beginPath(); ctx.arc(7.5, 12, 9, 1.25 * Math.PI, 1.75 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.arc(7.5, 12, 5.5, 1.25 * Math.PI, 1.75 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.arc(7.5, 12, 1.2, 0, 2 * Math.PI); ctx.fill()
            ctx.beginPath(); ctx.moveTo(2, 2); ctx.lineTo(13, 13); ctx.stroke()
            break
        case "folder":
            ctx.beginPath(); ctx.moveTo(1.5, 3); ctx.lineTo(6, 3); ctx.lineTo(7.5, 4.8); ctx.lineTo(13.5, 4.8)
            ctx.lineTo(13.5, 12.5); ctx.lineTo(1.5, 12.5); ctx.closePath(); ctx.fill()
            break
        case "mic.fill":
            ctx.beginPath(); ctx.roundedRect(5, 1.5, 5, 8, 2.5, 2.5); ctx.fill()
            ctx.beginPath(); ctx.arc(7.5, 7, 4.3, 0, Math.PI); ctx.moveTo(7.5, 11.3); ctx.lineTo(7.5, 13.5); ctx.stroke()
            break
        case "camera":
            ctx.beginPath(); ctx.roundedRect(1.5, 4.5, 12, 8, 1.5, 1.5); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(5, 4.5); ctx.lineTo(6, 2.8); ctx.lineTo(9, 2.8); ctx.lineTo(10, 4.5); ctx.stroke()
            ctx.beginPath(); ctx.arc(7.5, 8.5, 2.2, 0, 2 * Math.PI); ctx.stroke()
            break
        case "paperclip":
            ctx.beginPath(); ctx.moveTo(10, 5); ctx.lineTo(10, 11); ctx.arc(7.5, 11, 2.5, 0, Math.PI); ctx.lineTo(5, 4)
            ctx.arc(7, 4, 2, Math.PI, 0); ctx.lineTo(9, 10); ctx.stroke()
            break
        case "sparkles":
            ctx.beginPath(); ctx.moveTo(6, 1); ctx.lineTo(7.5, 5.5); ctx.lineTo(12, 7); ctx.lineTo(7.5, 8.5); ctx.lineTo(6, 13)
            ctx.lineTo(4.5, 8.5); ctx.lineTo(0, 7); ctx.lineTo(4.5, 5.5); ctx.closePath(); ctx.fill()
            ctx.beginPath(); ctx.arc(12, 2.5, 1.5, 0, 2 * Math.PI); ctx.fill()
            break
        case "waveform":
            ctx.lineWidth = 1.6
            ctx.beginPath()
            ctx.moveTo(2, 6); ctx.lineTo(2, 9); ctx.moveTo(5, 3); ctx.lineTo(5, 12); ctx.moveTo(8, 5); ctx.lineTo(8, 10)
            ctx.moveTo(11, 2); ctx.lineTo(11, 13); ctx.moveTo(14, 6); ctx.lineTo(14, 9); ctx.stroke()
            break
        case "xmark.circle.fill":
            ctx.fillStyle = Qt.rgba(0, 0, 0, 0.75)
            ctx.beginPath(); ctx.arc(7.5, 7.5, 7, 0, 2 * Math.PI); ctx.fill()
            ctx.strokeStyle = "white"
            ctx.lineWidth = 1.6
            ctx.beginPath(); ctx.moveTo(5, 5); ctx.lineTo(10, 10); ctx.moveTo(10, 5); ctx.lineTo(5, 10); ctx.stroke()
            break
        case "gauge.with.needle":
            ctx.beginPath(); ctx.arc(7.5, 9, 6, Math.PI, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(7.5, 9); ctx.lineTo(10.5, 5); ctx.stroke()
            ctx.beginPath(); ctx.arc(7.5, 9, 1.3, 0, 2 * Math.PI); ctx.fill()
            break
        case "tortoise.fill":
            ctx.beginPath(); ctx.ellipse(2.5, 4.5, 9, 6); ctx.fill()
            ctx.beginPath(); ctx.arc(12.5, 8.5, 1.8, 0, 2 * Math.PI); ctx.fill()
            ctx.fillRect(3.5, 9.5, 2, 3); ctx.fillRect(8.5, 9.5, 2, 3)
            break
        case "hare.fill":
            ctx.beginPath(); ctx.ellipse(1.5, 6.5, 9, 5.5); ctx.fill()
            ctx.beginPath(); ctx.arc(11.5, 6.5, 2.3, 0, 2 * Math.PI); ctx.fill()
            ctx.beginPath(); ctx.ellipse(10.5, 0.5, 1.8, 5); ctx.fill(); ctx.beginPath(); ctx.ellipse(12.5, 1, 1.8, 5); ctx.fill()
            break
        case "mic.slash.fill":
            ctx.beginPath(); ctx.roundedRect(5, 1.5, 5, 8, 2.5, 2.5); ctx.fill()
            ctx.beginPath(); ctx.arc(7.5, 7, 4.3, 0, Math.PI); ctx.moveTo(7.5, 11.3); ctx.lineTo(7.5, 13.5); ctx.stroke()
            ctx.lineWidth = 1.6
            ctx.beginPath(); ctx.moveTo(2, 1.5); ctx.lineTo(13, 13); ctx.stroke()
            break
        case "camera.badge.ellipsis":
            ctx.beginPath(); ctx.roundedRect(1, 4.5, 11, 8, 1.5, 1.5); ctx.stroke()
            ctx.beginPath(); ctx.arc(6.5, 8.5, 2.2, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.arc(12.5, 3.5, 2.5, 0, 2 * Math.PI); ctx.fill()
            break
        case "keyboard.badge.ellipsis":
            ctx.beginPath(); ctx.roundedRect(1, 5, 12, 7.5, 1.5, 1.5); ctx.stroke()
            ctx.fillRect(3, 7, 1.5, 1.5); ctx.fillRect(6, 7, 1.5, 1.5); ctx.fillRect(9, 7, 1.5, 1.5); ctx.fillRect(4.5, 10, 5, 1.2)
            ctx.beginPath(); ctx.arc(12.5, 3.5, 2.5, 0, 2 * Math.PI); ctx.fill()
            break
        case "folder.fill":
            ctx.beginPath(); ctx.moveTo(1, 2.5); ctx.lineTo(5.8, 2.5); ctx.lineTo(7.3, 4.3); ctx.lineTo(14, 4.3)
            ctx.lineTo(14, 12.8); ctx.lineTo(1, 12.8); ctx.closePath(); ctx.fill()
            break
        case "checkmark.circle.fill":
            ctx.beginPath(); ctx.arc(7.5, 7.5, 7, 0, 2 * Math.PI); ctx.fill()
            ctx.strokeStyle = "black"
            ctx.lineWidth = 1.8
            ctx.beginPath(); ctx.moveTo(4.3, 7.8); ctx.lineTo(6.6, 10.1); ctx.lineTo(10.8, 5); ctx.stroke()
            break
        case "doc":   // a page with its corner folded
            ctx.beginPath(); ctx.moveTo(3, 1); ctx.lineTo(9.5, 1); ctx.lineTo(12.5, 4); ctx.lineTo(12.5, 14)
            ctx.lineTo(3, 14); ctx.closePath(); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(9.5, 1); ctx.lineTo(9.5, 4); ctx.lineTo(12.5, 4); ctx.stroke()
            break
        }
        ctx.restore()
    }
}
