import QtQuick

// The status screens' symbols, drawn in a 24-unit box scaled to `size`. `weight` thins or
// thickens the strokes (light 1.2, regular 1.6, medium 1.9).
Canvas {
    id: glyph
    property string symbol
    property color color: Cover.ink
    property real size: 16
    property real weight: 1.6
    implicitWidth: size
    implicitHeight: size
    antialiasing: true
    onSymbolChanged: requestPaint()
    onColorChanged: requestPaint()
    onWeightChanged: requestPaint()

    function folder(ctx) {
        ctx.beginPath()
        ctx.moveTo(2.5, 6.5); ctx.lineTo(2.5, 4.8); ctx.quadraticCurveTo(2.5, 3.8, 3.5, 3.8)
        ctx.lineTo(8.4, 3.8); ctx.lineTo(10.2, 5.8); ctx.lineTo(19.5, 5.8)
        ctx.quadraticCurveTo(20.5, 5.8, 20.5, 6.8); ctx.lineTo(20.5, 10)
        ctx.moveTo(12.5, 19.5); ctx.lineTo(3.5, 19.5); ctx.quadraticCurveTo(2.5, 19.5, 2.5, 18.5)
        ctx.lineTo(2.5, 7.6); ctx.quadraticCurveTo(2.5, 6.6, 3.5, 6.6); ctx.lineTo(19.5, 6.6)
        ctx.stroke()
    }
    function arrowClockwise(ctx, cx, cy, r) {
        // An open ring running clockwise from the top, its head at the upper right.
        ctx.beginPath(); ctx.arc(cx, cy, r, -Math.PI * 0.5, Math.PI * 1.2); ctx.stroke()
        ctx.beginPath()
        ctx.moveTo(cx - 0.5, cy - r - 3.6); ctx.lineTo(cx + 3, cy - r); ctx.lineTo(cx - 0.5, cy - r + 3.6)
        ctx.stroke()
    }
    function page(ctx, x, y, w, h) {
        ctx.beginPath(); ctx.roundedRect(x, y, w, h, 1.6, 1.6); ctx.stroke()
    }

    onPaint: {
        const ctx = getContext("2d")
        const s = Math.min(width, height)
        ctx.reset()
        ctx.save()
        ctx.translate((width - s) / 2, (height - s) / 2)
        ctx.scale(s / 24, s / 24)
        ctx.fillStyle = glyph.color
        ctx.strokeStyle = glyph.color
        ctx.lineWidth = glyph.weight
        ctx.lineJoin = "round"
        ctx.lineCap = "round"
        switch (glyph.symbol) {
        case "cpu.fill":
            ctx.beginPath(); ctx.roundedRect(5, 5, 14, 14, 2.5, 2.5); ctx.fill()
            for (let i = 0; i < 3; ++i) {
                const p = 8.5 + i * 3.5
                ctx.beginPath()
                ctx.moveTo(p, 2); ctx.lineTo(p, 5); ctx.moveTo(p, 19); ctx.lineTo(p, 22)
                ctx.moveTo(2, p); ctx.lineTo(5, p); ctx.moveTo(19, p); ctx.lineTo(22, p)
                ctx.stroke()
            }
            ctx.globalCompositeOperation = "destination-out"
            ctx.fillRect(9, 9, 6, 6)
            break
        case "arrow.down.circle.fill":
            ctx.beginPath(); ctx.arc(12, 12, 10, 0, 2 * Math.PI); ctx.fill()
            ctx.globalCompositeOperation = "destination-out" // the arrow is cut out of the disc
            ctx.lineWidth = 2.2
            ctx.beginPath(); ctx.moveTo(12, 6.5); ctx.lineTo(12, 16.5)
            ctx.moveTo(7.8, 12.6); ctx.lineTo(12, 16.8); ctx.lineTo(16.2, 12.6); ctx.stroke()
            break
        case "terminal":
            ctx.beginPath(); ctx.roundedRect(2.5, 4, 19, 16, 2.5, 2.5); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(6.5, 9); ctx.lineTo(9.5, 12); ctx.lineTo(6.5, 15)
            ctx.moveTo(11.5, 15.5); ctx.lineTo(16.5, 15.5); ctx.stroke()
            break
        case "doc.on.doc":
            page(ctx, 8, 7, 11, 14)
            ctx.beginPath(); ctx.moveTo(5, 16.5); ctx.lineTo(5, 4.6); ctx.quadraticCurveTo(5, 3, 6.6, 3)
            ctx.lineTo(14.5, 3); ctx.stroke()
            break
        case "checkmark":
            ctx.lineWidth = glyph.weight * 1.3
            ctx.beginPath(); ctx.moveTo(4, 12.5); ctx.lineTo(9.5, 18); ctx.lineTo(20, 6); ctx.stroke()
            break
        case "arrow.clockwise":
            arrowClockwise(ctx, 12, 12.5, 7.5)
            break
        case "bolt.horizontal.circle":
            ctx.beginPath(); ctx.arc(12, 12, 10, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath()
            ctx.moveTo(5.5, 12.6); ctx.lineTo(11.2, 8.2); ctx.lineTo(11.6, 11.2); ctx.lineTo(18.5, 11.4)
            ctx.lineTo(12.8, 15.8); ctx.lineTo(12.4, 12.8); ctx.closePath(); ctx.stroke()
            break
        case "square.and.arrow.up":
            ctx.beginPath(); ctx.moveTo(8.5, 9.5); ctx.lineTo(6, 9.5); ctx.lineTo(6, 21); ctx.lineTo(18, 21)
            ctx.lineTo(18, 9.5); ctx.lineTo(15.5, 9.5); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(12, 15); ctx.lineTo(12, 2.8)
            ctx.moveTo(8.6, 6.2); ctx.lineTo(12, 2.8); ctx.lineTo(15.4, 6.2); ctx.stroke()
            break
        case "text.alignleft":
            ctx.beginPath()
            ctx.moveTo(4, 6); ctx.lineTo(20, 6); ctx.moveTo(4, 10); ctx.lineTo(14, 10)
            ctx.moveTo(4, 14); ctx.lineTo(20, 14); ctx.moveTo(4, 18); ctx.lineTo(12, 18)
            ctx.stroke()
            break
        case "folder.badge.questionmark":
            folder(ctx)
            ctx.beginPath(); ctx.arc(18, 17.2, 5, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(16.4, 15.9); ctx.quadraticCurveTo(16.5, 14.4, 18, 14.4)
            ctx.quadraticCurveTo(19.6, 14.4, 19.6, 15.8); ctx.quadraticCurveTo(19.6, 16.8, 18, 17.4)
            ctx.lineTo(18, 18.2); ctx.stroke()
            ctx.beginPath(); ctx.arc(18, 20, 0.35, 0, 2 * Math.PI); ctx.stroke()
            break
        case "folder.badge.person.crop":
            folder(ctx)
            ctx.beginPath(); ctx.arc(18, 14.2, 2, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(14, 21); ctx.quadraticCurveTo(14.6, 17.4, 18, 17.4)
            ctx.quadraticCurveTo(21.4, 17.4, 22, 21); ctx.stroke()
            break
        case "gear":
            ctx.beginPath()
            for (let i = 0; i < 8; ++i) {
                const a = i * Math.PI / 4
                ctx.moveTo(12 + Math.cos(a) * 6.8, 12 + Math.sin(a) * 6.8)
                ctx.lineTo(12 + Math.cos(a) * 9.6, 12 + Math.sin(a) * 9.6)
            }
            ctx.lineWidth = glyph.weight * 1.8
            ctx.stroke()
            ctx.lineWidth = glyph.weight
            ctx.beginPath(); ctx.arc(12, 12, 6.8, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.arc(12, 12, 2.6, 0, 2 * Math.PI); ctx.stroke()
            break
        case "arrow.right.doc.on.clipboard":
            ctx.beginPath(); ctx.moveTo(9, 4.5); ctx.lineTo(6.5, 4.5); ctx.quadraticCurveTo(5, 4.5, 5, 6)
            ctx.lineTo(5, 19.5); ctx.quadraticCurveTo(5, 21, 6.5, 21); ctx.lineTo(17.5, 21)
            ctx.quadraticCurveTo(19, 21, 19, 19.5); ctx.lineTo(19, 6); ctx.quadraticCurveTo(19, 4.5, 17.5, 4.5)
            ctx.lineTo(15, 4.5); ctx.stroke()
            ctx.beginPath(); ctx.roundedRect(9, 3, 6, 3, 1, 1); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(8, 13.5); ctx.lineTo(16, 13.5)
            ctx.moveTo(13, 10.5); ctx.lineTo(16, 13.5); ctx.lineTo(13, 16.5); ctx.stroke()
            break
        }
        ctx.restore()
    }
}
