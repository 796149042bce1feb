#pragma once
#include "agents/MenuAgent.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A ready agent as the roster lists it.
inline MenuAgent rosterAgent(const QString& id, const QString& name) {
    MenuAgent a;
    a.id = id;
    a.displayName = name;
    a.status = "ready";
    return a;
}

// The JSON body of a request the engine simulator recorded.
inline QJsonObject bodyOf(const QJsonValue& request) {
    return QJsonDocument::fromJson(request.toObject().value("body").toString().toUtf8()).object();
}
