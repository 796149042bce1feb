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
        case "xmark":
            ctx.lineWidth = 1.8
            ctx.beginPath(); ctx.moveTo(3.5, 3.5); ctx.lineTo(11.5, 11.5); ctx.moveTo(11.5, 3.5); ctx.lineTo(3.5, 11.5); ctx.stroke()
            break
        }
        ctx.restore()
    }
}
