/*
 * Passes on the state and change signal of a SelectionOwnerWatch made for _NET_WM_CM_S, which it
 * owns as a child; it stores no state itself.
 */
#include "platform/CompositorWatch.h"

#include "platform/SelectionOwnerWatch.h"

CompositorWatch::CompositorWatch(const QByteArray& displayName, QObject* parent)
    : QObject(parent), owner_(new SelectionOwnerWatch("_NET_WM_CM_S", displayName, this)) {
    connect(owner_, &SelectionOwnerWatch::ownedChanged, this, &CompositorWatch::activeChanged);
}

CompositorWatch::~CompositorWatch() = default;

bool CompositorWatch::available() const { return owner_->available(); }

bool CompositorWatch::active() const { return owner_->owned(); }
