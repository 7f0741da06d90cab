#include "viewmodels/ApplicationIconProvider.h"

#include "platform/RegularFile.h"
#include "platform/appcast/PropertyList.h"
#include "viewmodels/IconCorners.h"
#include "viewmodels/SidebarViewModel.h"
#include "viewmodels/UpdateViewModel.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutexLocker>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace zendry {

namespace {

// The side in pixels of the image an .icns element of this type holds; 0 for types not known
// here. (The "@2x" types hold twice their point size.)
int icnsElementSide(const QByteArray &type) {
    static const QHash<QByteArray, int> sides = {
        {"ics#", 16}, {"ics4", 16}, {"ics8", 16}, {"is32", 16}, {"icp4", 16}, {"ic04", 16},
        {"icsb", 18}, {"sb24", 24},
        {"ICN#", 32}, {"icl4", 32}, {"icl8", 32}, {"il32", 32}, {"icp5", 32}, {"ic05", 32}, {"ic11", 32},
        {"icsB", 36},
        {"ich#", 48}, {"ich4", 48}, {"ich8", 48}, {"ih32", 48}, {"SB24", 48},
        {"icp6", 64}, {"ic12", 64},
        {"it32", 128}, {"ic07", 128},
        {"ic08", 256}, {"ic13", 256},
        {"ic09", 512}, {"ic14", 512},
        {"ic10", 1024},
    };
    return sides.value(type, 0);
}

struct Candidate {
    int index;
    int side; // 0: not known before decoding
};

// The images of an icon file in the order to try them for `side`: the smallest that is at least
// that large first, then the next larger ones, then the smaller ones from the largest down, then
// those whose size is not known without decoding them.
QList<Candidate> candidatesFor(const QString &path, int side) {
    QFile file;
    if (!platform::openRegularFile(file, path)) return {};
    QImageReader reader(&file);
    if (reader.imageCount() <= 0 && !reader.canRead()) return {}; // not an image file at all
    const int count = qMax(1, reader.imageCount());
    QList<Candidate> candidates;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        int known = icnsElementSide(reader.subType());
        if (known == 0 && reader.size().isValid()) known = qMax(reader.size().width(), reader.size().height());
        candidates.append({i, known});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [side](const Candidate &a, const Candidate &b) {
        auto rank = [side](const Candidate &c) {
            if (c.side >= side) return std::pair(0, c.side);
            if (c.side > 0) return std::pair(1, -c.side);
            return std::pair(2, 0);
        };
        return rank(a) < rank(b);
    });
    return candidates;
}

