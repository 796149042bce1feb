#include "notch/NotchInputRules.h"
#include "agents/AgentStatus.h"
#include "agents/Graphemes.h"

#include <QImage>
#include <algorithm>

namespace {
QString presentString(const QVariant& value) {
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}
} // namespace

QString NotchInputRules::inertPlaceholder(const QString& name, bool hostOffline, const QVariant& resumeWhen) {
    const QString who = name.isEmpty() ? QStringLiteral("agent") : name;
    if (hostOffline) return who + QStringLiteral(" is offline…");
    QString text = who + QStringLiteral("'s offline model is paused");
    const QString when = presentString(resumeWhen);
    if (!when.isEmpty()) text += QStringLiteral(" — back ") + when;
    return text + QStringLiteral("…");
}

QString NotchInputRules::placeholder(bool inert, const QString& inertText, bool replying, const QString& name) {
    if (inert) return inertText;
    if (replying) return QStringLiteral("reply…");
    return QStringLiteral("message ") + name + QStringLiteral("…");
}

QString NotchInputRules::replyChipLabel(const QVariant& channel, const QString& agentName) {
    const QString onChannel = presentString(channel);
    if (!onChannel.isEmpty()) return QStringLiteral("reply on ") + onChannel;
    return agentName.isEmpty() ? QStringLiteral("reply") : agentName;
}

qreal NotchInputRules::replyChipWidth(bool replying, const QString& agentName) {
    if (!replying) return 0;
    const QString name = agentName.isEmpty() ? QStringLiteral("reply") : agentName;
    return std::min<qreal>(graphemes(name).size(), 14) * 6 + 44;
}

QString NotchInputRules::sendSymbol(bool hostOffline, bool brainPaused) {
    if (hostOffline) return QStringLiteral("wifi.slash");
    if (brainPaused) return QStringLiteral("hourglass");
    return QStringLiteral("arrow.up");
}

QColor NotchInputRules::folderColor(const QVariant& inputFolder) {
    if (!inputFolder.isValid() || inputFolder.isNull()) return QColor::fromRgbF(1, 1, 1, 0.5);
    if (inputFolder.toString().startsWith(QLatin1String("remote:"))) return QColor::fromRgbF(0.22f, 0.82f, 1.0f, 1);
    return QColor(Qt::white);
}

QString NotchInputRules::folderTooltip(const QString& label) {
    if (!label.isEmpty()) return QStringLiteral("Work folder: ") + label;
    return QStringLiteral("Work folder for this task — pick a workspace folder or a ⇅ remote server");
}

bool NotchInputRules::busy(const QString& status) { return agentIsBusy(status); }

QString NotchInputRules::imageSource(const QVariant& pngData) {
    if (!pngData.isValid() || pngData.isNull()) return {};
    const QByteArray bytes = pngData.toByteArray();
    if (QImage::fromData(bytes).isNull()) return {};
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}
