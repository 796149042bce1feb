#pragma once
#include "agents/AgentAvatar.h"
#include "agents/NotchEventPrefs.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <algorithm>
#include <optional>

// The value records the notch shows. Each is a plain value with field-wise equality; each is also a
// gadget whose properties carry the field names, so QML reads a record held in a QVariant by name.
// An absent optional reads as undefined there; sets read as sorted lists; ids as text.

// The small enumerations, in a namespace of their own so QML can be given their names at once.
namespace NotchEnums {
Q_NAMESPACE
enum class NotchMode { collapsed, input };
Q_ENUM_NS(NotchMode)
enum class VoiceState { idle, recording, grace };
Q_ENUM_NS(VoiceState)
enum class SendFx { none, squeeze, fly, check };
Q_ENUM_NS(SendFx)
enum class NotchPermission { screenRecording, microphone, accessibility };
Q_ENUM_NS(NotchPermission)
enum class NotchNotice { health };
Q_ENUM_NS(NotchNotice)
} // namespace NotchEnums

using NotchEnums::NotchMode;
using NotchEnums::NotchNotice;
using NotchEnums::NotchPermission;
using NotchEnums::SendFx;
using NotchEnums::VoiceState;

// Conversions of C++ values into what QML reads.
namespace NotchQml {
template <typename T>
QVariant optional(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

template <typename T>
QVariantList list(const QList<T>& values) {
    QVariantList out;
    out.reserve(values.size());
    for (const auto& v : values) out.append(QVariant::fromValue(v));
    return out;
}

inline QStringList sorted(const QSet<QString>& values) {
    QStringList out(values.begin(), values.end());
    out.sort();
    return out;
}

inline QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// Null or undefined is the absent value; anything else must hold a T.
template <typename T>
std::optional<T> fromQml(const QVariant& value) {
    if (!value.isValid() || value.isNull() || !value.canConvert<T>()) return std::nullopt;
    return value.value<T>();
}
} // namespace NotchQml

// One message of the presence queue, shown as a pill under the notch.
struct NotchPresenceItem {
    Q_GADGET
    Q_PROPERTY(QString agentId MEMBER agentId)
    Q_PROPERTY(QVariant sessionId READ sessionIdForQml)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QVariant highlight READ highlightForQml)
    Q_PROPERTY(QVariant channel READ channelForQml)
    Q_PROPERTY(QVariant threadId READ threadIdForQml)
    Q_PROPERTY(bool transient MEMBER transient)
    Q_PROPERTY(QVariant notice READ noticeForQml)
    Q_PROPERTY(QStringList words READ words)

public:
    enum class Kind { reply, mention };
    Q_ENUM(Kind)

    QString agentId;
    std::optional<QString> sessionId;
    QString text;
    Kind kind = Kind::reply;
    std::optional<QString> highlight;
    std::optional<QString> channel;
    std::optional<QString> threadId;
    bool transient = false;
    std::optional<NotchNotice> notice;

    // The words of `text`, split at spaces, line feeds and tabs, counted in user-perceived
    // characters: CR LF is one character and no separator.
    QStringList words() const;

    QVariant sessionIdForQml() const { return NotchQml::optional(sessionId); }
    QVariant highlightForQml() const { return NotchQml::optional(highlight); }
    QVariant channelForQml() const { return NotchQml::optional(channel); }
    QVariant threadIdForQml() const { return NotchQml::optional(threadId); }
    QVariant noticeForQml() const { return NotchQml::optional(notice); }

    bool operator==(const NotchPresenceItem&) const = default;
};

// A message the agent wants to send that the engine holds for approval.
struct NotchApproval {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString agentId MEMBER agentId)
    Q_PROPERTY(QString channel MEMBER channel)
    Q_PROPERTY(QString action MEMBER action)
    Q_PROPERTY(QVariant to READ toForQml)
    Q_PROPERTY(QVariant title READ titleForQml)
    Q_PROPERTY(QVariant body READ bodyForQml)

public:
    QString id;
    QString agentId;
    QString channel;
    QString action;
    std::optional<QString> to;
    std::optional<QString> title;
    std::optional<QString> body;

    QVariant toForQml() const { return NotchQml::optional(to); }
    QVariant titleForQml() const { return NotchQml::optional(title); }
    QVariant bodyForQml() const { return NotchQml::optional(body); }

    bool operator==(const NotchApproval&) const = default;
};

