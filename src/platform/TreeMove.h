#pragma once
#include "platform/CancelFlag.h"

#include <QString>

// Moves a folder with everything in it. Within one file system that is a rename; across file
// systems (the rename fails with a cross-device error) the tree is copied beside the target entry
// by entry, each with its modification time, compared with the original, put in place with a
// rename, and only then is the original removed. A copy that fails, differs or is cancelled is
// taken away again and the original stays untouched. What failed is told with the path it
// failed at.
namespace TreeMove {

struct Result {
    bool moved = false;
    QString error;        // why nothing was moved, when `moved` is false: "<path>: <what went wrong>"
    QString cleanupError; // moved, but the original could not be removed entirely
};

// A raised `cancel` ends a copy between two entries (nothing moved).
Result move(const QString& from, const QString& to, const CancelFlag& cancel = CancelFlag());

} // namespace TreeMove
