/*
 * Follows the owner of one X selection on an X connection of its own and keeps the latest answer
 * in owned_. The constructor's order matters: extension lookup, version exchange, atom, event
 * handler, subscription, then a first read. Later changes arrive through the handler and pass
 * through setOwned. Without a connection or XFixes the constructor stops early and selection_
 * stays 0.
 */
#include "platform/SelectionOwnerWatch.h"

#include "platform/XcbEventConnection.h"

#include <cstdlib>
#include <xcb/xfixes.h>

SelectionOwnerWatch::SelectionOwnerWatch(const QByteArray& selectionPrefix, const QByteArray& displayName,
                                         QObject* parent)
    : QObject(parent), x_(std::make_unique<XcbEventConnection>(displayName)) {
    if (!x_->isOpen()) return;
    xcb_connection_t* c = x_->connection();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) return;
    // The server sends XFixes events only to a client that said which version it speaks.
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    // The server assigns extension event codes at run time, so the code to match is its
    // first_event plus a fixed offset.
    selectionNotify_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    selection_ = x_->atom(QByteArray(selectionPrefix + QByteArray::number(x_->screenNumber())).constData());

    x_->setEventHandler([this](const xcb_generic_event_t* event) {
        // The top bit only marks events sent by another client; masked off, 0xd7 and 0x57 are the
        // same code.
        if ((event->response_type & 0x7f) != selectionNotify_) return;
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == selection_) setOwned(notify->owner != XCB_WINDOW_NONE);
    });
    // An owner can also go by losing its window or its connection, with no new owner set; the last
    // two masks report those cases.
    xcb_xfixes_select_selection_input(c, x_->root(), selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Read after selecting, so an owner arriving in between is not missed.
    readOwner();
}

SelectionOwnerWatch::~SelectionOwnerWatch() = default;

bool SelectionOwnerWatch::available() const { return selection_ != 0 && x_->isOpen(); }

void SelectionOwnerWatch::readOwner() {
    xcb_connection_t* c = x_->connection();
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr);
    // A failed request gives a null reply and counts as no owner. No signal is emitted, since this
    // runs only during construction.
    owned_ = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    x_->flushAndDrainSoon();
}

void SelectionOwnerWatch::setOwned(bool owned) {
    if (owned == owned_) return;
    owned_ = owned;
    Q_EMIT ownedChanged(owned_);
}
