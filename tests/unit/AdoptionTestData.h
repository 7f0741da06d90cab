// Small applications and casks for the adoption and detail state tests.
#pragma once

#include "model/Records.h"

namespace zendry::test {

inline Cask namedCask(const QString &token) {
    Cask c;
    c.id = QStringLiteral("cask-") + token;
    c.name = token;
    return c;
}

// An application with the given id and display name; with a token, that cask is its one suggestion.
inline Application namedApp(const QString &id, const QString &name, const QString &token = {}) {
    Application a;
    a.id = id;
    a.name = name;
    a.displayName = name;
    a.bundleIdentifier = QStringLiteral("com.example.") + (token.isEmpty() ? id : token);
    if (!token.isEmpty()) a.caskOptions = {namedCask(token)};
    return a;
}

} // namespace zendry::test
