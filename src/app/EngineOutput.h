#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class EngineLog;

// Turns the engine's output chunks into text. A chunk that is not UTF-8 is dropped; a character
// cut in two by the pipe is held back and joined to the next chunk rather than lost.
class EngineOutputDecoder {
public:
    std::optional<QString> decode(const QByteArray& chunk);

private:
    QByteArray carry_;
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
