// The progress of one adoption or update, and the appearance choice.
#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace zendry {

class UpdateState {
public:
    enum class Kind { None, Pending, Initializing, Downloading, Extracting, Installing, Completed, Error, Cancelling };

    UpdateState() = default;
    static UpdateState none() { return UpdateState(Kind::None); }
    static UpdateState pending() { return UpdateState(Kind::Pending); }
    static UpdateState initializing() { return UpdateState(Kind::Initializing); }
    static UpdateState downloading(qint64 loadedSize, qint64 totalSize);
    static UpdateState extracting(double progress);
    static UpdateState installing() { return UpdateState(Kind::Installing); }
    static UpdateState completed() { return UpdateState(Kind::Completed); }
    static UpdateState error(const QString &message);
    // A cancel under way: shown until the cancelled work has ended. `notice` says why a new start
    // was refused meanwhile (empty: none).
    static UpdateState cancelling(const QString &notice = {});

    Kind kind() const { return m_kind; }
    qint64 loadedSize() const { return m_loaded; }
    qint64 totalSize() const { return m_total; }
    double progress() const { return m_progress; }
    const QString &message() const { return m_message; }

    // What a cancel that is still under way shows when a new start of the same work is refused.
    static QString stillCancellingNotice() { return QStringLiteral("Cancelling... try again when done"); }

    // pending, initializing, downloading, extracting and installing count as running.
    bool isActive() const;

    bool operator==(const UpdateState &o) const;
    bool operator!=(const UpdateState &o) const { return !(*this == o); }

private:
    explicit UpdateState(Kind k) : m_kind(k) {}
    Kind m_kind = Kind::None;
    qint64 m_loaded = 0;
    qint64 m_total = 0;
    double m_progress = 0.0;
    QString m_message;
};

size_t qHash(const UpdateState &s, size_t seed = 0);

enum class Theme { System, Light, Dark };
QString themeRawValue(Theme theme);
std::optional<Theme> themeFromRaw(const QString &raw);
inline QString themeId(Theme theme) { return themeRawValue(theme); }
inline constexpr Theme allThemes[] = {Theme::System, Theme::Light, Theme::Dark};

} // namespace zendry

Q_DECLARE_METATYPE(zendry::UpdateState)
