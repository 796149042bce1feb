#pragma once
#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

// The facts an attention request is routed on, gathered at the moment it arrives.
struct AttentionEvent {
    bool kindEnabled = false;
    bool agentMuted = false;
    bool scopeAllowed = false;
    bool isThread = false;
    bool isMoney = false;
    bool mainWindowOpen = false;
    bool messagesEnabled = false;
    bool notchEnabled = false;
    bool hasNotch = false;
    bool hideFullscreen = false;
    bool muteFullscreen = false;
    bool respectFocus = false;
    bool fullscreenActive = false;
    bool focusActive = false;

    bool operator==(const AttentionEvent&) const = default;
};

// Where an attention request goes: the notch, a system notification, nowhere because the open main
// window shows it, or nowhere at all.
enum class NotchDelivery { notch, osNotification, mainWindow, drop };

NotchDelivery routeAttention(const AttentionEvent& event);

// The part of a session id by which the notch recognises a session: the text after the last "_".
QString notchSessionUuid(const QString& sessionId);

// Short-term memory that lets the same attention (agent, session, kind) through once per window.
class AttentionDedup {
public:
    explicit AttentionDedup(double windowSeconds = 4.0) : windowMs_(qRound64(windowSeconds * 1000)) {}

    double window() const { return windowMs_ / 1000.0; }
    const QHash<QString, QDateTime>& seen() const { return seen_; }

    static QString key(const QString& agentId, const std::optional<QString>& sessionId,
                       const std::optional<QString>& kind);

    // False while the key was admitted less than the window before `now` (its time is then kept);
    // otherwise records `now` for it and returns true.
    bool admit(const QString& agentId, const std::optional<QString>& sessionId,
               const std::optional<QString>& kind, const QDateTime& now);

private:
    static constexpr qsizetype kPruneAbove = 200;

    bool isRecent(const QDateTime& admitted, const QDateTime& now) const { return admitted.msecsTo(now) < windowMs_; }

    qint64 windowMs_;
    QHash<QString, QDateTime> seen_;
};
