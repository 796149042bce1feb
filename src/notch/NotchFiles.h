#pragma once
#include "notch/NotchFlow.h"
#include "notch/NotchRecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The files box: the files an agent wrote during its turn or showed, where each lives, its bytes,
// thumbnails, and sending the chosen ones back. An item's path comes from the engine: with a remote
// engine nothing is read or shown from this computer's disk, only the engine's raw-file route
// gives bytes.
class NotchFiles : public NotchFlow {
    Q_OBJECT

public:
    struct FileFetch {
        QByteArray data;       // empty when the item gave none
        bool tooLarge = false; // over the pending-file limit: never read whole
    };
    struct Timings {
        int rawFileTimeoutMs = 30000;
    };
    static constexpr qreal fieldLineHeight = 16;

    using NotchFlow::NotchFlow;
    void setTimings(const Timings& timings) { timings_ = timings; }

    void present(const QString& agentId, const std::optional<QString>& note, const QList<NotchFileItem>& items);
    // A file-writing tool of the agent's turn named this path.
    void noteTouched(const QString& agentId, const QString& path);
    // The agent's turn ended: the files it wrote are offered.
    void offerTurnFiles(const QString& agentId);

    void expand();
    void toggleSelection(const QString& itemId);
    // The item's place on this computer, none when the rules refuse it.
    std::optional<QString> workspacePath(const QString& agentId, const QString& relPath) const;
    QList<NotchFileItem> targets() const;
    void reveal();
    void openItem(const QString& itemId);
    void fileData(const QString& agentId, const NotchFileItem& item, std::function<void(const FileFetch&)> done);
    void sendReply(const QString& text);
    void startVoiceReply();
    void loadThumb(const QString& itemId);
    void setFieldLines(int lines);
    qreal fieldExtra() const { return fieldExtra_; }
    static QString iconName(const QString& name);

Q_SIGNALS:
    // A tile's thumbnail is ready: 128 × 92 pixels as a PNG data URL.
    void thumbReady(const QString& itemId, const QString& url);

private:
    void stage(const QString& agentId, const QList<NotchFileItem>& items, std::function<void()> done);
    void fetchRawFile(const QString& agentId, const NotchFileItem& item, std::function<void(const FileFetch&)> done);
    std::optional<NotchFileItem> itemById(const QString& itemId) const;
    void offerSettled(const QString& agentId, QStringList paths);
    // Adds a path to a turn's sorted list, which keeps only what the turn can offer.
    static void noteTouchedFile(QStringList& kept, const QString& path);
    void showSettled(const QString& agentId, const QList<NotchFileItem>& items);

    Timings timings_;
    qreal fieldExtra_ = 0;
    // The files each agent wrote during its current turn.
    QHash<QString, QStringList> touchedFiles_;
};
