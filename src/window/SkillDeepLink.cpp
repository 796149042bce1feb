#include "window/SkillDeepLink.h"
#include "app/DeepLinkQuery.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWindow>

namespace SkillDeepLink {

namespace {
QString firstQueryValue(const QUrlQuery& query, const QString& name) {
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        if (key == name) return value;
    return {};
}

bool isSlug(const QString& slug) {
    // Anchored over the whole text: a trailing line break does not slip through.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9-]{0,63}")));
    return pattern.match(slug).hasMatch();
}


// A window the user works in: shown, and not a panel, popup or tool window.
QWindow* firstMainCapableWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible()) continue;
        const Qt::WindowType type = window->type();
        if (type != Qt::Window && type != Qt::Dialog) continue;
        if (window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) continue;
        return window;
    }
    return nullptr;
}
} // namespace

std::optional<Install> parse(const QUrl& link, const SourceTest& isTrustedSource) {
    if (link.scheme().toLower() != QLatin1String("pombrell")) return std::nullopt;
    if (link.host().toLower() != QLatin1String("skill")) return std::nullopt;
    if (link.path(QUrl::FullyDecoded) != QLatin1String("/install")) return std::nullopt;
    if (!link.hasQuery()) return std::nullopt;
    const QUrlQuery query(link);
    const QString slug = firstQueryValue(query, QStringLiteral("slug"));
    const QString sourceText = firstQueryValue(query, QStringLiteral("url"));
    if (!isSlug(slug)) return std::nullopt;
    const QUrl source(sourceText, QUrl::StrictMode);
    if (sourceText.isEmpty() || !source.isValid()) return std::nullopt;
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
    if (QWindow* window = firstMainCapableWindow()) {
        window->raise();
        window->requestActivate();
        AppNotifications::shared().post(AppNotificationNames::installSkill,
                                        {{QStringLiteral("slug"), install->slug},
                                         {QStringLiteral("url"), install->source.toString(QUrl::FullyEncoded)}});
        return true;
    }
    settings.setDeepLinkPath(deepLinkPath(*install));
    AppNotifications::shared().post(AppNotificationNames::reopenMainWindow);
    return true;
}

} // namespace SkillDeepLink
