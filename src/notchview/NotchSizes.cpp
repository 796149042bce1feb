/*
 * Keeps copies of the controller's two sizes and signals only when one differs, so bindings are
 * not run again for nothing.
 */
#include "notchview/NotchSizes.h"
#include "notch/NotchController.h"

NotchSizes::NotchSizes(const NotchController& controller, QObject* parent) : QObject(parent), controller_(controller) {
    refresh();
}

void NotchSizes::refresh() {
    const QSizeF content = controller_.contentSize();
    const QSizeF layer = controller_.layerSize();
    if (content == content_ && layer == layer_) return;
    content_ = content;
    layer_ = layer;
    Q_EMIT changed();
}
