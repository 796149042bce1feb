/*
 * Works out how much room the notch's content takes, from the state and a few values in the
 * context. The top part is sized first, then the one layer under it, picked by a fixed priority,
 * and that layer is cut to fit the panel. contentSize and layerSize both go through the same
 * fitting step, so the total and the layer agree for the same input. Text heights are estimated
 * from grapheme counts, not measured, so the constants here have to follow the look of the views.
 * The remaining functions place the panel and its content on the screen.
 */
#include "notch/NotchLayout.h"
#include "common/Graphemes.h"
#include "notch/NotchState.h"

#include <QScreen>
#include <algorithm>
#include <cmath>

namespace NotchLayout {
namespace {

// Graphemes, not UTF-16 units: an emoji built from several code units counts as one character in
// the estimates.
int characters(const QString& text) { return int(graphemes(text).size()); }
int characters(const std::optional<QString>& text) { return text ? characters(*text) : 0; }
bool nonEmpty(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// The zero default means nothing is drawn, and a zero height also drops the gap that would follow.
struct Block {
    qreal width = 0;
    qreal height = 0;
};

// Adds 7 for each queued item after the first, up to two: one item adds 0, two add 7, three or
// more add 14.
qreal queueTerm(const NotchState& state) { return 7.0 * (std::min<qsizetype>(state.queue().size(), 3) - 1); }

// Without a notch only input mode has a top part. With one, the collapsed width grows sideways
// from the cutout: a 200 wide notch with wings out and 26 extra gives 200 + 84 + 26 + 18 = 328.
Block topPart(const NotchState& state, const Context& context) {
    const bool input = state.mode() == NotchMode::input;
    if (!state.hasNotch()) return input ? Block{440, std::max<qreal>(state.inputHeight(), 44)} : Block{};
    if (input) return {474, state.notchH() + std::max<qreal>(state.inputHeight(), 44) + 8};
    return {state.notchW() + (state.wingsOut() ? 84 : 0) + context.activityExtraWidth + 18, state.notchH()};
}

std::optional<Block> meetingBlock(const NotchState& state) {
    if (state.showMeeting() && state.meetingHostAgent()) return Block{460, state.meetingHeight() + 102};
    return std::nullopt;
}

std::optional<Block> sentCheckBlock(const NotchState& state) {
    if (state.sendFx() == SendFx::check && !state.hasNotch()) return Block{30, 24};
    return std::nullopt;
}

// A step outside the questions yields no block, which keeps the at() below in range and lets
// cardBlock go on to its next card.
std::optional<Block> askBlock(const NotchState& state) {
    const auto& ask = state.ask();
    if (!ask || state.askStep() >= ask->questions.size() || state.askStep() < 0) return std::nullopt;
    if (state.askOtherOpen()) return Block{470, 118};
    const auto& step = ask->questions.at(state.askStep());
    // One row more than the options, 30 each: three options give 190, or 216 with multi-select.
    // From nine options on the height stays at 360.
    const qreal h = 30.0 * (step.options.size() + 1) + 70 + (step.multi ? 26 : 0);
    return Block{470, std::min<qreal>(h, 360)};
}

// About 86 characters to a line, three lines at most: 85 characters give 20, 86 give 32, 172 or
// more give 44. A missing or empty reason takes no room.
qreal reasonLines(const std::optional<QString>& reason) {
    return nonEmpty(reason) ? 8 + 12 * std::min(characters(reason) / 86 + 1, 3) : 0;
}

// The first card present wins and the order is the priority: a files box, even a collapsed one,
// hides a waiting question or approval.
std::optional<Block> cardBlock(const NotchState& state, const Context& context) {
    if (state.permission()) return Block{470, 96};
    if (const auto& box = state.filesBox()) {
        if (!box->expanded) return Block{340, 42};
        // Six tiles to a row, rounded up and held at three rows: 6 items take one row, 7 take two,
        // and 13 or more take three.
        const int rows = std::min(int((box->items.size() + 5) / 6), 3);
        return Block{470, 108.0 + 64 * rows + context.filesFieldExtra};
    }
    if (auto ask = askBlock(state)) return ask;
    if (const auto& approval = state.approval()) {
        // A body of 130 characters counts as 130 / 60 + 1 = 3 lines, so with a title the card is
        // 114 + 45 = 159 high. An absent body still counts as one line.
        const int lines = approval->body ? characters(approval->body) / 60 + 1 : 1;
        return Block{470, (nonEmpty(approval->title) ? 114.0 : 96.0) + 15 * std::min(lines, 4)};
    }
    if (state.pairing()) return Block{470, 84};
    if (const auto& env = state.envGrant()) {
        return Block{470, 132 + reasonLines(env->reason) + (env->missing.isEmpty() ? 0 : 32)};
    }
    if (const auto& path = state.pathGrant()) {
        // The reason adds at most one extra line: 117 below 60 characters, 130 from there on, and
        // 104 without a reason.
        const qreal h = nonEmpty(path->reason) ? 117 + 13 * std::min(characters(path->reason) / 60, 1) : 104;
        return Block{470, h};
    }
    if (const auto& cap = state.capabilityRequest()) {
        // An empty list still reserves one row of 15.
        return Block{470, 86 + 15 * std::max<qreal>(cap->enable.size(), 1) + reasonLines(cap->reason)};
    }
    if (const auto& credits = state.creditsDepleted()) {
        // The first line is part of the 102; each further 62 characters add 14, twice at most, so
        // the height ends at 130.
        return Block{470, 102.0 + 14 * std::min(characters(credits->message) / 62, 2)};
    }
    return std::nullopt;
}

std::optional<Block> presenceBlock(const NotchState& state) {
    const auto front = state.presence();
    if (!front) return std::nullopt;
    if (state.expanded() && state.mode() == NotchMode::collapsed) {
        // A height already set in the state wins; until it is above zero the estimate from the
        // text stands in.
        return Block{470, state.expandedH() > 0 ? state.expandedH() : estimatedExpandedHeight(*front)};
    }
    if (front->kind == NotchPresenceItem::Kind::mention) return Block{380, 44 + queueTerm(state)};
    // A long reply gets the smaller block, 340 wide, and a short one the wider 462. Mentions are
    // settled before this, whatever their length.
    if (!isShortReply(*front)) return Block{340, 42 + queueTerm(state)};
    return Block{462, 52 + queueTerm(state)};
}

// The layer under the top part: the first row that applies.
std::optional<Block> layerBelow(const NotchState& state, const Context& context) {
    const bool input = state.mode() == NotchMode::input;
    if (input && !state.sticky().isEmpty()) {
        // The stack grows by 31 per item up to 150, then 37 is added: four items give 161, five or
        // more give 187.
        return Block{460, std::min<qreal>(31.0 * state.sticky().size(), 150) + 37};
    }
    if (auto meeting = meetingBlock(state)) return meeting;
    if (auto check = sentCheckBlock(state)) return check;
    // Under the input row of a screen without a notch the layer draws only the sticky stack, the
    // meeting teleprompter and the sent check; they are counted above so their controls take clicks.
    if (!state.hasNotch() && input) return std::nullopt;
    if (auto card = cardBlock(state, context)) return card;
    if (auto presence = presenceBlock(state)) return presence;
    if (state.flash()) return Block{flashWidth(state, context.topAgentId), 40};
    return std::nullopt;
}

} // namespace

NotchInfo notchInfoFromAreas(QScreen* screen, qreal topInset, qreal screenWidth, std::optional<qreal> leftArea,
                             std::optional<qreal> rightArea) {
    // Written as a negation so that a NaN inset also counts as no notch.
    if (!(topInset > 0)) return {screen, false, 0, 0};
    const qreal left = leftArea.value_or(0);
    qreal width = 200;
    // The notch is what the two side areas leave over: 1500 - 650 - 660 = 190, never under 120. If
    // either area is missing or not positive, the width stays 200.
    if (rightArea && left > 0 && *rightArea > 0) width = std::max<qreal>(screenWidth - left - *rightArea, 120);
    return {screen, true, width, topInset};
}

QRectF panelFrame(const QRectF& screenGeometry) {
    return {screenGeometry.center().x() - panelWidth / 2, screenGeometry.top(), panelWidth, panelHeight};
}

qreal topPad(bool hasNotch, const QRectF& screenGeometry, const QRectF& availableGeometry) {
    if (hasNotch) return 0;
    // The strip above the available area, such as a 24 high menu bar, plus 10 gives 34. A negative
    // difference counts as zero.
    return std::max<qreal>(availableGeometry.top() - screenGeometry.top(), 0) + 10;
}

namespace {
// The layer's block, kept within the panel: the top padding of a screen without a notch, the top
// part and the gap under it come first.
std::optional<Block> fittedLayer(const NotchState& state, const Context& context, const Block& top) {
    auto below = layerBelow(state, context);
    if (!below || !(below->height > 0)) return std::nullopt;
    // Must add up the same gap and padding as contentSize, or the total could pass the panel's
    // height. A 44 high input row with a padding of 34 leaves panelHeight - 86.
    const qreal above = top.height + (top.height > 0 ? 8 : 0) + (state.hasNotch() ? 0 : state.topPad());
    below->height = std::min(below->height, std::max<qreal>(panelHeight - above, 0));
    return below;
}
} // namespace

QSizeF contentSize(const NotchState& state, const Context& context) {
    Block total = topPart(state, context);
    if (const auto below = fittedLayer(state, context, total)) {
        total.width = std::max(total.width, below->width);
        // The gap belongs between two parts, so it is added only when there is a top part.
        total.height += (total.height > 0 ? 8 : 0) + below->height;
    }
    // The padding comes last, since a height above zero is what tells that there is content: an
    // empty notch stays at zero. A lone flash of 40 with a padding of 34 gives 74.
    if (total.height > 0 && !state.hasNotch()) total.height += state.topPad();
    return {total.width, total.height};
}

QSizeF layerSize(const NotchState& state, const Context& context) {
    const auto below = fittedLayer(state, context, topPart(state, context));
    return below ? QSizeF(below->width, below->height) : QSizeF(0, 0);
}

qreal estimatedExpandedHeight(const NotchPresenceItem& item) {
    // 52 characters to a line, with at least one line for empty text. 260 characters give 5 lines
    // and 148; up to four lines stay at 130, and sixteen or more reach 340.
    const int n = std::max(1, int(std::ceil(characters(item.text) / 52.0)));
    return std::clamp<qreal>(18.0 * n + 58, 130, 340);
}

qreal activityExtraWidth(const NotchState& state, const QString& topAgentId) {
    if (!state.hasNotch() || state.mode() != NotchMode::collapsed) return 0;
    // The engine badge counts even when the health count or the agent's activity adds nothing, so
    // each early return below gives the badge alone.
    const qreal badge = state.engineFlash() ? 74 : 0;
    if (state.healthCount() < 1 || topAgentId.isEmpty()) return badge;
    const auto wing = state.wing().constFind(topAgentId);
    if (wing == state.wing().constEnd()) return badge;
    const bool empty = wing->tools.isEmpty() && wing->subs.isEmpty() && wing->todosTotal == 0;
    return empty ? badge : badge + 26;
}

qreal flashWidth(const NotchState& state, const QString& topAgentId) {
    // Only the text part is clamped; the badges come on top, so the widest flash is 500 + 26 + 26
    // + 22 = 574.
    qreal width = std::clamp<qreal>(6.2 * characters(state.flash()) + 66, 96, 500);
    if (state.flashBadge()) {
        width += 26;
        const auto& sticky = state.sticky();
        // The second badge needs a sticky item of the top agent, and is looked for only when the
        // flash has its first badge.
        const bool parked = !topAgentId.isEmpty() && std::any_of(sticky.begin(), sticky.end(), [&](const StickyItem& s) {
            return s.agentId == topAgentId;
        });
        if (parked) width += 26;
    }
    if (state.flashOffline()) width += 22;
    return width;
}

// Centred across the frame and hung from its top edge, so a change of size moves the sides and the
// bottom only.
QRectF contentRect(const QRectF& frame, const QSizeF& size) {
    return {frame.center().x() - size.width() / 2, frame.top(), size.width(), size.height()};
}

bool isShortReply(const NotchPresenceItem& item) {
    // Both limits must hold: 15 short words fail even under 90 characters.
    return characters(item.text) <= 90 && item.words().size() <= 14;
}

} // namespace NotchLayout
