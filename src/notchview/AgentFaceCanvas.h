#pragma once
#include "agents/AgentAvatar.h"

#include <QImage>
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
    // The cells as the last paint drew them, made once per avatar and size; null before a paint.
    const QImage& rendered() const { return rendered_; }

Q_SIGNALS:
    void avatarChanged();

private:
    QVariant avatarForQml() const;
    void setAvatarFromQml(const QVariant& value);

    std::optional<AgentAvatar> avatar_;
    QImage rendered_; // the cells drawn once for the current avatar and size, not at every repaint
};
