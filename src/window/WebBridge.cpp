/*
 * Passes each call on as a signal, name and body unchecked.
 */
#include "window/WebBridge.h"

void WebBridge::postMessage(const QString& name, const QString& bodyJson) { Q_EMIT messagePosted(name, bodyJson); }
