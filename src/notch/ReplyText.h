#pragma once
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

// An agent's reply as rich text for the expanded panel: inline Markdown (emphasis, strong, code
// spans, links), fenced code blocks, bare web addresses and existing file paths as links. Links
// are found before emphasis and kept whole; emphasis opens and closes only at word boundaries
// and within one line. Every run of the reply is escaped, so the reply can never add markup of
// its own; line breaks and runs of spaces stay as written.
class ReplyText : public QObject {
    Q_OBJECT
public:
    // Whether a path exists; the file system unless tests set it. Called on a worker thread.
    using Probe = std::function<bool(const QString& path)>;

    struct Style {
        // The colour links are drawn in, as "#rrggbb".
        QString linkColor = QStringLiteral("#32d2f5");
        // Paths name files on this computer only while the engine runs here.
        bool localFiles = true;
        bool operator==(const Style&) const = default;
    };

    explicit ReplyText(Probe probe = {}, QObject* parent = nullptr);

    // The finished rendering once a worker has checked the text's paths; until then the same
    // text without path links, which asks the file system nothing, and `rendered` follows.
    QString html(const QString& text, const Style& style);

    // The rendering itself, on any thread; `probe` is asked once per path-like match.
    static QString render(const QString& text, const Style& style, const Probe& probe);

Q_SIGNALS:
    void rendered();

private:
    Probe probe_;
    QHash<QString, QString> cache_;
    QSet<QString> pending_;
};
