#pragma once
#include <QString>
#include <optional>

// Moves a folder with everything in it. Within one file system that is a rename; across file
// systems (the rename fails with a cross-device error) the tree is copied beside the target,
// compared with the original entry by entry, put in place with a rename, and only then is the
// original removed. A copy that fails or differs is taken away again and the original stays
// untouched.
namespace TreeMove {

struct Result {
    bool moved = false;
    QString error;        // why nothing was moved, when `moved` is false
    QString cleanupError; // moved, but the original could not be removed entirely
};

Result move(const QString& from, const QString& to);

} // namespace TreeMove
