#pragma once
#include <QHash>
#include <QString>
#include <functional>

// An agent's reply as rich text for the expanded panel: inline Markdown (emphasis, strong, code,
// links), bare web addresses and existing file paths as links. Every run of the reply is escaped,
// so the reply can never add markup of its own; line breaks and runs of spaces stay as written.
class ReplyText {
public:
    // Whether a path exists; the file system unless tests set it.
    using Probe = std::function<bool(const QString& path)>;
    explicit ReplyText(Probe probe = {});

    // The rendering of one text is kept, so a rebuild of the panel asks the file system nothing.
    QString html(const QString& text);

private:
    QString render(const QString& text) const;
    QString inlineRuns(const QString& text, bool insideLink) const;
    QString linkified(const QString& plain) const;
    bool exists(const QString& path) const;

    Probe probe_;
    QHash<QString, QString> cache_;
};