// An agent's request for environment variables from the engine's vault.
struct NotchEnvGrant {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString agentId MEMBER agentId)
    Q_PROPERTY(QString scope MEMBER scope)
    Q_PROPERTY(QStringList vars MEMBER vars)
    Q_PROPERTY(QVariant reason READ reasonForQml)
    Q_PROPERTY(QStringList missing MEMBER missing)

public:
    QString id;
    QString agentId;
    QString scope;
    QStringList vars;
    std::optional<QString> reason;
    QStringList missing;

    QVariant reasonForQml() const { return NotchQml::optional(reason); }

    bool operator==(const NotchEnvGrant&) const = default;
};

// An agent's request for access to a folder; `mode` is "read" or "readwrite".
struct NotchPathGrant {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString agentId MEMBER agentId)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QString mode MEMBER mode)
    Q_PROPERTY(QVariant reason READ reasonForQml)
    Q_PROPERTY(QVariant sessionId READ sessionIdForQml)

public:
    QString id;
    QString agentId;
    QString path;
    QString mode;
    std::optional<QString> reason;
    std::optional<QString> sessionId;

    QVariant reasonForQml() const { return NotchQml::optional(reason); }
    QVariant sessionIdForQml() const { return NotchQml::optional(sessionId); }

    bool operator==(const NotchPathGrant&) const = default;
};

// An agent's request to enable capabilities (keys of notchCapabilityRisk).
struct NotchCapabilityRequest {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString agentId MEMBER agentId)
    Q_PROPERTY(QStringList enable MEMBER enable)
    Q_PROPERTY(QVariant reason READ reasonForQml)

public:
    QString id;
    QString agentId;
    QStringList enable;
    std::optional<QString> reason;

    QVariant reasonForQml() const { return NotchQml::optional(reason); }

    bool operator==(const NotchCapabilityRequest&) const = default;
};

// An agent ran out of the engine's AI credits.
struct NotchCreditsDepleted {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString agentId MEMBER agentId)
    Q_PROPERTY(QString agentName MEMBER agentName)
    Q_PROPERTY(QVariant avatar READ avatarForQml)
    Q_PROPERTY(QVariant computerId READ computerIdForQml)
    Q_PROPERTY(QVariant workspaceLabel READ workspaceLabelForQml)
    Q_PROPERTY(QString message MEMBER message)

public:
    QString id;
    QString agentId;
    QString agentName;
    std::optional<AgentAvatar> avatar;
    std::optional<QString> computerId;
    std::optional<QString> workspaceLabel;
    QString message;

    QVariant avatarForQml() const { return NotchQml::optional(avatar); }
    QVariant computerIdForQml() const { return NotchQml::optional(computerId); }
    QVariant workspaceLabelForQml() const { return NotchQml::optional(workspaceLabel); }

    bool operator==(const NotchCreditsDepleted&) const = default;
};

// A device asking to pair with the local engine.
struct NotchPairing {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString ip MEMBER ip)
    Q_PROPERTY(QString sas MEMBER sas)

public:
    QString id;
    QString name;
    QString ip;
    QString sas;

    bool operator==(const NotchPairing&) const = default;
};

// One file of the files card; `relPath` is relative to the agent's workspace or absolute.
struct NotchFileItem {
    Q_GADGET
    Q_PROPERTY(QString id READ idForQml)
    Q_PROPERTY(QString relPath MEMBER relPath)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool isImage MEMBER isImage)
    Q_PROPERTY(bool isFolder MEMBER isFolder)

public:
    QUuid id = QUuid::createUuid();
    QString relPath;
    QString name;
    bool isImage = false;
    bool isFolder = false;

    QString idForQml() const { return NotchQml::uuidText(id); }

    bool operator==(const NotchFileItem&) const = default;
};

