/*
 * Builds JavaScript source as text; running it is left to the caller. A caller gets either the
 * document-start script, which is the globals followed by a shim that queues messages until the
 * web channel connects, or a one-line guarded call to a page function. Outside values are quoted
 * by `literal`, directly or by way of `call`, while the channel script is pasted in as code.
 */
#include "window/PageScript.h"

#include <QMetaType>

namespace PageScript {

namespace {
QString hex4(char16_t unit) { return QStringLiteral("\\u%1").arg(unsigned(unit), 4, 16, QLatin1Char('0')); }

// A page function called only when the page defines it, so a page without it is left untouched.
QString call(const QString& function, const QStringList& arguments = {}) {
    QStringList quoted;
    for (const QString& a : arguments) quoted << literal(a);
    // The function name is pasted in unquoted, so it must be a fixed identifier, never outside
    // data. "openSettings" gives `window.__ondrel_openSettings && window.__ondrel_openSettings()`.
    const QString name = QStringLiteral("window.__ondrel_") + function;
    return name + QStringLiteral(" && ") + name + '(' + quoted.join(QStringLiteral(", ")) + ')';
}

// A value of another type counts as absent instead of being converted: the number 5 gives nullopt,
// not "5".
std::optional<QString> stringValue(const QVariantMap& info, const QString& key) {
    const auto it = info.constFind(key);
    if (it == info.constEnd() || it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
}
} // namespace

QString literal(const QString& value) {
    QString out;
    out.reserve(value.size() + 2);
    out += '"';
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        switch (u) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '"': out += QStringLiteral("\\\""); break;
        case '\'': out += QStringLiteral("\\'"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default:
            // Plain ASCII stays; everything else (controls, U+2028/9, lone surrogates) is escaped.
            if (u >= 0x20 && u < 0x7f) out += c;
            else out += hex4(u);
        }
    }
    out += '"';
    return out;
}

QString globals(bool hasNotch) {
    return QStringLiteral("window.__ondrel_native = true; window.__ondrel_platform = \"linux\"; "
                          "window.__ondrel_hasNotch = %1;")
        .arg(hasNotch ? QStringLiteral("true") : QStringLiteral("false"));
}

// In the shim, a message posted early goes to `pending`, and the channel callback sets `bridge`
// before draining that queue in posting order. If the channel has no object under `bridgeName`,
// messages go on queueing.
QString userScript(bool hasNotch, const QString& channelScript, const QString& bridgeName) {
    // The handlers keep a JSON snapshot of each body, as a posted message is copied at the post.
    static const QString shim = QStringLiteral(R"JS(
(function () {
  var pending = [];
  var bridge = null;
  function deliver(name, json) { bridge.postMessage(name, json); }
  function handler(name) {
    return Object.freeze({ postMessage: function (body) {
      var json = JSON.stringify(body === undefined ? null : body);
      if (bridge) deliver(name, json); else pending.push([name, json]);
    } });
  }
  var handlers = Object.freeze({ notify: handler("notify"), selection: handler("selection") });
  Object.defineProperty(window, "webkit", { value: Object.freeze({ messageHandlers: handlers }) });
  function connect() {
    if (typeof qt === "undefined" || !qt.webChannelTransport) {
      document.addEventListener("DOMContentLoaded", connect, { once: true });
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects[%1];
      if (!bridge) return;
      pending.splice(0).forEach(function (m) { deliver(m[0], m[1]); });
    });
  }
  %2
  connect();
})();
)JS");
    // Both placeholders are filled in one `arg` call, so a "%1" inside the channel script is left
    // alone; chained calls would substitute into it. The channel script lands before `connect()`,
    // which needs QWebChannel defined.
    return globals(hasNotch) + shim.arg(literal(bridgeName), channelScript);
}

QString openSettings() { return call(QStringLiteral("openSettings")); }
QString focusMainInput() { return call(QStringLiteral("focusMainInput")); }
QString openHealthProblems() { return call(QStringLiteral("openHealthProblems")); }

std::optional<QString> openAgentSession(const QVariantMap& userInfo) {
    const auto agentId = stringValue(userInfo, QStringLiteral("agentId"));
    if (!agentId) return std::nullopt;
    const QString sessionId = stringValue(userInfo, QStringLiteral("sessionId")).value_or(QString());
    return call(QStringLiteral("openAgentSession"), {*agentId, sessionId});
}

std::optional<QString> installSkill(const QVariantMap& userInfo) {
    const auto slug = stringValue(userInfo, QStringLiteral("slug"));
    const auto url = stringValue(userInfo, QStringLiteral("url"));
    if (!slug || !url) return std::nullopt;
    return call(QStringLiteral("installSkill"), {*slug, *url});
}

} // namespace PageScript
