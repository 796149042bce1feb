#pragma once
#include <QByteArray>
#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>

// A picture cropped to fill its square and clipped to rounded corners, as the staged screenshot
// shows in the message row. The picture is decoded and scaled on a worker; `decoded` says whether
// the data made a picture at all.
class RoundedThumbnail : public QQuickPaintedItem {
    Q_OBJECT
    // The picture's encoded bytes; anything else shows nothing.
    Q_PROPERTY(QVariant source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool decoded READ decoded NOTIFY decodedChanged)
public:
    explicit RoundedThumbnail(QQuickItem* parent = nullptr);
    static void registerQmlType();

    QVariant source() const { return source_; }
    void setSource(const QVariant& source);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    bool decoded() const { return !image_.isNull(); }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void decodedChanged();

private:
    void decode();
    void take(quint64 generation, const QImage& image);

    QVariant source_;
    qreal radius_ = 7;
    QImage image_;
    quint64 generation_ = 0;
};
