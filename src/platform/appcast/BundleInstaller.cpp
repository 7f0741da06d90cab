#include "platform/appcast/BundleInstaller.h"

#include "platform/appcast/AppcastError.h"
#include "platform/appcast/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

namespace zendry::appcast {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void failInvalid(const QString &text) { throw Error::make(Error::InvalidUpdateBundle, text); }

[[noreturn]] void failInstall(const QString &text, const std::error_code &ec = {}) {
    Error e = Error::make(Error::InstallationFailed, text);
    if (ec) e.withUnderlying({QStringLiteral("POSIX"), ec.value(), QString::fromStdString(ec.message())});
    throw e;
}

fs::path toPath(const QString &s) { return fs::path(QFile::encodeName(s).toStdString()); }

QString siblingName(const QString &installedPath, const char *role) {
    const QFileInfo info(installedPath);
    return info.absolutePath() + QStringLiteral("/.%1.%2-%3").arg(info.fileName(), QLatin1String(role)).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

void removeQuietly(const fs::path &p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

} // namespace

QString findUpdateBundle(const QString &folder) {
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QString bundle;
    for (const QFileInfo &e : entries) {
        if (e.fileName() == QLatin1String("__MACOSX") || e.fileName() == QLatin1String(".DS_Store")) continue;
        if (!e.isSymLink() && e.isDir() && e.fileName().endsWith(QLatin1String(".app"), Qt::CaseInsensitive) && bundle.isEmpty()) {
            bundle = e.absoluteFilePath();
            continue;
        }
        failInvalid(QStringLiteral("The update must contain exactly one application bundle and nothing else."));
    }
    if (bundle.isEmpty()) failInvalid(QStringLiteral("The update does not contain an application bundle."));
    return bundle;
}

void validateUpdateBundle(const QString &newBundlePath, const QString &expectedIdentifier) {
    const auto bundle = Bundle::load(newBundlePath);
    const QString identifier = bundle ? bundle->bundleIdentifier() : QString();
    if (identifier.isEmpty()) failInvalid(QStringLiteral("The update's application bundle has no bundle identifier."));
    if (identifier != expectedIdentifier)
        failInvalid(QStringLiteral("The update's application (%1) is not the installed application (%2).").arg(identifier, expectedIdentifier));
}

void replaceBundle(const QString &installedPath, const QString &newBundlePath) {
    const fs::path installed = toPath(QFileInfo(installedPath).absoluteFilePath());
    const fs::path staged = toPath(siblingName(installedPath, "new"));
    const fs::path aside = toPath(siblingName(installedPath, "old"));
    std::error_code ec;

    // 1. Bring the new bundle next to the installed one, so the final step is a plain rename.
    fs::rename(toPath(newBundlePath), staged, ec);
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy(toPath(newBundlePath), staged, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) {
            removeQuietly(staged);
            failInstall(QStringLiteral("The update could not be copied next to the installed application."), ec);
        }
        removeQuietly(toPath(newBundlePath));
    } else if (ec) {
        failInstall(QStringLiteral("The update could not be moved next to the installed application."), ec);
    }

    // 2. Installed bundle aside, new bundle in.
    fs::rename(installed, aside, ec);
    if (ec) {
        removeQuietly(staged);
        failInstall(QStringLiteral("The installed application could not be replaced (no permission to change it?)."), ec);
    }
    fs::rename(staged, installed, ec);
    if (ec) {
        std::error_code restore;
        fs::rename(aside, installed, restore);
        removeQuietly(staged);
        failInstall(QStringLiteral("The update could not be put in place; the installed application was kept."), ec);
    }

    // 3. Only now that the new bundle is in place does the old one go.
    removeQuietly(aside);
}

} // namespace zendry::appcast
