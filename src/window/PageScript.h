#pragma once
#include <QString>
#include <QVariantMap>
#include <optional>

// The script text the main window hands to the engine's page: the document-start user script and
// the calls of the page's five functions. Every value placed into a script goes through `literal`.
namespace PageScript {

// A JavaScript string literal holding exactly `value`: double-quoted, with backslash, both quotes,
// every control character, U+2028, U+2029 and everything outside ASCII written as escapes, so no
// value can end the literal or the line.
QString literal(const QString& value);

// window.__ondrel_native / __ondrel_platform / __ondrel_hasNotch, one line of three statements.
QString globals(bool hasNotch);

// The globals, then window.webkit.messageHandlers.{notify,selection}.postMessage on top of the
// web channel (whose client script `channelScript` is wrapped so it defines no page global).
// Messages posted before the channel is up wait in a queue. `bridgeName` is the channel object.
QString userScript(bool hasNotch, const QString& channelScript, const QString& bridgeName);

QString openSettings();
QString focusMainInput();
QString openHealthProblems();
// No script without a string "agentId"; a missing "sessionId" is passed as the empty string.
std::optional<QString> openAgentSession(const QVariantMap& userInfo);
// No script unless both "slug" and "url" are strings.
std::optional<QString> installSkill(const QVariantMap& userInfo);

} // namespace PageScript
