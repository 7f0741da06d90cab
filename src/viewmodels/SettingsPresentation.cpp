/*
 * Implements the settings panes' pure rules: mapping stored theme strings to a scheme and picker
 * option, the skipped-versions texts and enable rule, the Mac App Store pane's state, and the
 * About version line. Nothing here reads the store; callers pass every input in.
 */
#include "viewmodels/SettingsPresentation.h"

#include <QMetaType>

namespace zendry {

std::optional<Theme> preferredColorScheme(const QString &storedTheme) {
    const std::optional<Theme> theme = themeFromRaw(storedTheme);
    // An unknown string gives an empty optional, which equals neither case, so it falls through to
    // nullopt like System.
    if (theme == Theme::Light || theme == Theme::Dark) return theme;
    return std::nullopt;
}

Theme themePickerSelection(const QString &storedTheme) { return themeFromRaw(storedTheme).value_or(Theme::System); }

QString skippedCountsLine(int versions, int apps) {
    return QStringLiteral("%1 versions skipped for %2 apps").arg(versions).arg(apps);
}

QString clearAllSkippedMessage(int versions, int apps) {
    return QStringLiteral("This will clear all %1 skipped update versions for %2 apps. You'll see these updates again the next time "
                          "Zendry checks for updates.")
        .arg(versions)
        .arg(apps);
}

// Only the version count matters: 3 versions while not loading gives true, while 0 versions or a
// running count gives false.
bool clearAllSkippedEnabled(int versions, bool loading) { return versions != 0 && !loading; }

// With the tool installed but the setting off: detection off, switch usable, hide options
// disabled, hint shown, status ToggleOn.
MASPanePresentation presentMASPane(bool isMASInstalled, bool enableMASSupport) {
    MASPanePresentation p;
    p.detectionOn = isMASInstalled && enableMASSupport;
    // Depends on the tool only, so a stored true with the tool missing shows the switch off and
    // greyed out.
    p.switchEnabled = isMASInstalled;
    p.hideOptionsEnabled = p.detectionOn;
    p.hintShown = !p.detectionOn;
    if (!isMASInstalled) {
        p.status = MASPanePresentation::Status::InstallBlock;
    } else if (enableMASSupport) {
        p.status = MASPanePresentation::Status::Active;
        p.statusText = QStringLiteral("MAS CLI tool found. Mac App Store app detection is active.");
    } else {
        p.status = MASPanePresentation::Status::ToggleOn;
        p.statusText = QStringLiteral("MAS CLI tool found. Toggle on to detect Mac App Store apps.");
    }
    return p;
}

bool masDetectionChangeAccepted(bool isMASInstalled) { return isMASInstalled; }

QString aboutVersionLine(const QVariantMap &infoDictionary) {
    const QString unknown = QStringLiteral("Unknown");
    auto stringOf = [&](const QString &key) {
        const QVariant value = infoDictionary.value(key);
        // An absent key yields an invalid QVariant, whose type is not QString, so it also counts
        // as Unknown.
        return value.metaType().id() == QMetaType::QString ? value.toString() : unknown;
    };
    const QString shortVersion = stringOf(QStringLiteral("CFBundleShortVersionString"));
    const QString build = stringOf(QStringLiteral("CFBundleVersion"));
    // Build "57" with short "2.1.0" gives "2.1.0 (57)"; a missing short version hides the build
    // entirely.
    if (shortVersion == unknown) return unknown;
    if (build == unknown) return shortVersion;
    return shortVersion + QStringLiteral(" (") + build + QLatin1Char(')');
}

} // namespace zendry
