// The user defaults store: keyed values that outlive the process. The standard store is backed by
// QSettings (the native store on macOS); tests install a MemorySettingsStore. Safe to use from any
// thread; changed() is emitted on the thread that wrote.
#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QVariant>

#include <memory>
#include <optional>

namespace zendry {

class SettingsStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QVariant value(const QString &key, const QVariant &fallback = {}) const = 0;
    virtual bool contains(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;

    // Absent keys read as `fallback`. A yes/no value is on only in the forms this program and
    // QSettings write for a true Boolean (the Boolean itself, or the text "true" of a settings
    // file), off only in their forms for false; anything else a hand-edited or damaged file holds
    // ("no", "off", "1", "yes") reads as `fallback`, so a stray text can never grant a permission.
    bool boolValue(const QString &key, bool fallback = false) const;
    // The Boolean a stored value stands for, or none when it is no Boolean in a written form.
    static std::optional<bool> readBool(const QVariant &value);
    QString stringValue(const QString &key, const QString &fallback = {}) const;
    QStringList stringList(const QString &key) const;

    static SettingsStore &standard();
    // Replaces the standard store (tests); nullptr goes back to the QSettings-backed one.
    static void setStandard(SettingsStore *store);

signals:
    void changed(const QString &key);
};

class QSettingsStore : public SettingsStore {
    Q_OBJECT
public:
    explicit QSettingsStore(QObject *parent = nullptr);
    QVariant value(const QString &key, const QVariant &fallback = {}) const override;
    bool contains(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

private:
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

class MemorySettingsStore : public SettingsStore {
    Q_OBJECT
public:
    using SettingsStore::SettingsStore;
    QVariant value(const QString &key, const QVariant &fallback = {}) const override;
    bool contains(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    int writeCount() const; // how many writes reached the store

private:
    mutable QMutex m_mutex;
    QHash<QString, QVariant> m_values;
    int m_writes = 0;
};

} // namespace zendry
