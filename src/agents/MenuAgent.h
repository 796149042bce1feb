#pragma once
#include "agents/AgentAvatar.h"

#include <QString>
#include <optional>

// One agent as the engine reports it. The optional fields keep an absent value apart from false
// or empty: an absent `needsAttention` is not the same value as false.
struct MenuAgent {
    QString id;
    QString displayName;
    QString emoji;
    QString status;
    std::optional<AgentAvatar> avatar;
    std::optional<bool> needsAttention;
    std::optional<bool> hasUnread;
    std::optional<bool> muted;
    std::optional<QString> host;
    std::optional<bool> hostSsh;
    std::optional<bool> hostOffline;
    std::optional<QString> engine;

    bool operator==(const MenuAgent&) const = default;
};
