// What the windows draw with: every symbol name maps to a glyph the symbol font has, and bundle
// icons are decoded from their .icns at the size asked, once per bundle path and size while their
// files stay as they were, and kept within a budget of bytes.
#include "TestSupport.h"

#include "BundleBuilder.h"

#include "app/DemoSandbox.h"
#include "viewmodels/ApplicationIconProvider.h"
#include "viewmodels/SymbolTable.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QMutex>
#include <QRawFont>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>

using namespace zendry;

namespace {

class ViewResourcesTest : public test::ZendryTest {
protected:
    static void writeIcon(const QString &file, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The colour of an icon's tile just inside its left edge, away from the letter; "none" for no icon.
    static const char *tint(const QImage &image) {
        if (image.isNull()) return "none";
        const QColor c = image.pixelColor(image.width() / 10, image.height() / 2);
        return c.red() > 2 * (c.green() + c.blue()) ? "red" : c.green() > 2 * (c.red() + c.blue()) ? "green" : c.blue() > 2 * (c.red() + c.green()) ? "blue" : "?";
    }
    // Gives `root` and everything in it the times of an hour ago, as files of an installed
    // application have: a change made now shows in them even within the file system's clock tick.
    static void backdate(const QString &root) {
        const timespec past{std::time(nullptr) - 3600, 0};
        const timespec times[2] = {past, past};
        QStringList paths{root};
        for (QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
            paths << it.next();
        for (const QString &p : std::as_const(paths)) ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0), 0) << p.toStdString();
    }
};

// Every symbol the views name is in the table, and the font has a glyph for each.
TEST_F(ViewResourcesTest, EverySymbolTheViewsNameHasAGlyphInTheFont) {
    SymbolTable symbols;
    ASSERT_TRUE(symbols.fontLoaded()) << "the symbol font is installed by scripts/install-deps.sh";
    QRawFont font(SymbolTable::fontPath(), 16);
    ASSERT_TRUE(font.isValid());
    for (const QString &name : SymbolTable::names()) {
        const QString glyph = symbols.glyph(name);
        ASSERT_EQ(glyph.size(), 1) << name.toStdString();
        EXPECT_TRUE(font.supportsCharacter(glyph.at(0))) << name.toStdString();
    }
    EXPECT_EQ(symbols.glyph(QStringLiteral("no.such.symbol")), QString());

    // The names the QML uses, read from the sources.
    const QString views = qEnvironmentVariable("ZENDRY_SOURCE_DIR") + QStringLiteral("/src/views");
    const QRegularExpression named(QStringLiteral(R"re((?:name|symbol):\s*"([a-z0-9.]+)")re"));
    int seen = 0;
    for (const QString &folder : {QStringLiteral("main"), QStringLiteral("components"), QStringLiteral("detail")}) {
        const QDir dir(views + QLatin1Char('/') + folder);
        for (const QString &file : dir.entryList({QStringLiteral("*.qml")})) {
            QFile f(dir.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            for (auto it = named.globalMatch(text); it.hasNext();) {
                const QString name = it.next().captured(1);
                ++seen;
                EXPECT_TRUE(SymbolTable::names().contains(name)) << file.toStdString() << ": " << name.toStdString();
            }
        }
    }
    EXPECT_GT(seen, 8);
    // The filter menu's symbols are given in a table of their own.
    for (const char *name : {"list.bullet", "shippingbox", "arrow.up.circle", "bag", "checkmark.circle", "circle", "nosign"})
        EXPECT_FALSE(symbols.glyph(QString::fromLatin1(name)).isEmpty()) << name;
}

TEST_F(ViewResourcesTest, BundleIconsAreReadOncePerPathAndMissingOnesGiveNothing) {
    ApplicationIconCache cache;
    test::BundleSpec bundleSpec;
    bundleSpec.name = QStringLiteral("Painted");
    bundleSpec.extra.insert(QStringLiteral("CFBundleIconFile"), QStringLiteral("Painted")); // without ".icns"
    const QString painted = test::buildBundle(locations.applicationsDir, bundleSpec);
    writeIcon(painted + QStringLiteral("/Contents/Resources/Painted.icns"), DemoSandbox::makeIcns(QStringLiteral("P"), QStringLiteral("#336699")));

    bundleSpec.name = QStringLiteral("Plain");
    bundleSpec.extra.clear();
    const QString plain = test::buildBundle(locations.applicationsDir, bundleSpec);

    bundleSpec.name = QStringLiteral("Broken");
    const QString broken = test::buildBundle(locations.applicationsDir, bundleSpec);
    writeIcon(broken + QStringLiteral("/Contents/Resources/AppIcon.icns"), "icns-but-not-really");

    // An icon that is a FIFO: reading it would wait for a writer for ever.
    bundleSpec.name = QStringLiteral("Piped");
    bundleSpec.extra.insert(QStringLiteral("CFBundleIconFile"), QStringLiteral("AppIcon.icns"));
    const QString piped = test::buildBundle(locations.applicationsDir, bundleSpec);
    QDir().mkpath(piped + QStringLiteral("/Contents/Resources"));
    const QByteArray fifo = QFile::encodeName(piped + QStringLiteral("/Contents/Resources/AppIcon.icns"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    const QImage image = cache.icon(painted, 128);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(128, 128));
    EXPECT_EQ(cache.icon(painted, 128).size(), QSize(128, 128));
    EXPECT_EQ(cache.readCount(), 1) << "a second request is served from the cache";

    EXPECT_TRUE(cache.icon(plain, 88).isNull()) << "no icon file";
    EXPECT_TRUE(cache.icon(broken, 88).isNull()) << "an icon file that does not decode";
    EXPECT_EQ(ApplicationIconCache::iconFile(piped), piped + QStringLiteral("/Contents/Resources/AppIcon.icns"));
    EXPECT_TRUE(cache.icon(piped, 88).isNull()) << "an icon that is no regular file";
    if (const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd); // a reader still waiting would go on
    EXPECT_TRUE(cache.icon(path(QStringLiteral("nowhere.app")), 88).isNull());
    EXPECT_EQ(cache.readCount(), 5);
    EXPECT_TRUE(cache.icon(plain, 88).isNull());
    EXPECT_EQ(cache.readCount(), 5) << "a bundle without an icon is not read again either";
    EXPECT_EQ(ApplicationIconCache::iconFile(broken), broken + QStringLiteral("/Contents/Resources/AppIcon.icns"));
}

// A kept icon is served only while the files it came from are as they were: however its icon
// changes on disk, the next request decodes it anew, and the one after that is served again.
TEST_F(ViewResourcesTest, AKeptIconIsServedOnlyWhileItsFilesAreAsTheyWere) {
    const QByteArray blue = DemoSandbox::makeIcns(QStringLiteral("A"), QStringLiteral("#0000cc"));
    const QByteArray red = DemoSandbox::makeIcns(QStringLiteral("A"), QStringLiteral("#cc0000"));
    using Change = std::function<void(const QString &bundle, const QString &resources)>;
    struct Case {
        const char *what;
        const char *named; // CFBundleIconFile, "" for none
        QList<std::pair<const char *, QByteArray>> files; // the resources at first
        Change change;
        const char *tint; // after the change
    };
    const QList<Case> cases = {
        {"nothing changed", "AppIcon", {{"AppIcon.icns", blue}}, [](const QString &, const QString &) {}, "blue"},
        {"the icon rewritten in place", "AppIcon", {{"AppIcon.icns", blue}},
         [&](const QString &, const QString &r) { writeIcon(r + QStringLiteral("AppIcon.icns"), red); }, "red"},
        {"another icon renamed into its place", "AppIcon", {{"AppIcon.icns", blue}},
         [&](const QString &, const QString &r) {
             writeIcon(r + QStringLiteral("new"), red);
             ASSERT_EQ(::rename(QFile::encodeName(r + QStringLiteral("new")).constData(), QFile::encodeName(r + QStringLiteral("AppIcon.icns")).constData()), 0);
         }, "red"},
        {"the Info.plist naming another icon", "AppIcon", {{"AppIcon.icns", blue}, {"Other.icns", red}},
         [](const QString &b, const QString &) {
             ASSERT_TRUE(test::writePlist(b + QStringLiteral("/Contents/Info.plist"), {{QStringLiteral("CFBundleIconFile"), QStringLiteral("Other")}}, false));
         }, "red"},
        {"an icon added that comes first", "", {{"B.icns", blue}},
         [&](const QString &, const QString &r) { writeIcon(r + QStringLiteral("A.icns"), red); }, "red"},
        {"the icon removed", "", {{"AppIcon.icns", blue}},
         [](const QString &, const QString &r) { ASSERT_TRUE(QFile::remove(r + QStringLiteral("AppIcon.icns"))); }, "none"},
        {"the bundle replaced by another at its path", "AppIcon", {{"AppIcon.icns", blue}},
         [&](const QString &b, const QString &) {
             test::BundleSpec next;
             next.name = QFileInfo(b).completeBaseName();
             next.extra.insert(QStringLiteral("CFBundleIconFile"), QStringLiteral("AppIcon"));
             const QString staged = test::buildBundle(path(QStringLiteral("staged")), next);
             writeIcon(staged + QStringLiteral("/Contents/Resources/AppIcon.icns"), red);
             ASSERT_TRUE(QDir().rename(b, b + QStringLiteral(".old")));
             ASSERT_TRUE(QDir().rename(staged, b));
         }, "red"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::BundleSpec bundleSpec;
        bundleSpec.name = QStringLiteral("Changing%1").arg(++n);
        if (*c.named) bundleSpec.extra.insert(QStringLiteral("CFBundleIconFile"), QString::fromLatin1(c.named));
        const QString bundle = test::buildBundle(locations.applicationsDir, bundleSpec);
        const QString resources = bundle + QStringLiteral("/Contents/Resources/");
        for (const auto &[name, bytes] : c.files) writeIcon(resources + QLatin1String(name), bytes);
        backdate(bundle);

        ApplicationIconCache cache;
        EXPECT_STREQ(tint(cache.icon(bundle, 64)), "blue");
        c.change(bundle, resources);
        const bool changed = qstrcmp(c.tint, "blue") != 0;
        EXPECT_STREQ(tint(cache.icon(bundle, 64)), c.tint);
        EXPECT_EQ(cache.readCount(), changed ? 2 : 1) << "decoded anew only when it changed";
        EXPECT_STREQ(tint(cache.icon(bundle, 64)), c.tint);
        EXPECT_EQ(cache.readCount(), changed ? 2 : 1) << "then served again";
        EXPECT_EQ(cache.askCount(), 3);
    }
}

// A request for an icon that is being read waits for that read rather than reading it beside it:
// it is served the icon just read, or, when the icon changed on disk while it was read, the icon
// as it is now. Held before its decode, the first read leaves the cache empty, so a request that
// read on its own would decode the icon a second time: only the joined ones are looked at again,
// and that look is served from the cache.
TEST_F(ViewResourcesTest, ARequestForAnIconBeingReadJoinsThatRead) {
    struct Case {
        const char *what;
        bool heldBeforeDecode; // else held once the icon is decoded and kept
        bool changed;          // the icon file is rewritten while the first read is held
        int decodes;
        const char *firstTint;
        const char *laterTint;
    };
    const Case cases[] = {
        {"held before its decode", true, false, 1, "blue", "blue"},
        {"held once decoded", false, false, 1, "blue", "blue"},
        {"held once decoded, changed meanwhile", false, true, 2, "blue", "red"},
    };
    int bundles = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::BundleSpec bundleSpec;
        bundleSpec.name = QStringLiteral("Icon%1").arg(++bundles);
        const QString bundle = test::buildBundle(locations.applicationsDir, bundleSpec);
        const QString icon = bundle + QStringLiteral("/Contents/Resources/AppIcon.icns");
        writeIcon(icon, DemoSandbox::makeIcns(QStringLiteral("A"), QStringLiteral("#0000cc")));
        backdate(bundle);

        ApplicationIconCache cache;
        QThreadPool pool;
        pool.setMaxThreadCount(2);
        // The first read is held until the test lets it go on; the pool's second thread is free,
        // so a request that did not join would be read at once.
        QSemaphore gate;
        std::atomic<int> readsStarted{0};
        ApplicationIconReads reads(
            [&](const QString &path, int side) {
                const bool first = readsStarted.fetch_add(1) == 0;
                if (first && c.heldBeforeDecode) gate.acquire();
                const QImage image = cache.icon(path, side);
                if (first && !c.heldBeforeDecode) gate.acquire();
                return image;
            },
            &pool);
        const auto release = qScopeGuard([&] {
            gate.release(100);
            pool.waitForDone();
        });

        const auto first = reads.ask(bundle, 64);
        ASSERT_TRUE(test::spinUntil([&] { return readsStarted == 1 && (c.heldBeforeDecode || cache.readCount() == 1); }));
        if (c.changed) writeIcon(icon, DemoSandbox::makeIcns(QStringLiteral("A"), QStringLiteral("#cc0000")));
        const auto second = reads.ask(bundle, 64);
        const auto third = reads.ask(bundle, 64);
        gate.release(100);
        ASSERT_TRUE(test::spinUntil([&] { return first->image().isFinished() && second->image().isFinished() && third->image().isFinished(); }));

        EXPECT_STREQ(tint(first->image().result()), c.firstTint);
        EXPECT_STREQ(tint(second->image().result()), c.laterTint);
        EXPECT_STREQ(tint(third->image().result()), c.laterTint);
        EXPECT_EQ(readsStarted, 2) << "the first read, and one look again for the two that joined it";
        EXPECT_EQ(cache.readCount(), c.decodes) << "decoded once, and once more only for the change";
        EXPECT_EQ(reads.askCount(), 3);
    }
}

// Requests are read newest first, and one given up before its turn is never read; an older one
// waits behind at most kMaxPassedOver newer ones.
TEST_F(ViewResourcesTest, IconRequestsAreReadNewestFirstAndGivenUpOnesNotAtAll) {
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    QMutex mutex;
    QStringList order;
    ApplicationIconReads reads(
        [&](const QString &path, int) {
            {
                QMutexLocker lock(&mutex);
                order << path;
            }
            if (path == QLatin1String("held")) gate.acquire();
            return QImage();
        },
        &pool);
    const auto release = qScopeGuard([&] {
        gate.release(100);
        pool.waitForDone();
    });
    auto readSoFar = [&] {
        QMutexLocker lock(&mutex);
        return order;
    };

    // The pool's one thread is held by the first read while the others are asked for.
    QList<std::shared_ptr<ApplicationIconReads::Ask>> asks{reads.ask(QStringLiteral("held"), 64)};
    ASSERT_TRUE(test::spinUntil([&] { return readSoFar().size() == 1; }));
    asks << reads.ask(QStringLiteral("old"), 64);
    const int newer = ApplicationIconReads::kMaxPassedOver + 2;
    for (int i = 0; i < newer; ++i) asks << reads.ask(QStringLiteral("new%1").arg(i), 64);
    const auto givenUp = reads.ask(QStringLiteral("given up"), 64);
    givenUp->cancel();
    asks << givenUp;
    gate.release();
    ASSERT_TRUE(test::spinUntil([&] { return std::all_of(asks.cbegin(), asks.cend(), [](const auto &a) { return a->image().isFinished(); }); }));

    QStringList expected{QStringLiteral("held")};
    for (int i = newer - 1; i >= 2; --i) expected << QStringLiteral("new%1").arg(i);
    // Then those passed over as often, oldest first.
    expected << QStringLiteral("old") << QStringLiteral("new0") << QStringLiteral("new1");
    EXPECT_EQ(readSoFar().join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
    EXPECT_TRUE(givenUp->image().result().isNull());
}

// The icon file is the one the Info.plist names, ".icns" added when the name leaves it out, whatever
// dots the name holds; never another icon file of the bundle.
TEST_F(ViewResourcesTest, TheIconFileIsTheOneTheInfoPlistNames) {
    struct Case {
        const char *named; // CFBundleIconFile
        const char *file;  // in Contents/Resources
    };
    const Case cases[] = {
        {"AppIcon", "AppIcon.icns"},   {"AppIcon.icns", "AppIcon.icns"}, {".Hidden", ".Hidden.icns"},
        {".Hidden.icns", ".Hidden.icns"}, {"App.2", "App.2.icns"},       {"AppIcon.ICNS", "AppIcon.ICNS"},
        {"Icon.png", "Icon.png"},      {"Resources/AppIcon", "AppIcon.icns"},
    };
    ApplicationIconCache cache;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named);
        test::BundleSpec bundleSpec;
        bundleSpec.name = QStringLiteral("Named%1").arg(++n);
        bundleSpec.extra.insert(QStringLiteral("CFBundleIconFile"), QString::fromLatin1(c.named));
        const QString bundle = test::buildBundle(locations.applicationsDir, bundleSpec);
        const QString resources = bundle + QStringLiteral("/Contents/Resources/");
        writeIcon(resources + QStringLiteral("0-Other.icns"), DemoSandbox::makeIcns(QStringLiteral("O"), QStringLiteral("#993333")));
        const QByteArray icns = DemoSandbox::makeIcns(QStringLiteral("N"), QStringLiteral("#336699"));
        // An .icns of one PNG: its file head and its element's head come before the PNG.
        writeIcon(resources + QLatin1String(c.file), QByteArray(c.file).endsWith(".png") ? icns.mid(16) : icns);
        EXPECT_EQ(ApplicationIconCache::iconFile(bundle), resources + QLatin1String(c.file));
        EXPECT_FALSE(cache.icon(bundle, 64).isNull());
    }
}

// Of the images an .icns holds, the smallest at least as large as asked is decoded and scaled to
// the size asked; the largest when none is that large; the next one when an image does not decode.
TEST_F(ViewResourcesTest, AnIconIsDecodedFromTheImageThatFitsTheSizeAskedAndScaledToIt) {
    // Each side in a colour of its own, in no particular order, as real files have them.
    auto element = [](int side, const char *color) { return DemoSandbox::makeIcns(QStringLiteral("A"), QString::fromLatin1(color), {side}).mid(8); };
    const QByteArray red32 = element(32, "#cc0000"), green1024 = element(1024, "#00aa00"), blue128 = element(128, "#0000cc");
    auto icns = [](const QByteArray &elements) {
        QByteArray length(4, '\0');
        qToBigEndian(quint32(8 + elements.size()), length.data());
        return "icns" + length + elements;
    };
    test::BundleSpec bundleSpec;
    bundleSpec.name = QStringLiteral("Sizes");
    const QString sizes = test::buildBundle(locations.applicationsDir, bundleSpec);
    writeIcon(sizes + QStringLiteral("/Contents/Resources/AppIcon.icns"), icns(red32 + green1024 + blue128));
    // Its largest image is damaged: a PNG's signature and nothing after it.
    bundleSpec.name = QStringLiteral("Damaged");
    const QString damaged = test::buildBundle(locations.applicationsDir, bundleSpec);
    const QByteArray badPng = QByteArray("ic10") + QByteArray::fromHex("00000010") + QByteArray::fromHex("89504e470d0a1a0a");
    writeIcon(damaged + QStringLiteral("/Contents/Resources/AppIcon.icns"), icns(red32 + badPng + blue128));

    struct Case {
        QString bundle;
        int side;
        QSize size;
        const char *tint;
    };
    const QList<Case> cases = {
        {sizes, 88, {88, 88}, "blue"},        // from the 128 px image
        {sizes, 128, {128, 128}, "blue"},
        {sizes, 20, {20, 20}, "red"},         // from the 32 px one
        {sizes, 200, {200, 200}, "green"},    // from the 1024 px one
        {sizes, 2048, {1024, 1024}, "green"}, // never enlarged
        {damaged, 200, {128, 128}, "blue"},   // the largest does not decode: the next largest
        {damaged, 64, {64, 64}, "blue"},
    };
    for (const Case &c : cases) {
        const QImage image = ApplicationIconCache::readIcon(c.bundle, c.side);
        EXPECT_EQ(image.size(), c.size) << c.bundle.toStdString() << " at " << c.side;
        EXPECT_STREQ(tint(image), c.tint) << c.bundle.toStdString() << " at " << c.side;
    }
}

// The cache keeps icons up to its budget of bytes, the least recently used going first.
TEST_F(ViewResourcesTest, TheIconCacheIsBoundedByBytes) {
    const qsizetype iconBytes = 88 * 88 * 4;
    ApplicationIconCache cache(3 * iconBytes);
    QStringList bundles;
    for (int i = 0; i < 4; ++i) {
        test::BundleSpec bundleSpec;
        bundleSpec.name = QStringLiteral("App%1").arg(i);
        bundles << test::buildBundle(locations.applicationsDir, bundleSpec);
        writeIcon(bundles.last() + QStringLiteral("/Contents/Resources/AppIcon.icns"), DemoSandbox::makeIcns(QStringLiteral("A"), QStringLiteral("#884400"), {1024}));
    }
    for (const QString &bundle : bundles) EXPECT_EQ(cache.icon(bundle, 88).sizeInBytes(), iconBytes);
    EXPECT_EQ(cache.readCount(), 4);
    EXPECT_EQ(cache.cachedBytes(), 3 * iconBytes);
    cache.icon(bundles[3], 88);
    EXPECT_EQ(cache.readCount(), 4) << "the latest is kept";
    cache.icon(bundles[0], 88);
    EXPECT_EQ(cache.readCount(), 5) << "the first made way";
    cache.icon(bundles[3], 44);
    EXPECT_EQ(cache.readCount(), 6) << "each size is an icon of its own";
    EXPECT_LE(cache.cachedBytes(), 3 * iconBytes);
}

// The demo sandbox lays out bundles the discovery reads, and tools that answer.
TEST_F(ViewResourcesTest, TheDemoSandboxLaysOutBundlesToolsAndItsIndex) {
    DemoSandbox sandbox(path(QStringLiteral("demo")));
    QString error;
    ASSERT_TRUE(sandbox.layOut(&error)) << error.toStdString();
    EXPECT_EQ(QDir(sandbox.applicationsDir()).entryList({QStringLiteral("*.app")}, QDir::Dirs).size(), 10);
    EXPECT_TRUE(QFileInfo(sandbox.brewPath()).isExecutable());
    EXPECT_TRUE(QFileInfo(sandbox.masPath()).isExecutable());
    EXPECT_FALSE(ApplicationIconCache::readIcon(sandbox.applicationsDir() + QStringLiteral("/GIMP.app"), 88).isNull());
    const QJsonDocument index = QJsonDocument::fromJson(DemoSandbox::caskIndex());
    EXPECT_GE(index.array().size(), 10);
}

} // namespace
