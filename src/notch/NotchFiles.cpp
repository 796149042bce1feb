// The files box: expanding, selecting, revealing and opening its files, their bytes from this
// computer or from the engine, thumbnails, and sending the chosen files back to the agent.
#include "agents/MenuAgentsModel.h"
#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "notch/NotchFiles.h"
#include "notch/FilesBoxFiles.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "platform/AppPaths.h"
#include "platform/FileOpener.h"
#include "platform/FileReveal.h"
#include "platform/OffThread.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QUrlQuery>
#include <algorithm>

namespace {
const QString kTooLarge = QStringLiteral("⚠︎ file too large (15 MB max)");
const QString kRemoteFiles = QStringLiteral("⚠︎ the files live on the remote computer — open them in the app");
const QString kNotOnDisk = QStringLiteral("⚠︎ files not found on disk");
const QString kDefaultReply = QStringLiteral("(re: the files you showed me)");
const QString kAgentGone = QStringLiteral("⚠︎ not sent — that agent isn't in your agents list");
constexpr double kAgentGoneSeconds = 3.2;
const QSize kThumbSize(128, 92);

// The picture stretched to the tile's proportion at twice its size, as a PNG data URL; empty when
// the bytes are no image.
constexpr int kSettledFilesMax = 12;
const QSet<QString> kImageExtensions{"png", "jpg", "jpeg", "gif", "webp", "heic", "bmp", "tiff"};

// The message goes to the top-input agent, which is the box's agent only while the roster lists it.
bool rosterHolds(const QString& agentId) { return NotchController::rosterAgent(agentId).has_value(); }

QList<NotchFileItem> settledItems(const QStringList& paths) {
    QList<NotchFileItem> items;
    for (const QString& path : paths) {
        const QFileInfo info(path); // names only: nothing is read
        NotchFileItem item;
        item.relPath = path;
        item.name = info.fileName();
        item.isImage = kImageExtensions.contains(info.suffix().toLower());
        items.append(item);
    }
    return items;
}

QString thumbnailURL(const QByteArray& bytes) {
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    if (!reader.canRead()) return {};
    // JPEG's decoder scales as it reads, which saves memory on large photos. The others are read
    // whole and scaled here: the PNG reader's own scaling turns a one-bit picture into noise.
    if (reader.format() == "jpeg") reader.setScaledSize(kThumbSize);
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Smooth scaling is only sound on 32-bit pixels: a 1-bit or palette picture would come out as noise.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.size() != kThumbSize) image = image.scaled(kThumbSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer sink(&png);
    sink.open(QIODevice::WriteOnly);
    if (!image.save(&sink, "PNG")) return {};
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}
} // namespace

void NotchFiles::present(const QString& agentId, const std::optional<QString>& note,
                         const QList<NotchFileItem>& items) {
    if (items.isEmpty() || !notch_.scopeAllows(agentId, std::nullopt)) return;
    NotchFilesBox box;
    box.agentId = agentId;
    box.note = note;
    box.items = items;
    state().setFilesBox(box);
    notch_.reposition();
}

void NotchFiles::noteTouched(const QString& agentId, const QString& path) {
    noteTouchedFile(touchedFiles_[agentId], path);
}

void NotchFiles::offerTurnFiles(const QString& agentId) {
    const QStringList touched = touchedFiles_.take(agentId);
    if (!touched.isEmpty()) offerSettled(agentId, touched);
}

void NotchFiles::expand() {
    auto box = state().filesBox();
    if (!box || box->expanded) return;
    box->expanded = true;
    state().setFilesBox(box);
    notch_.reposition();
    // The card's reply field takes keys.
    later([this] {
        if (notch_.panel()) notch_.panel()->makeKeyAndOrderFront();
    });
}

void NotchFiles::toggleSelection(const QString& itemId) {
    auto box = state().filesBox();
    const QUuid id = QUuid::fromString(itemId);
    if (!box || id.isNull()) return;
    if (!box->selected.remove(id)) box->selected.insert(id);
    state().setFilesBox(box);
}

std::optional<QString> NotchFiles::workspacePath(const QString& agentId, const QString& relPath) const {
    return FilesBoxFiles::localPath(AppPaths::agentsHome(), agentId, relPath);
}

QList<NotchFileItem> NotchFiles::targets() const {
    const auto& box = state().filesBox();
    if (!box) return {};
    QList<NotchFileItem> picked;
    for (const NotchFileItem& item : box->items) {
        if (box->selected.contains(item.id)) picked.append(item);
    }
    return picked.isEmpty() ? box->items : picked;
}

std::optional<NotchFileItem> NotchFiles::itemById(const QString& itemId) const {
    const auto& box = state().filesBox();
    const QUuid id = QUuid::fromString(itemId);
    if (!box || id.isNull()) return std::nullopt;
    for (const NotchFileItem& item : box->items) {
        if (item.id == id) return item;
    }
    return std::nullopt;
}

