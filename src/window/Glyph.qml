import QtQuick

// The toolbar's symbols, drawn here: "lightbulb", "play.fill", "stop.fill", "record.circle",
// "gearshape" and "menubar.rectangle", at the medium glyph scale (a 15-point box).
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
        case "menubar.rectangle":
            ctx.beginPath(); ctx.roundedRect(1.5, 2.5, 12, 10, 2, 2); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(1.5, 5.5); ctx.lineTo(13.5, 5.5); ctx.stroke()
            break
        }
        ctx.restore()
    }
}
