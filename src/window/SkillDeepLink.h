#pragma once
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class AppSettings;

// Links of the form pombrell://skill/install?slug=…&url=… ask the engine's web interface to
// install a skill: checked strictly here, then handed to the open window's page or, with no
// window on screen, to the main window as an install address.
namespace SkillDeepLink {

struct Install {
    QString slug;
    QUrl source;
    bool operator==(const Install&) const = default;
};

// Whether a source address may be offered for installing (the notification manager's rule for
// trusted update addresses).
using SourceTest = std::function<bool(const QUrl&)>;

std::optional<Install> parse(const QUrl& link, const SourceTest& isTrustedSource);
// "/?installSkill=<slug>&installFrom=<source>", both values query-encoded less "&=?#".
QString deepLinkPath(const Install& install);
// True when `link` was a valid skill link and has been acted on.
bool handle(const QUrl& link, AppSettings& settings, const SourceTest& isTrustedSource);

} // namespace SkillDeepLink