void NotchFiles::reveal() {
    const auto& box = state().filesBox();
    if (!box) return;
    if (notch_.settings() && notch_.settings()->isRemote()) return notch_.flash(kRemoteFiles, 3.5);
    offThread<QStringList>(
        this,
        [home = AppPaths::agentsHome(), agentId = box->agentId, targets = targets()] {
            QStringList present;
            for (const NotchFileItem& item : targets) {
                if (const auto path = FilesBoxFiles::resolvedLocalPath(home, agentId, item.relPath)) present.append(*path);
            }
            return present;
        },
        [this](const QStringList& present) {
            if (present.isEmpty()) return notch_.flash(kNotOnDisk, 2.5);
            FileReveal::revealAll(present);
        });
}

void NotchFiles::openItem(const QString& itemId) {
    const auto item = itemById(itemId);
    if (!item) return;
    if (notch_.settings() && notch_.settings()->isRemote()) return notch_.flash(kRemoteFiles, 3.5);
    enum class Way { missing, reveal, open };
    struct Found {
        Way way = Way::missing;
        QString path;
    };
    offThread<Found>(
        this,
        [home = AppPaths::agentsHome(), agentId = state().filesBox()->agentId, relPath = item->relPath] {
            const auto path = FilesBoxFiles::resolvedLocalPath(home, agentId, relPath);
            if (!path) return Found{};
            return Found{FileOpener::isRunnable(*path) ? Way::reveal : Way::open, *path};
        },
        [this](const Found& found) {
            if (found.way == Way::missing) return notch_.flash(kNotOnDisk, 2.5);
            if (found.way == Way::open && FileOpener::openChecked(found.path)) return;
            FileReveal::reveal(found.path);
        });
}

void NotchFiles::fileData(const QString& agentId, const NotchFileItem& item,
                               std::function<void(const FileFetch&)> done) {
    if (!notch_.settings()) return done({});
    // A remote engine's paths name files on its own computer: this one's disk is never read.
    if (notch_.settings()->isRemote()) return fetchRawFile(agentId, item, std::move(done));
    if (!workspacePath(agentId, item.relPath)) return done({});
    offThread<FilesBoxFiles::LocalRead>(
        this,
        [home = AppPaths::agentsHome(), agentId, relPath = item.relPath] {
            const auto path = FilesBoxFiles::resolvedLocalPath(home, agentId, relPath);
            return path ? FilesBoxFiles::readLocal(*path) : FilesBoxFiles::LocalRead{};
        },
        [this, agentId, item, done = std::move(done)](const FilesBoxFiles::LocalRead& read) {
            using Outcome = FilesBoxFiles::LocalRead::Outcome;
            if (read.outcome == Outcome::ok) return done({read.data, false});
            if (read.outcome == Outcome::tooLarge) return done({{}, true});
            fetchRawFile(agentId, item, done);
        });
}

void NotchFiles::fetchRawFile(const QString& agentId, const NotchFileItem& item,
                                   std::function<void(const FileFetch&)> done) {
    if (!notch_.settings()) return done({});
    QNetworkRequest request = EngineRequest::make(
        *notch_.settings(), QStringLiteral("agents/%1/file-raw").arg(EngineRequest::segment(agentId)),
        timings_.rawFileTimeoutMs);
    QUrl address = request.url();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("path"),
                       QString::fromLatin1(QUrl::toPercentEncoding(FilesBoxFiles::rawFilePathValue(item.relPath))));
    address.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!address.isValid() || address.isRelative()) return done({});
    request.setUrl(address);
    EngineRequest::setMaxReplyBytes(request, FilesBoxFiles::kMaxFileBytes);
    EngineRequest::get(this, request, [done = std::move(done)](const EngineRequest::Reply& reply) {
        if (reply.tooLong) return done({{}, true});
        if (reply.networkError || reply.status != 200 || reply.body.isEmpty()) return done({});
        done({reply.body, false});
    });
}

// A turn offers the first twelve distinct paths in order: those are all a turn's list keeps.
void NotchFiles::noteTouchedFile(QStringList& kept, const QString& path) {
    const auto at = std::lower_bound(kept.begin(), kept.end(), path);
    if (at != kept.end() && *at == path) return;
    if (kept.size() >= kSettledFilesMax && at == kept.end()) return;
    kept.insert(at, path);
    if (kept.size() > kSettledFilesMax) kept.removeLast();
}

// A remote engine's paths name its own computer's files: they are offered as they are and read
// through the engine. A local engine's are offered where a file is, looked up off the GUI thread.
void NotchFiles::offerSettled(const QString& agentId, QStringList paths) {
    paths.removeDuplicates();
    std::sort(paths.begin(), paths.end());
    paths = paths.mid(0, kSettledFilesMax);
    if (notch_.settings() && notch_.settings()->isRemote()) return showSettled(agentId, settledItems(paths));
    offThread<QStringList>(
        this,
        [paths] {
            QStringList present;
            for (const QString& path : paths) {
                if (QFileInfo::exists(path)) present.append(path);
            }
            return present;
        },
        [this, agentId](const QStringList& present) { showSettled(agentId, settledItems(present)); });
}

