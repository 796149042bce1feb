.pragma library

// Agent text reaches rich-text views only through here: every run is escaped.
function escaped(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                       .replace(/"/g, "&quot;").replace(/'/g, "&#39;").replace(/\n/g, " ")
}

// The text with every occurrence of the term, whatever its case, in yellow bold. The search runs
// case-insensitively on the text itself, so the marked ranges are always the text's own.
function highlighted(text, term, yellow) {
    if (term === undefined || term === null || term.length === 0) return escaped(text)
    const pattern = new RegExp(String(term).replace(/[.*+?^${}()|[\]\\]/g, "\\$&"), "gi")
    let out = ""
    let at = 0
    let match
    while ((match = pattern.exec(text)) !== null) {
        if (match[0].length === 0) break
        out += escaped(text.slice(at, match.index))
        out += "<b><font color=\"" + yellow + "\">" + escaped(match[0]) + "</font></b>"
        at = match.index + match[0].length
    }
    return out + escaped(text.slice(at))
}
