#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Shows a file selected in the desktop's file manager (org.freedesktop.FileManager1's ShowItems,
// which the bus starts on demand); where no file manager answers, opens the folder that holds it.
namespace FileReveal {

inline const QString kServiceName = QStringLiteral("org.freedesktop.FileManager1");

enum class Outcome { fileManager, folderOpened, failed };

// Returns at once; `done`, when given, learns on this thread which way it went.
void reveal(const QString& filePath, std::function<void(Outcome)> done = {},
            const QString& serviceName = kServiceName);

// Several files selected at once in one file-manager window (the first one's folder without one).
void revealAll(const QStringList& filePaths, std::function<void(Outcome)> done = {},
               const QString& serviceName = kServiceName);

// Tests: every reveal goes to `hook` instead (an empty one restores the real reveal).
void setHookForTesting(std::function<void(const QString& filePath)> hook);
// Tests: how the fallback opens the folder (an empty one restores the desktop's opener).
void setFolderOpenerForTesting(std::function<bool(const QUrl& folder)> opener);

} // namespace FileReveal