void NotchFiles::showSettled(const QString& agentId, const QList<NotchFileItem>& items) {
    if (items.isEmpty() || state().filesBox() || state().ask() || state().permission() ||
        !notch_.scopeAllows(agentId, std::nullopt))
        return;
    const auto agent = NotchController::rosterAgent(agentId);
    const QString name = agent ? agent->displayName : QStringLiteral("agent");
    const qsizetype n = items.size();
    NotchFilesBox box;
    box.agentId = agentId;
    box.note = QStringLiteral("%1 wrote %2 file%3").arg(name).arg(n).arg(n == 1 ? "" : "s");
    box.items = items;
    state().setFilesBox(box);
    notch_.reposition();
}

void NotchFiles::stage(const QString& agentId, const QList<NotchFileItem>& items,
                                 std::function<void()> done) {
    struct Run {
        QList<NotchFileItem> left;
        QList<PendingFile> staged;
        bool refused = false;
    };
    auto run = std::make_shared<Run>();
    run->left = items;
    auto step = std::make_shared<std::function<void()>>();
    // The step holds itself only weakly; each fetch in flight keeps it alive until it answers.
    *step = [this, run, agentId, done, weak = std::weak_ptr(step)] {
        while (!run->left.isEmpty() && run->left.first().isFolder) run->left.removeFirst();
        if (run->left.isEmpty()) {
            // The agent left the roster while its files were read: they would go to another one.
            if (!rosterHolds(agentId)) return notch_.flash(kAgentGone, kAgentGoneSeconds);
            state().setPendingFiles(run->staged);
            state().setReplyTo(std::nullopt);
            MenuAgentsModel::shared()->setOnTopId(agentId);
            if (run->refused) notch_.flash(kTooLarge, 2.5);
            if (done) done();
            return;
        }
        const NotchFileItem item = run->left.takeFirst();
        fileData(agentId, item, [run, item, next = weak.lock()](const FileFetch& fetched) {
            if (fetched.tooLarge || fetched.data.size() > FilesBoxFiles::kMaxFileBytes) run->refused = true;
            else if (!fetched.data.isEmpty()) run->staged.append(PendingFile{.id = QUuid::createUuid(), .name = item.name, .data = fetched.data});
            if (next) (*next)();
        });
    };
    (*step)();
}

void NotchFiles::sendReply(const QString& text) {
    const auto box = state().filesBox();
    if (!box) return;
    const QList<NotchFileItem> chosen = targets();
    const QString trimmed = text.trimmed();
    notch_.dismissFilesBox();
    // The flash line shows only once the box is gone.
    if (!rosterHolds(box->agentId)) return notch_.flash(kAgentGone, kAgentGoneSeconds);
    const QString message = trimmed.isEmpty() ? kDefaultReply : trimmed;
    stage(box->agentId, chosen, [this, message] { notch_.dispatch(message); });
}

void NotchFiles::startVoiceReply() {
    const auto box = state().filesBox();
    if (!box) return;
    const QList<NotchFileItem> chosen = targets();
    notch_.dismissFilesBox();
    if (!rosterHolds(box->agentId)) return notch_.flash(kAgentGone, kAgentGoneSeconds);
    // Recording starts only once every file is staged; the voice message then carries them.
    stage(box->agentId, chosen, [this] { notch_.startVoice(); });
}

void NotchFiles::loadThumb(const QString& itemId) {
    const auto item = itemById(itemId);
    if (!item || !item->isImage || item->isFolder) return;
    fileData(state().filesBox()->agentId, *item, [this, itemId](const FileFetch& fetched) {
        if (fetched.data.isEmpty()) return;
        offThread<QString>(
            this, [bytes = fetched.data] { return thumbnailURL(bytes); },
            [this, itemId](const QString& url) {
                if (!url.isEmpty()) Q_EMIT thumbReady(itemId, url);
            });
    });
}

void NotchFiles::setFieldLines(int lines) {
    // One line of the field is part of the card's own height; at most three more are added.
    const qreal extra = (std::clamp(lines, 1, 4) - 1) * fieldLineHeight;
    if (extra == fieldExtra_) return;
    fieldExtra_ = extra;
    notch_.reposition();
    if (notch_.panel()) notch_.panel()->contentChanged();
}

QString NotchFiles::iconName(const QString& name) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    for (const QString& icon : {type.iconName(), type.genericIconName(), QStringLiteral("text-x-generic")}) {
        if (!icon.isEmpty() && QIcon::hasThemeIcon(icon)) return icon;
    }
    return {};
}
