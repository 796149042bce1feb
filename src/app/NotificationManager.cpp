/*
 * Shows system notifications for posts on the app's notification centre and acts on clicks on
 * them. Each notification carries a small map of strings copied from the post, and a click hands
 * that map back, so it is all onClick has to go on. A click ends in the browser, in a message to
 * the open main window, or in a deep link left in the settings followed by a request to reopen the
 * window. Link texts pass the static checks at the end before they are followed.
 */
#include "app/NotificationManager.h"
#include "app/DeepLinkQuery.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/MainWindowPresence.h"
#include "common/Graphemes.h"
#include "platform/DesktopNotifications.h"
#include "platform/UrlOpener.h"

#include <QUuid>

namespace {
std::optional<QString> stringOf(const QVariantMap& info, const QString& key) {
    return AppNotifications::string(info, key);
}

// Copies the keys that are present as strings.
QVariantMap copied(const QVariantMap& info, std::initializer_list<QString> keys) {
    QVariantMap out;
    for (const QString& key : keys)
        if (const auto value = stringOf(info, key)) out.insert(key, *value);
    return out;
}

// Counts graphemes, so an emoji built from several code points is one.
qsizetype userPerceivedLength(const QString& s) { return graphemes(s).size(); }

bool isSpaceOrControl(char32_t scalar) {
    if (scalar == U' ') return true;
    const auto category = QChar::category(scalar);
    // Control covers tabs and line breaks; Format covers invisible characters such as the
    // zero-width joiner and the marks that reverse text direction.
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

} // namespace

NotificationManager::NotificationManager(DesktopNotifications* desktop, QObject* parent)
    : QObject(parent), desktop_(desktop ? desktop : new DesktopNotifications()),
      openUrl_([](const QUrl& url) { ::UrlOpener::openInBrowser(url); }) {
    // A notifier without a parent is adopted and goes with this object; one that has a parent
    // stays with its owner.
    if (!desktop_->parent()) desktop_->setParent(this);
    auto& centre = AppNotifications::shared();
    centre.observe(AppNotificationNames::showAgentNotification, this, [this](const QVariantMap& info) { onShow(info); });
    centre.observe(AppNotificationNames::deliverOsNotification, this, [this](const QVariantMap& info) { onDeliver(info); });
    connect(desktop_, &DesktopNotifications::clicked, this,
            [this](const QString&, const QVariantMap& info) { onClick(info); });
}

NotificationManager::~NotificationManager() = default;

void NotificationManager::onShow(const QVariantMap& info) {
    if (info.isEmpty()) return;
    // A missing kind is nullopt, which is unequal to the string, so it is turned away as well.
    if (stringOf(info, "kind") != QStringLiteral("update")) return; // the notch's mention handler takes the rest
    desktop_->show({kUpdateIdentifier, stringOf(info, "title").value_or(QStringLiteral("ondrel update available")),
                    stringOf(info, "body").value_or(QString()), copied(info, {"url"})});
}

void NotificationManager::onDeliver(const QVariantMap& info) {
    if (info.isEmpty()) return;
    QString identifier;
    if (const auto agentId = stringOf(info, "agentId")) {
        const auto kind = stringOf(info, "kind");
        // Kind "mention", agent "a1" and session "s2" give "attn-mention-a1-s2"; without a kind it
        // is "attn-a1-s2", and without a session the trailing hyphen stays.
        identifier = "attn-" + (kind ? *kind + '-' : QString()) + *agentId + '-' + stringOf(info, "sessionId").value_or(QString());
    } else {
        // With no agent to name it after, each notification gets a random identifier, so two of
        // them do not collide.
        identifier = "notch-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    }
    desktop_->show({identifier, stringOf(info, "title").value_or(QStringLiteral("ondrel")),
                    stringOf(info, "body").value_or(QStringLiteral("wants your attention")),
                    copied(info, {"agentId", "sessionId", "url"})});
}

void NotificationManager::onClick(const QVariantMap& info) {
    auto& centre = AppNotifications::shared();
    const auto url = stringOf(info, "url");
    if (url) {
        const QUrl parsed(*url, QUrl::StrictMode);
        if (parsed.isValid() && isTrustedUpdateURL(parsed)) {
            Q_EMIT activationRequested();
            openUrl_(parsed);
            return;
        }
        if (const auto path = inAppPath(*url)) {
            // Stored before the reopen is posted, so that whatever answers the post finds the path
            // in place.
            if (settings_) settings_->setDeepLinkPath(*path);
            Q_EMIT activationRequested();
            centre.post(AppNotificationNames::reopenMainWindow);
            return;
        }
    }
    // A link that passed neither check is dropped, and the click is treated as one without a link.
    const QString agentId = stringOf(info, "agentId").value_or(QString());
    const QString sessionId = stringOf(info, "sessionId").value_or(QString());
    Q_EMIT activationRequested();
    // An open window is told directly; a closed one cannot be, so the same target is left as a
    // deep link.
    if (MainWindowPresence::shared().isOpen()) {
        centre.post(AppNotificationNames::openAgentSession, {{"agentId", agentId}, {"sessionId", sessionId}});
        return;
    }
    if (settings_) settings_->setDeepLinkPath(deepLink(agentId, sessionId));
    centre.post(AppNotificationNames::reopenMainWindow);
}

bool NotificationManager::isTrustedUpdateURL(const QUrl& url) {
    const QString domain = QStringLiteral(ONDREL_TRUSTED_WEB_DOMAIN).toLower();
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    // An empty domain has to fail here, because the suffix tested below would then be a lone dot.
    if (scheme != QLatin1String("https") || host.isEmpty() || domain.isEmpty()) return false;
    // The dot in front keeps out a host that merely ends in the same letters as the domain.
    return host == domain || host.endsWith('.' + domain);
}

std::optional<QString> NotificationManager::inAppPath(const QString& s) {
    // Two leading slashes would name another host rather than a path in the app.
    if (!s.startsWith('/') || s.startsWith(QLatin1String("//"))) return std::nullopt;
    // Browsers read a backslash in a web address as a slash, so "/\" could act like "//".
    if (s.contains('\\')) return std::nullopt;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t scalar = s[i].unicode();
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            scalar = QChar::surrogateToUcs4(s[i], s[++i]);
        else if (s[i].isSurrogate())
            return std::nullopt; // an unpaired surrogate is no character, so no path either
        if (isSpaceOrControl(scalar)) return std::nullopt;
    }
    // The limit is inclusive: 512 graphemes pass and 513 do not.
    if (userPerceivedLength(s) > kMaxInAppPathLength) return std::nullopt;
    return s;
}

QString NotificationManager::deepLink(const QString& agentId, const QString& sessionId) {
    QString path = "/?agent=" + deepLinkQueryValue(agentId);
    if (!sessionId.isEmpty()) path += "&session=" + deepLinkQueryValue(sessionId);
    return path;
}
