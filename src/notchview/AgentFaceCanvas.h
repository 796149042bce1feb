#pragma once
#include "agents/AgentAvatar.h"

#include <QQuickPaintedItem>
#include <QVariant>
#include <optional>

// Draws one pixel avatar square and centred in its frame, one cell per character. No avatar, or
// one without rows, draws nothing. The pulse of a busy face lives in AgentFaceView.qml.
class AgentFaceCanvas : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QVariant avatar READ avatarForQml WRITE setAvatarFromQml NOTIFY avatarChanged)

public:
    explicit AgentFaceCanvas(QQuickItem* parent = nullptr);

    // Makes the type known to QML as "Ondrel.Agents" 1.0 AgentFaceCanvas; once per process.
    static void registerQmlType();

    const std::optional<AgentAvatar>& avatar() const { return avatar_; }
    void setAvatar(const std::optional<AgentAvatar>& avatar);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void avatarChanged();

private:
    QVariant avatarForQml() const;
    void setAvatarFromQml(const QVariant& value);

    std::optional<AgentAvatar> avatar_;
};
