#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class EngineEventReceiver;

// Reads the engine's event frames and turns each into the receiver's calls, in order.
// A frame that is not a JSON object, has no known "type" or lacks a required field is dropped
// without a trace; a member of the wrong JSON type counts as missing. No GUI, no state.
namespace EngineEvent {

void dispatch(const QByteArray& utf8, EngineEventReceiver& receiver);
void dispatch(const QString& text, EngineEventReceiver& receiver);

// The reply of the dependency check: `handleHealthProblems` when the body is a JSON object whose
// "problems" is an array of objects; anything else calls nothing.
void dispatchDependencyReply(const QByteArray& body, EngineEventReceiver& receiver);

// The receiver's calls a frame (or the dependency reply) makes, read on any thread and made later
// with `replay`, in order: the reading, the JSON parse above all, needs no GUI and can be long
// for a big frame.
using Calls = QList<std::function<void(EngineEventReceiver&)>>;
Calls decode(const QByteArray& utf8);
Calls decodeDependencyReply(const QByteArray& body);
void replay(const Calls& calls, EngineEventReceiver& receiver);

} // namespace EngineEvent
