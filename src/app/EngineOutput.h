#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class EngineLog;

// Turns the engine's output chunks into text fit for the log and a terminal. Bytes that are not
// UTF-8 become U+FFFD (the rest of the chunk is kept); a character cut in two by the pipe is held
// back and joined to the next chunk; a line longer than kMaxLineLength is cut with a visible
// marker and the rest of it dropped; control characters other than tab and line feed are written
// escaped ("\x1B"), so reading the log in a terminal runs nothing. Nothing to show: none.
class EngineOutputDecoder {
public:
    static constexpr qsizetype kMaxLineLength = 64 * 1024;
    static inline const QString kCutMarker = QStringLiteral(" [\u2026 line cut: longer than 64 KB]");

    std::optional<QString> decode(const QByteArray& chunk);

    // Control characters but tab and line feed as "\xHH" (C0, DEL) or "\uHHHH" (C1).
    static QString escapeControls(const QString& text);

private:
    QString limitLines(const QString& text);

    QByteArray carry_;
    qsizetype lineLength_ = 0; // of the line still open at the end of the last chunk
    bool cutting_ = false;     // that line was cut; its rest is dropped up to its line feed
};

// Reads the engine's combined standard output and error off the GUI thread: every chunk goes to
// the engine log from the reading thread, and the newest chunk, trimmed, reaches `onStatus` on
// the GUI thread. While one status delivery is pending newer chunks replace its text, so a flood
// of output costs the GUI thread one call per turn of its event loop at most.
namespace EngineOutput {
// Takes ownership of `fd` and reads it until end of file. `onStatus` runs only while `receiver` lives.
void startReading(int fd, std::shared_ptr<EngineLog> log, QObject* receiver,
                  std::function<void(const QString&)> onStatus);
} // namespace EngineOutput