QImage decode(const QString &path, const Candidate &candidate, int side) {
    QFile file;
    if (!platform::openRegularFile(file, path)) return {};
    QImageReader reader(&file);
    if (candidate.index > 0 && !reader.jumpToImage(candidate.index)) return {};
    // A decoder that can decode straight to a smaller size (JPEG, PNG) is asked to.
    const QSize full = reader.size();
    if (full.isValid() && qMax(full.width(), full.height()) > side && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(full.scaled(side, side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return {};
    // The form the scene graph draws from, so that showing it makes no copy; converted in place
    // before it is scaled, which works in that form too and would otherwise make a converted copy
    // of the whole decoded image (4 MiB for a 1024 px icon, whose fresh pages cost more to touch
    // than the decoding itself).
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.width() > side || image.height() > side) image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QString cacheKey(const QString &bundlePath, int side) { return QString::number(side) + QLatin1Char(':') + bundlePath; }

} // namespace

ApplicationIconCache::ApplicationIconCache(qsizetype budgetBytes) : m_icons(budgetBytes) {}

ApplicationIconCache &ApplicationIconCache::shared() {
    // Kept for the program's life, from a pointer that is never freed, rather than destroyed at
    // exit: the windows hand these icons to Qt Quick, whose software scene graph keeps the textures
    // it made from them past the windows' end and never frees them, and those textures share the
    // icons' pixels (and the paint engine that rounding their corners left on them). Held from
    // here, the icons stay reachable from a pointer of ours to the end, so the leak check passes
    // them by as ours and still sees any other block of ours that nothing holds.
    static ApplicationIconCache *const cache = new ApplicationIconCache;
    return *cache;
}

QString ApplicationIconCache::iconFile(const QString &bundlePath) {
    const QDir resources(bundlePath + QStringLiteral("/Contents/Resources"));
    const auto plist = appcast::readPropertyListFile(bundlePath + QStringLiteral("/Contents/Info.plist"));
    if (plist.value) {
        QString named = plist.value->toMap().value(QStringLiteral("CFBundleIconFile")).toString();
        // A bare name or a name with a folder in it stays inside the bundle's resources.
        named = QFileInfo(named).fileName();
        if (!named.isEmpty()) {
            // The name may leave out ".icns". Whatever else it ends in is no sign that it was
            // written out: a dot may start it (".Hidden") or be part of it ("App.2").
            QStringList tried;
            if (!named.endsWith(QLatin1String(".icns"), Qt::CaseInsensitive)) tried << named + QStringLiteral(".icns");
            tried << named;
            for (const QString &name : std::as_const(tried)) {
                const QFileInfo file(resources.filePath(name));
                if (file.exists() && !file.isDir()) return file.filePath();
            }
        }
    }
    const QStringList icns = resources.entryList({QStringLiteral("*.icns")}, QDir::Files, QDir::Name);
    return icns.isEmpty() ? QString() : resources.filePath(icns.first());
}

QImage ApplicationIconCache::readIcon(const QString &bundlePath, int side) { return decodeIconFile(iconFile(bundlePath), side); }

QImage ApplicationIconCache::decodeIconFile(const QString &file, int side) {
    if (file.isEmpty() || side <= 0) return {};
    // A FIFO or a device under an icon's name would hold this pool thread (and the program's exit,
    // which waits for the pool) for ever: only a regular file is read.
    for (const Candidate &candidate : candidatesFor(file, side)) {
        // Kept with the rounded corners the windows show, so that showing it again costs nothing.
        if (QImage image = decode(file, candidate, side); !image.isNull()) return withIconCorners(image, QSize());
    }
    return {};
}

ApplicationIconCache::FileStamp ApplicationIconCache::stampOf(const QString &path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return {true, st.st_dev, st.st_ino, qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

ApplicationIconCache::IconSource ApplicationIconCache::sourceOf(const QString &bundlePath, const QString *file) {
    IconSource source;
    source.infoPlist = stampOf(bundlePath + QStringLiteral("/Contents/Info.plist"));
    source.resources = stampOf(bundlePath + QStringLiteral("/Contents/Resources"));
    source.file = file ? *file : iconFile(bundlePath);
    source.icon = stampOf(source.file);
    return source;
}

QImage ApplicationIconCache::icon(const QString &bundlePath, int side) {
    const QString key = cacheKey(bundlePath, side);
    std::optional<Entry> kept;
    {
        QMutexLocker lock(&m_mutex);
        ++m_asks;
        if (const Entry *entry = m_icons.object(key)) kept = *entry;
    }
    // Served while the bundle's icon files are as they were when it was decoded: three stats.
    if (kept && sourceOf(bundlePath, &kept->source.file) == kept->source) return kept->image;
    // Stamped before the read: a file that changes while it is decoded no longer matches next time.
    IconSource source = sourceOf(bundlePath);
    const QImage image = decodeIconFile(source.file, side);
    QMutexLocker lock(&m_mutex);
    ++m_reads;
    // A bundle without an icon is remembered too, at the cost of its key.
    const qsizetype cost = qMax<qsizetype>(image.sizeInBytes(), key.size() * qsizetype(sizeof(QChar)));
    m_icons.insert(key, new Entry{image, std::move(source)}, cost);
    return image;
}

int ApplicationIconCache::readCount() const {
    QMutexLocker lock(&m_mutex);
    return m_reads;
}

int ApplicationIconCache::askCount() const {
    QMutexLocker lock(&m_mutex);
    return m_asks;
}

qsizetype ApplicationIconCache::cachedBytes() const {
    QMutexLocker lock(&m_mutex);
    return m_icons.totalCost();
}

struct ApplicationIconReads::State {
    // The requests for one icon, waiting for their turn or being read.
    struct Pending {
        QString key;
        QString bundlePath;
        int side = 0;
        QList<std::shared_ptr<Ask>> asks;
        quint64 queuedAt = 0; // `reads` when it was queued
        bool reading = false;
    };

    Read read;
    QThreadPool *pool = nullptr;
    QMutex mutex;
    QHash<QString, std::shared_ptr<Pending>> byKey; // waiting or being read
    QList<std::shared_ptr<Pending>> waiting;        // oldest first
    quint64 reads = 0;                              // turns given so far
    int asks = 0;

    static bool wanted(const std::shared_ptr<Ask> &ask) { return !ask->isCancelled(); }
    static void answer(const QList<std::shared_ptr<Ask>> &asks, const QImage &image) {
        for (const std::shared_ptr<Ask> &ask : asks) {
            ask->m_promise.addResult(image);
            ask->m_promise.finish();
        }
    }

    // Gives the next icon its turn (one task on the pool per icon queued, so every icon has one).
    void readNext() {
        QList<std::shared_ptr<Ask>> dropped;
        std::shared_ptr<Pending> next;
        qsizetype upTo = 0;
        {
            QMutexLocker lock(&mutex);
            while (!next && !waiting.isEmpty()) {
                const bool oldestsTurn = reads - waiting.constFirst()->queuedAt >= quint64(kMaxPassedOver);
                std::shared_ptr<Pending> taken = oldestsTurn ? waiting.takeFirst() : waiting.takeLast();
                if (std::any_of(taken->asks.cbegin(), taken->asks.cend(), wanted)) {
                    next = std::move(taken);
                } else {
                    byKey.remove(taken->key);
                    dropped += taken->asks;
                }
            }
            if (next) {
                ++reads;
                next->reading = true;
                upTo = next->asks.size();
            }
        }
        // Given up before their turn: answered without looking at the disk.
        answer(dropped, QImage());
        if (!next) return;
        qsizetype answered = 0;
        for (;;) {
            const QImage image = read(next->bundlePath, next->side);
            QList<std::shared_ptr<Ask>> done;
            bool again = false;
            {
                QMutexLocker lock(&mutex);
                done = next->asks.mid(answered, upTo - answered);
                answered = upTo;
                upTo = next->asks.size();
                // Those that came while it was read may have asked after the files changed: the
                // icon is looked at once more for them (served as just read when unchanged).
                again = std::any_of(next->asks.cbegin() + answered, next->asks.cend(), wanted);
                if (!again) {
                    done += next->asks.mid(answered);
                    byKey.remove(next->key);
                }
            }
            answer(done, image);
            if (!again) return;
        }
    }
};

ApplicationIconReads::ApplicationIconReads(Read read, QThreadPool *pool) : m_state(std::make_shared<State>()) {
    m_state->read = std::move(read);
    m_state->pool = pool ? pool : QThreadPool::globalInstance();
}

ApplicationIconReads &ApplicationIconReads::shared() {
    static ApplicationIconReads reads([](const QString &bundlePath, int side) { return ApplicationIconCache::shared().icon(bundlePath, side); });
    return reads;
}

std::shared_ptr<ApplicationIconReads::Ask> ApplicationIconReads::ask(const QString &bundlePath, int side) {
    auto ask = std::make_shared<Ask>();
    ask->m_promise.start();
    ask->m_image = ask->m_promise.future();
    const QString key = cacheKey(bundlePath, side);
    State &state = *m_state;
    {
        QMutexLocker lock(&state.mutex);
        ++state.asks;
        if (const auto found = state.byKey.constFind(key); found != state.byKey.cend()) {
            const std::shared_ptr<State::Pending> &pending = *found;
            pending->asks.append(ask);
            // Asked again while it waits: it is wanted now, with the newest.
            if (!pending->reading) {
                state.waiting.removeOne(pending);
                pending->queuedAt = state.reads;
                state.waiting.append(pending);
            }
            return ask;
        }
        auto pending = std::make_shared<State::Pending>(State::Pending{key, bundlePath, side, {ask}, state.reads});
        state.byKey.insert(key, pending);
        state.waiting.append(std::move(pending));
    }
    state.pool->start([state = m_state] { state->readNext(); });
    return ask;
}

int ApplicationIconReads::askCount() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->asks;
}

namespace {

// The icon is read on the pool, and the response takes it in and says it is finished on its own
// thread (the one that asked), through a watcher of the read. Two things rest on that:
// - Qt deletes a response from its own thread as soon as it hears it finished. Said from the pool
//   thread, that delete could run while the pool thread is still inside the emission.
// - Qt 6.4 connects to a response's finished() only after requestImageResponse() returns, and an
//   answer given before that is lost: the image stays loading for ever, with neither icon nor
//   tile. The watcher's news comes through the thread's event loop, so never before that.
class IconResponse : public QQuickImageResponse {
public:
    IconResponse(const QString &bundlePath, int side) : m_ask(ApplicationIconReads::shared().ask(bundlePath, side)) {
        auto *read = new QFutureWatcher<QImage>(this);
        connect(read, &QFutureWatcherBase::finished, this, [this, read] {
            m_image = read->future().resultCount() > 0 ? read->result() : QImage();
            emit finished();
        });
        read->setFuture(m_ask->image());
    }

    // A row scrolled away before its turn came needs no icon any more (Qt still waits for finished()).
    void cancel() override { m_ask->cancel(); }
    // No texture for a bundle without an icon: the image is then ready and empty, and the view
    // shows its stand-in.
    QQuickTextureFactory *textureFactory() const override {
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }

private:
    std::shared_ptr<ApplicationIconReads::Ask> m_ask; // shared with the reads, which may outlive the response
    QImage m_image;
};

} // namespace

QQuickImageResponse *ApplicationIconProvider::requestImageResponse(const QString &id, const QSize &requestedSize) {
    const int asked = qMax(requestedSize.width(), requestedSize.height());
    // Never larger than the largest image an icon file holds.
    const int side = asked > 0 ? qMin(asked, 1024) : ApplicationIconCache::kDefaultSide;
    // The id is the bundle path, percent-encoded by the view so that any file name survives.
    return new IconResponse(QUrl::fromPercentEncoding(id.toUtf8()), side);
}

ApplicationIconChecks::ApplicationIconChecks(SidebarViewModel &list, UpdateViewModel &updates, QObject *parent) : QObject(parent) {
    connect(&list, &SidebarViewModel::isDiscoveringChanged, this, [this, &list] {
        if (!list.isDiscovering()) check({});
    });
    connect(&updates, &UpdateViewModel::applicationReread, this, &ApplicationIconChecks::check);
}

void ApplicationIconChecks::check(const QString &bundlePath) {
    ++m_checks;
    m_checkedPath = bundlePath;
    emit checksChanged();
}

} // namespace zendry
