// Stands in for the desktop workspace: opening addresses, the clipboard, revealing a file, the
// dock badge. Tests install a recording implementation.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace zendry::platform {

class Desktop {
public:
    virtual ~Desktop() = default;
    // False when nothing could be started to open the address (no browser, no opener).
    virtual bool openUrl(const QUrl &url) = 0;
    virtual void copyToClipboard(const QString &text) = 0;
    virtual void revealInFileManager(const QString &path) = 0;
    // The dock badge label; empty removes it.
    virtual void setBadgeLabel(const QString &label) = 0;
    // Opens a page of the system's settings (an "x-apple.systempreferences:" address). Where the
    // platform has no such page the request is logged and nothing opens; false then.
    virtual bool openSystemSettings(const QUrl &url) = 0;

    static Desktop &current();
    static void setCurrent(Desktop *desktop); // nullptr restores the system one
};

// Remembers what was asked of it; does nothing else.
class RecordingDesktop : public Desktop {
public:
    bool openUrl(const QUrl &url) override {
        openedUrls << url.toString();
        return opensUrls;
    }
    void copyToClipboard(const QString &text) override { clipboard = text; }
    void revealInFileManager(const QString &path) override { revealed << path; }
    void setBadgeLabel(const QString &label) override { badge = label; }
    bool openSystemSettings(const QUrl &url) override {
        openedSystemSettings << url.toString();
        return true;
    }

    QStringList openedUrls;
    bool opensUrls = true; // false: as a desktop without a browser, every open fails
    QStringList openedSystemSettings;
    QString clipboard;
    QStringList revealed;
    QString badge;
};

} // namespace zendry::platform
