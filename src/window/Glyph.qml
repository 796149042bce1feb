import QtQuick

// The app's symbols, drawn here and named as the windows name them: the toolbar's "lightbulb",
// "play.fill", "stop.fill", "record.circle", "gearshape" and "menubar.rectangle"; the tray window's
// "iphone.gen3", "wifi.slash", "exclamationmark.circle.fill", "pin", "pin.fill", "chevron.right"
// and "chevron.down". Drawn in a 15-point box, scaled to the item's size.
Canvas {
    id: glyph
    property string symbol
    property color color: "#E6E9EC"
    implicitWidth: 15
    implicitHeight: 15
    antialiasing: true
    onSymbolChanged: requestPaint()
    onColorChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        const s = Math.min(width, height)
        ctx.reset()
        ctx.save()
        ctx.translate((width - s) / 2, (height - s) / 2)
        ctx.scale(s / 15, s / 15)
        ctx.fillStyle = glyph.color
        ctx.strokeStyle = glyph.color
        ctx.lineWidth = 1.4
        ctx.lineJoin = "round"
        ctx.lineCap = "round"
        switch (glyph.symbol) {
        case "play.fill":
            ctx.beginPath(); ctx.moveTo(4, 2.2); ctx.lineTo(12.6, 7.5); ctx.lineTo(4, 12.8); ctx.closePath(); ctx.fill()
            break
        case "stop.fill":
            ctx.beginPath(); ctx.roundedRect(3, 3, 9, 9, 1.6, 1.6); ctx.fill()
            break
        case "record.circle":
            ctx.beginPath(); ctx.arc(7.5, 7.5, 6, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.arc(7.5, 7.5, 3.2, 0, 2 * Math.PI); ctx.fill()
            break
        case "gearshape":
            ctx.beginPath()
            for (let i = 0; i < 8; ++i) {
                const a = i * Math.PI / 4
                ctx.moveTo(7.5 + Math.cos(a) * 4.6, 7.5 + Math.sin(a) * 4.6)
                ctx.lineTo(7.5 + Math.cos(a) * 6.6, 7.5 + Math.sin(a) * 6.6)
            }
            ctx.lineWidth = 2.2
            ctx.stroke()
            ctx.lineWidth = 1.4
            ctx.beginPath(); ctx.arc(7.5, 7.5, 4.4, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.arc(7.5, 7.5, 1.7, 0, 2 * Math.PI); ctx.stroke()
            break
        case "lightbulb":
            ctx.beginPath()
            ctx.arc(7.5, 6, 4.3, Math.PI * 0.8, Math.PI * 2.2)
            ctx.lineTo(9.4, 11); ctx.lineTo(5.6, 11); ctx.closePath(); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(5.8, 13.3); ctx.lineTo(9.2, 13.3); ctx.stroke()
            break
        case "iphone.gen3":
            ctx.beginPath(); ctx.roundedRect(4, 1.2, 7, 12.6, 1.8, 1.8); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(6.6, 3.2); ctx.lineTo(8.4, 3.2); ctx.stroke()
            break
        case "wifi.slash":
            for (const r of [6.2, 4.0]) {
                ctx.beginPath(); ctx.arc(7.5, 12, r, Math.PI * 1.22, Math.PI * 1.78); ctx.stroke()
            }
            ctx.beginPath(); ctx.arc(7.5, 12, 1.1, 0, 2 * Math.PI); ctx.fill()
            ctx.beginPath(); ctx.moveTo(2.5, 2.5); ctx.lineTo(12.5, 12.5); ctx.stroke()
            break
        case "exclamationmark.circle.fill":
            ctx.beginPath(); ctx.arc(7.5, 7.5, 6.5, 0, 2 * Math.PI); ctx.fill()
            ctx.strokeStyle = "#000000"
            ctx.lineWidth = 1.8
            ctx.beginPath(); ctx.moveTo(7.5, 3.8); ctx.lineTo(7.5, 8.4); ctx.stroke()
            ctx.fillStyle = "#000000"
            ctx.beginPath(); ctx.arc(7.5, 11, 1.05, 0, 2 * Math.PI); ctx.fill()
            break
        case "pin":
        case "pin.fill":
            ctx.beginPath()
            ctx.moveTo(5, 1.8); ctx.lineTo(10, 1.8); ctx.lineTo(9.2, 6.2); ctx.lineTo(11.4, 8.8)
            ctx.lineTo(3.6, 8.8); ctx.lineTo(5.8, 6.2); ctx.closePath()
            if (glyph.symbol === "pin.fill") ctx.fill(); else ctx.stroke()
            ctx.beginPath(); ctx.moveTo(7.5, 8.8); ctx.lineTo(7.5, 13.4); ctx.stroke()
            break
        case "chevron.right":
            ctx.beginPath(); ctx.moveTo(5.5, 3); ctx.lineTo(10, 7.5); ctx.lineTo(5.5, 12); ctx.stroke()
            break
        case "chevron.down":
            ctx.beginPath(); ctx.moveTo(3, 5.5); ctx.lineTo(7.5, 10); ctx.lineTo(12, 5.5); ctx.stroke()
            break
        case "menubar.rectangle":
            ctx.beginPath(); ctx.roundedRect(1.5, 2.5, 12, 10, 2, 2); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(1.5, 5.5); ctx.lineTo(13.5, 5.5); ctx.stroke()
            break
        }
        ctx.restore()
    }
}
