#include "agents/MenuAgent.h"
#include "common/Graphemes.h"
#include "common/StrictJson.h"

namespace {
// A name is drawn in rows, tooltips and flash lines: a few hundred characters say all a name can,
// and a longer one would cost every view that lays it out.
constexpr qsizetype kMaxNameGraphemes = 256;

QString boundedName(const QString& name) {
    const QString kept = leadingGraphemes(name, kMaxNameGraphemes);
    return kept.size() == name.size() ? name : kept + QStringLiteral("…");
}
} // namespace

std::optional<MenuAgent> MenuAgent::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    StrictJson json(value.toObject());
    MenuAgent agent;
    agent.id = json.requiredString("id");
    agent.displayName = boundedName(json.requiredString("displayName"));
    agent.emoji = json.requiredString("emoji");
    agent.status = json.requiredString("status");
    if (const auto avatar = json.optionalObject("avatar")) {
        agent.avatar = AgentAvatar::fromJson(*avatar);
        if (!agent.avatar) json.fail();
        // Well formed but beyond any real avatar: the agent stays, drawn with the fallback glyph.
        else if (!agent.avatar->drawable()) agent.avatar.reset();
    }
    agent.needsAttention = json.optionalBool("needsAttention");
    agent.hasUnread = json.optionalBool("hasUnread");
    agent.muted = json.optionalBool("muted");
    agent.host = json.optionalString("host");
    agent.hostSsh = json.optionalBool("hostSsh");
    agent.hostOffline = json.optionalBool("hostOffline");
    agent.engine = json.optionalString("engine");
    if (!json.ok()) return std::nullopt;
    return agent;
}

std::optional<PendingPair> PendingPair::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    StrictJson json(value.toObject());
    PendingPair pair;
    pair.id = json.requiredString("id");
    pair.name = boundedName(json.requiredString("name"));
    pair.ip = json.requiredString("ip");
    pair.sas = json.optionalString("sas");
    if (!json.ok()) return std::nullopt;
    return pair;
}
