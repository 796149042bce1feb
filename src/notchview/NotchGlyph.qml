import QtQuick

// The overlay's symbols, drawn here and named as the overlay names them; more arrive with the
// views that use them. Drawn in a 15-point box, scaled to the item's size.
Canvas {
    id: glyph
    property string symbol
    property color color: "white"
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
        ctx.lineWidth = 1.3
        ctx.lineCap = "round"
        switch (glyph.symbol) {
        case "globe":
            ctx.beginPath(); ctx.arc(7.5, 7.5, 5.5, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.ellipse(5, 2, 5, 11); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(2, 7.5); ctx.lineTo(13, 7.5); ctx.stroke()
            break
        case "line.diagonal":
            ctx.lineWidth = 1.8
            ctx.beginPath(); ctx.moveTo(2, 13); ctx.lineTo(13, 2); ctx.stroke()
            break
        case "arrow.up":
            ctx.lineWidth = 1.8
            ctx.beginPath(); ctx.moveTo(7.5, 13); ctx.lineTo(7.5, 2.5); ctx.moveTo(3, 7); ctx.lineTo(7.5, 2.5); ctx.lineTo(12, 7); ctx.stroke()
            break
        case "checkmark":
            ctx.lineWidth = 2
            ctx.beginPath(); ctx.moveTo(2.5, 8); ctx.lineTo(6, 11.5); ctx.lineTo(12.5, 3.5); ctx.stroke()
            break
        case "square.and.pencil":
            ctx.beginPath(); ctx.moveTo(7, 3); ctx.lineTo(2.5, 3); ctx.lineTo(2.5, 12.5); ctx.lineTo(12, 12.5); ctx.lineTo(12, 8); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(6.5, 8.5); ctx.lineTo(12.5, 2.5); ctx.stroke()
            break
        case "xmark":
            ctx.lineWidth = 1.8
            ctx.beginPath(); ctx.moveTo(3.5, 3.5); ctx.lineTo(11.5, 11.5); ctx.moveTo(11.5, 3.5); ctx.lineTo(3.5, 11.5); ctx.stroke()
            break
        }
        ctx.restore()
    }
}
