/*
 * Turns a skill link into an install request and picks its route. `handle` has `parse` check the
 * link, then posts the install to a page that is ready, holds it for an open window whose page is
 * not, or stores it as a deep link path and asks for the window to be reopened. Held installs sit
 * in one list shared by the whole process.
 */
#include "window/SkillDeepLink.h"
#include "app/DeepLinkQuery.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/MainWindowPresence.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <QWindow>
#include <utility>

namespace SkillDeepLink {

namespace {
// The first of several equal names wins: "slug=a&slug=b" gives "a". A missing name and an empty
// value both come back as an empty string, which `parse` rejects for either key.
QString firstQueryValue(const QUrlQuery& query, const QString& name) {
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        if (key == name) return value;
    return {};
}

// One to 64 characters: a lowercase letter or digit, then up to 63 more that may also be hyphens.
// "a-" passes, "-a" does not.
bool isSlug(const QString& slug) {
    // Anchored over the whole text: a trailing line break does not slip through.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9-]{0,63}")));
    return pattern.match(slug).hasMatch();
}

void postInstall(const Install& install) {
    AppNotifications::shared().post(AppNotificationNames::installSkill,
                                    {{QStringLiteral("slug"), install.slug},
                                     {QStringLiteral("url"), install.source.toString(QUrl::FullyEncoded)}});
}

// Installs that came while the main window was open but its page could not take them yet (the
// web view not made, or its page still loading); handed over, in order, once it can.
QList<Install>& heldInstalls() {
    static QList<Install> held;
    return held;
}

void holdUntilThePageIsReady(const Install& install) {
    // The static initialiser runs once, at the first held install, so later ones add no second
    // connection and nothing is posted twice.
    static const bool watching = [] {
        QObject::connect(&MainWindowPresence::shared(), &MainWindowPresence::pageReadyChanged, [](bool ready) {
            if (!ready) return;
            // The list is emptied before posting, so an install held in the meantime goes into the
            // fresh list and not into the one being walked.
            const QList<Install> due = std::exchange(heldInstalls(), {});
            for (const Install& held : due) postInstall(held);
        });
        return true;
    }();
    Q_UNUSED(watching);
    heldInstalls() << install;
}
} // namespace

std::optional<Install> parse(const QUrl& link, const SourceTest& isTrustedSource) {
    if (link.scheme().toLower() != QLatin1String("pombrell")) return std::nullopt;
    if (link.host().toLower() != QLatin1String("skill")) return std::nullopt;
    // Scheme and host are compared without regard to case, but the path must match exactly:
    // "/Install" is refused.
    if (link.path(QUrl::FullyDecoded) != QLatin1String("/install")) return std::nullopt;
    if (!link.hasQuery()) return std::nullopt;
    const QUrlQuery query(link);
    const QString slug = firstQueryValue(query, QStringLiteral("slug"));
    const QString sourceText = firstQueryValue(query, QStringLiteral("url"));
    if (!isSlug(slug)) return std::nullopt;
    const QUrl source(sourceText, QUrl::StrictMode);
    if (sourceText.isEmpty() || !source.isValid()) return std::nullopt;
    // An empty test function refuses every source, so a caller that passes none gets no installs.
    if (!isTrustedSource || !isTrustedSource(source)) return std::nullopt;
    return Install{slug, source};
}

QString deepLinkPath(const Install& install) {
    return QStringLiteral("/?installSkill=") + deepLinkQueryValue(install.slug) + QStringLiteral("&installFrom=") +
           deepLinkQueryValue(install.source.toString(QUrl::FullyEncoded));
}

bool handle(const QUrl& link, AppSettings& settings, const SourceTest& isTrustedSource) {
    const auto install = parse(link, isTrustedSource);
    if (!install) return false;
    auto& presence = MainWindowPresence::shared();
    if (presence.isOpen()) {
        presence.window()->raise();
        presence.window()->requestActivate();
        if (presence.pageReady()) postInstall(*install);
        else holdUntilThePageIsReady(*install);
        return true;
    }
    // Stored before the notification is posted, so that whoever reopens the window on it finds the
    // path already set.
    settings.setDeepLinkPath(deepLinkPath(*install));
    AppNotifications::shared().post(AppNotificationNames::reopenMainWindow);
    return true;
}

} // namespace SkillDeepLink
