#pragma once
#include <QString>
#include <optional>

// An agent in the middle of a turn. The words are the engine's own, compared exactly.
inline bool agentIsBusy(const QString& status) {
    return status == QLatin1String("thinking") || status == QLatin1String("running") ||
           status == QLatin1String("reloading");
}

inline bool agentIsBusy(const std::optional<QString>& status) { return status && agentIsBusy(*status); }
