#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Where a files-box item lives and how its bytes are read. An item's path comes from the engine,
// so it is outside input: the rules here keep a relative path inside its agent's workspace.
namespace FilesBoxFiles {

// A pending file may hold at most this many bytes, dropped or staged.
constexpr qint64 kMaxFileBytes = 15'000'000;

// The item's place on this computer: an absolute path as given; a relative one inside
// <agentsHome>/<agentId>/workspace. None when the id is not one folder name or the relative path
// leaves the workspace.
std::optional<QString> localPath(const QString& agentsHome, const QString& agentId, const QString& relPath);

// Blocking, so off the GUI thread: the item's file as it is on disk. A relative path is resolved
// through its links and must still lie inside the workspace, itself resolved: a link in the
// workspace leads nowhere outside it. An absolute path is taken as given. None when the file does
// not exist or leaves the workspace.
std::optional<QString> resolvedLocalPath(const QString& agentsHome, const QString& agentId, const QString& relPath);

// The "path" query value of the engine's raw-file route: a relative path as it is; an absolute one
// from after its first "/workspace/", or whole when it has none.
QString rawFilePathValue(const QString& relPath);

struct LocalRead {
    enum class Outcome { ok, absent, tooLarge };
    Outcome outcome = Outcome::absent;
    QByteArray data;
};
// Reads a regular file of 1 to `maxBytes` bytes whole. The size is checked on the opened file
// before anything is read; pipes, devices and folders are never read. Blocking: call it off the
// GUI thread.
LocalRead readLocal(const QString& path, qint64 maxBytes = kMaxFileBytes);

} // namespace FilesBoxFiles
