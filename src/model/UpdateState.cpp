/*
 * Builds the UpdateState values that carry data and decides which states count as running.
 * Equality and hashing look only at the fields the current kind uses, so two Error states differ
 * only by message. Also maps Theme to and from its raw text.
 */
#include "model/UpdateState.h"

#include "model/Hashing.h"

namespace zendry {

UpdateState UpdateState::downloading(qint64 loadedSize, qint64 totalSize) {
    UpdateState s(Kind::Downloading);
    s.m_loaded = loadedSize;
    s.m_total = totalSize;
    return s;
}

UpdateState UpdateState::extracting(double progress) {
    UpdateState s(Kind::Extracting);
    s.m_progress = progress;
    return s;
}

UpdateState UpdateState::error(const QString &message) {
    UpdateState s(Kind::Error);
    s.m_message = message;
    return s;
}

UpdateState UpdateState::cancelling(const QString &notice) {
    UpdateState s(Kind::Cancelling);
    s.m_message = notice;
    return s;
}

// None, Completed, Error and Cancelling fall to the default and count as not running.
bool UpdateState::isActive() const {
    switch (m_kind) {
    case Kind::Pending:
    case Kind::Initializing:
    case Kind::Downloading:
    case Kind::Extracting:
    case Kind::Installing:
        return true;
    default:
        return false;
    }
}

bool UpdateState::operator==(const UpdateState &o) const {
    if (m_kind != o.m_kind) return false;
    switch (m_kind) {
    case Kind::Downloading: return m_loaded == o.m_loaded && m_total == o.m_total;
    case Kind::Extracting: return m_progress == o.m_progress; // NaN equals nothing, 0.0 == -0.0
    case Kind::Error:
    case Kind::Cancelling: return m_message == o.m_message;
    default: return true;
    }
}

// Mirrors operator== case by case so equal states hash alike; the kind goes in first, so Error and
// Cancelling with the same text still differ.
size_t qHash(const UpdateState &s, size_t seed) {
    HashBuilder h(seed);
    h.add(int(s.kind()));
    switch (s.kind()) {
    case UpdateState::Kind::Downloading: h.add(s.loadedSize()).add(s.totalSize()); break;
    case UpdateState::Kind::Extracting: h.add(s.progress()); break;
    case UpdateState::Kind::Error:
    case UpdateState::Kind::Cancelling: h.add(s.message()); break;
    default: break;
    }
    return h.value();
}

QString themeRawValue(Theme theme) {
    switch (theme) {
    // System uses the text "Auto", so themeFromRaw("System") gives nullopt.
    case Theme::System: return QStringLiteral("Auto");
    case Theme::Light: return QStringLiteral("Light");
    case Theme::Dark: return QStringLiteral("Dark");
    }
    return {};
}

std::optional<Theme> themeFromRaw(const QString &raw) {
    for (Theme t : allThemes)
        if (themeRawValue(t) == raw) return t;
    return std::nullopt;
}

} // namespace zendry
