// What the windows draw with: every symbol name maps to a glyph the symbol font has, and bundle
// icons are decoded from their .icns once per bundle path.
#include "TestSupport.h"

#include "BundleBuilder.h"

#include "app/DemoSandbox.h"
#include "viewmodels/ApplicationIconProvider.h"
#include "viewmodels/SymbolTable.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QRawFont>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zendry;

namespace {

class ViewResourcesTest : public test::ZendryTest {};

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
    QDir().mkpath(painted + QStringLiteral("/Contents/Resources"));
    QFile icns(painted + QStringLiteral("/Contents/Resources/Painted.icns"));
    ASSERT_TRUE(icns.open(QIODevice::WriteOnly));
    icns.write(DemoSandbox::makeIcns(QStringLiteral("P"), QStringLiteral("#336699")));
    icns.close();

    bundleSpec.name = QStringLiteral("Plain");
    bundleSpec.extra.clear();
    const QString plain = test::buildBundle(locations.applicationsDir, bundleSpec);

    bundleSpec.name = QStringLiteral("Broken");
    const QString broken = test::buildBundle(locations.applicationsDir, bundleSpec);
    QDir().mkpath(broken + QStringLiteral("/Contents/Resources"));
    QFile junk(broken + QStringLiteral("/Contents/Resources/AppIcon.icns"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("icns-but-not-really");
    junk.close();

    // An icon that is a FIFO: reading it would wait for a writer for ever.
    bundleSpec.name = QStringLiteral("Piped");
    bundleSpec.extra.insert(QStringLiteral("CFBundleIconFile"), QStringLiteral("AppIcon.icns"));
    const QString piped = test::buildBundle(locations.applicationsDir, bundleSpec);
    QDir().mkpath(piped + QStringLiteral("/Contents/Resources"));
    const QByteArray fifo = QFile::encodeName(piped + QStringLiteral("/Contents/Resources/AppIcon.icns"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    const QImage image = cache.icon(painted);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(128, 128));
    EXPECT_EQ(cache.icon(painted).size(), QSize(128, 128));
    EXPECT_EQ(cache.readCount(), 1) << "a second request is served from the cache";

    EXPECT_TRUE(cache.icon(plain).isNull()) << "no icon file";
    EXPECT_TRUE(cache.icon(broken).isNull()) << "an icon file that does not decode";
    EXPECT_EQ(ApplicationIconCache::iconFile(piped), piped + QStringLiteral("/Contents/Resources/AppIcon.icns"));
    EXPECT_TRUE(cache.icon(piped).isNull()) << "an icon that is no regular file";
    if (const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd); // a reader still waiting would go on
    EXPECT_TRUE(cache.icon(path(QStringLiteral("nowhere.app"))).isNull());
    EXPECT_EQ(ApplicationIconCache::iconFile(broken), broken + QStringLiteral("/Contents/Resources/AppIcon.icns"));
}

// The demo sandbox lays out bundles the discovery reads, and tools that answer.
TEST_F(ViewResourcesTest, TheDemoSandboxLaysOutBundlesToolsAndItsIndex) {
    DemoSandbox sandbox(path(QStringLiteral("demo")));
    QString error;
    ASSERT_TRUE(sandbox.layOut(&error)) << error.toStdString();
    EXPECT_EQ(QDir(sandbox.applicationsDir()).entryList({QStringLiteral("*.app")}, QDir::Dirs).size(), 10);
    EXPECT_TRUE(QFileInfo(sandbox.brewPath()).isExecutable());
    EXPECT_TRUE(QFileInfo(sandbox.masPath()).isExecutable());
    EXPECT_FALSE(ApplicationIconCache::readIcon(sandbox.applicationsDir() + QStringLiteral("/GIMP.app")).isNull());
    const QJsonDocument index = QJsonDocument::fromJson(DemoSandbox::caskIndex());
    EXPECT_GE(index.array().size(), 10);
}

} // namespace
