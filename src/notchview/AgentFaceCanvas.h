#pragma once
#include "agents/AgentAvatar.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>
#include <optional>

// Draws one pixel avatar square and centred in its frame, one cell per character. No avatar, or
// one without rows, draws nothing. The cells are drawn once per avatar and size for every face of
// the process, so a list of thousands of agents with a few avatars draws a few pictures. The pulse
// of a busy face lives in AgentFaceView.qml.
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
    // The cells as the last paint drew them; null before a paint.
    const QImage& rendered() const { return rendered_; }
    // How many pictures of cells have been drawn in this process.
    static int drawnPictures();

Q_SIGNALS:
    void avatarChanged();

private:
    QVariant avatarForQml() const;
    void setAvatarFromQml(const QVariant& value);

    QImage cells(qreal side, qreal scale) const;

    std::optional<AgentAvatar> avatar_;
    QString avatarKey_; // the avatar's content as one text, the key of its pictures
    QImage rendered_;   // the picture of the current avatar and size, not drawn again at every repaint
};
