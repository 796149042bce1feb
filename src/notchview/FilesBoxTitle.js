.pragma library

// The title the files pill and card share: the box's note, else "<n> file(s) from <agent>".
function title(box, agent) {
    if (box === undefined) return ""
    if (box.note !== undefined && box.note !== null && box.note.length > 0) return box.note
    const n = box.items.length
    return n + " file" + (n === 1 ? "" : "s") + " from " + (agent !== undefined ? agent.displayName : "agent")
}