// The files card: files an agent produced or showed, and which of them the user selected.
struct NotchFilesBox {
    Q_GADGET
    Q_PROPERTY(QString agentId MEMBER agentId)
    Q_PROPERTY(QVariant note READ noteForQml)
    Q_PROPERTY(QVariantList items READ itemsForQml)
    Q_PROPERTY(QStringList selected READ selectedForQml)
    Q_PROPERTY(bool expanded MEMBER expanded)

public:
    QString agentId;
    std::optional<QString> note;
    QList<NotchFileItem> items;
    QSet<QUuid> selected;
    bool expanded = false;

    QVariant noteForQml() const { return NotchQml::optional(note); }
    QVariantList itemsForQml() const { return NotchQml::list(items); }
    QStringList selectedForQml() const {
        QStringList out;
        for (const auto& id : selected) out.append(NotchQml::uuidText(id));
        out.sort();
        return out;
    }

    bool operator==(const NotchFilesBox&) const = default;
};

// A file staged to go with the next message.
struct PendingFile {
    Q_GADGET
    Q_PROPERTY(QString id READ idForQml)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QByteArray data MEMBER data)

public:
    QUuid id = QUuid::createUuid();
    QString name;
    QByteArray data;

    QString idForQml() const { return NotchQml::uuidText(id); }

    bool operator==(const PendingFile&) const = default;
};

// A pill or approval card parked for later.
struct StickyItem {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString agentId MEMBER agentId)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QVariant presence READ presenceForQml)
    Q_PROPERTY(QVariant approval READ approvalForQml)

public:
    QString id;
    QString agentId;
    QString text;
    std::optional<NotchPresenceItem> presence;
    std::optional<NotchApproval> approval;

    QVariant presenceForQml() const { return NotchQml::optional(presence); }
    QVariant approvalForQml() const { return NotchQml::optional(approval); }

    bool operator==(const StickyItem&) const = default;
};

// One question of a question card (NotchAsk::Q).
struct NotchAskQuestion {
    Q_GADGET
    Q_PROPERTY(QString question MEMBER question)
    Q_PROPERTY(QStringList options MEMBER options)
    Q_PROPERTY(bool multi MEMBER multi)

public:
    QString question;
    QStringList options;
    bool multi = false;

    bool operator==(const NotchAskQuestion&) const = default;
};

// The question card: one or more questions from an agent.
struct NotchAsk {
    Q_GADGET
    Q_PROPERTY(QString escalationId MEMBER escalationId)
    Q_PROPERTY(QString agentId MEMBER agentId)
    Q_PROPERTY(QVariantList questions READ questionsForQml)
    Q_PROPERTY(QVariant cliSessionId READ cliSessionIdForQml)

public:
    using Q = NotchAskQuestion;

    QString escalationId;
    QString agentId;
    QList<Q> questions;
    std::optional<QString> cliSessionId;

    QVariantList questionsForQml() const { return NotchQml::list(questions); }
    QVariant cliSessionIdForQml() const { return NotchQml::optional(cliSessionId); }

    bool operator==(const NotchAsk&) const = default;
};

// What an agent is doing, drawn as the activity wing beside the notch.
struct WingActivity {
    Q_GADGET
    Q_PROPERTY(QStringList tools READ toolsForQml)
    Q_PROPERTY(QStringList subs READ subsForQml)
    Q_PROPERTY(int todosDone MEMBER todosDone)
    Q_PROPERTY(int todosTotal MEMBER todosTotal)

public:
    QSet<QString> tools;
    QSet<QString> subs;
    int todosDone = 0;
    int todosTotal = 0;

    QStringList toolsForQml() const { return NotchQml::sorted(tools); }
    QStringList subsForQml() const { return NotchQml::sorted(subs); }

    bool operator==(const WingActivity&) const = default;
};

// One line of the live meeting transcript; `time` is "HH:mm" or empty.
struct MeetingLine {
    Q_GADGET
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(QString text MEMBER text)

public:
    QString time;
    QString text;

    bool operator==(const MeetingLine&) const = default;
};

// A work folder the next message can be sent with.
struct NotchFolderOption {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool remote MEMBER remote)

public:
    QString id;
    QString label;
    bool remote = false;

    bool operator==(const NotchFolderOption&) const = default;
};

// The items without the one of this id.
QList<StickyItem> withoutSticky(const QList<StickyItem>& items, const QString& id);

// The risk shown beside a capability key on the capability card; none for a key outside the table.
std::optional<QString> notchCapabilityRisk(const QString& key);
