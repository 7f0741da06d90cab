// Typed failures. Every failure the services throw derives from ZendryError and carries a
// user-facing description and a plain textual form (case name and values) for logs.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace zendry {

class ZendryError : public std::exception {
public:
    // The text shown to the user.
    virtual QString description() const = 0;
    // The plain textual form: case name and associated values, e.g. commandFailed(message: "x", stderr: nil).
    virtual QString debugText() const = 0;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// A platform failure (a process that cannot start, a file that cannot be read), passed on as is.
class PlatformError : public ZendryError {
public:
    explicit PlatformError(QString text) : m_text(std::move(text)) {}
    QString description() const override { return m_text; }
    QString debugText() const override { return m_text; }

private:
    QString m_text;
};

// A command Zendry would not give brew (a cask token brew would misread, or a tap it would
// fetch): nothing ran, so the reason is said as it is, never as a failed command.
class BrewRefusal : public ZendryError {
public:
    explicit BrewRefusal(QString reason) : m_reason(std::move(reason)) {}
    const QString &reason() const { return m_reason; }
    QString description() const override { return m_reason; }
    QString debugText() const override;

private:
    QString m_reason;
};

// The user-facing description of any caught exception.
QString errorDescription(const std::exception &e);
QString errorDescription(std::exception_ptr e);
// The plain textual form of any caught exception.
QString errorDebugText(const std::exception &e);

// Quotes a value the way the plain textual form shows strings.
QString debugQuoted(const QString &s);
QString debugOptional(const std::optional<QString> &s);

class BrewError : public ZendryError {
public:
    enum class Kind { CommandFailed, HomebrewNotFound, InvalidAPIURL, ApiRequestFailed, AdminPermissionRequired };

    static BrewError commandFailed(QString message, std::optional<QString> stderrText);
    static BrewError homebrewNotFound() { return BrewError(Kind::HomebrewNotFound); }
    static BrewError invalidAPIURL() { return BrewError(Kind::InvalidAPIURL); }
    static BrewError apiRequestFailed() { return BrewError(Kind::ApiRequestFailed); }
    static BrewError adminPermissionRequired() { return BrewError(Kind::AdminPermissionRequired); }

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const std::optional<QString> &stderrText() const { return m_stderr; }

    QString description() const override;
    QString debugText() const override;

private:
    explicit BrewError(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    QString m_message;
    std::optional<QString> m_stderr;
};

} // namespace zendry
