/*
 * Reads and writes keyed settings through an abstract store with two backends, one over QSettings
 * and one over an in-memory hash. The typed readers boolValue, stringValue and stringList all go
 * through the virtual value(). standard() returns an installed store if there is one, else a
 * QSettings store that lives for the whole process. Each backend locks its own mutex around every
 * access and emits changed() only after the lock is released, so a directly connected slot that
 * uses the store again does not block on the non-recursive mutex.
 */
#include "core/SettingsStore.h"

#include <atomic>

namespace zendry {
namespace {
std::atomic<SettingsStore *> installed{nullptr};
} // namespace

// Matching is exact: a stored int 1, or the text "True" or "yes", gives none.
std::optional<bool> SettingsStore::readBool(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString: {
        // A settings file keeps a Boolean as the text QSettings wrote for it. QVariant::toBool()
        // would take every text but "", "0" and "false" as true.
        const QString text = value.toString();
        if (text == QLatin1String("true")) return true;
        if (text == QLatin1String("false")) return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// An absent key gives an invalid QVariant, which readBool treats as no Boolean, so `fallback` is
// returned.
bool SettingsStore::boolValue(const QString &key, bool fallback) const { return readBool(value(key)).value_or(fallback); }

QString SettingsStore::stringValue(const QString &key, const QString &fallback) const {
    const QVariant v = value(key);
    // Only an absent key gives `fallback`; a stored empty text comes back empty.
    return v.isValid() ? v.toString() : fallback;
}

// An absent key converts to an empty list.
QStringList SettingsStore::stringList(const QString &key) const { return value(key).toStringList(); }

SettingsStore &SettingsStore::standard() {
    // setStandard(nullptr) brings back this store, which is created on first need and never
    // deleted.
    if (SettingsStore *s = installed.load()) return *s;
    static QSettingsStore *native = new QSettingsStore; // lives for the process
    return *native;
}

void SettingsStore::setStandard(SettingsStore *store) { installed.store(store); }

QSettingsStore::QSettingsStore(QObject *parent)
    : SettingsStore(parent), m_settings(std::make_unique<QSettings>(QStringLiteral("Zendry"), QStringLiteral("Zendry"))) {}

QVariant QSettingsStore::value(const QString &key, const QVariant &fallback) const {
    QMutexLocker lock(&m_mutex);
    return m_settings->value(key, fallback);
}

bool QSettingsStore::contains(const QString &key) const {
    QMutexLocker lock(&m_mutex);
    return m_settings->contains(key);
}

void QSettingsStore::setValue(const QString &key, const QVariant &value) {
    {
        QMutexLocker lock(&m_mutex);
        m_settings->setValue(key, value);
    }
    emit changed(key);
}

void QSettingsStore::remove(const QString &key) {
    {
        QMutexLocker lock(&m_mutex);
        m_settings->remove(key);
    }
    emit changed(key);
}

QVariant MemorySettingsStore::value(const QString &key, const QVariant &fallback) const {
    QMutexLocker lock(&m_mutex);
    return m_values.value(key, fallback);
}

bool MemorySettingsStore::contains(const QString &key) const {
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

void MemorySettingsStore::setValue(const QString &key, const QVariant &value) {
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, value);
        // Every setValue and remove counts as a write, even the removal of a key that is not
        // there.
        ++m_writes;
    }
    emit changed(key);
}

void MemorySettingsStore::remove(const QString &key) {
    {
        QMutexLocker lock(&m_mutex);
        m_values.remove(key);
        ++m_writes;
    }
    emit changed(key);
}

int MemorySettingsStore::writeCount() const {
    QMutexLocker lock(&m_mutex);
    return m_writes;
}

} // namespace zendry
