#include "model/CaskToken.h"

#include <QStringList>

namespace zendry {

bool isValidCaskToken(const QString &token) {
    if (token.isEmpty() || token.size() > 256) return false;
    const QStringList parts = token.split(QLatin1Char('/'));
    if (parts.size() != 1 && parts.size() != 3) return false; // a token, or user/repo/token of a tap
    for (const QString &part : parts) {
        if (part.isEmpty()) return false;
        for (qsizetype i = 0; i < part.size(); ++i) {
            const char16_t u = part.at(i).unicode();
            const bool alnum = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
            if (i == 0 && !alnum) return false;
            if (!alnum && u != u'-' && u != u'_' && u != u'.' && u != u'@' && u != u'+') return false;
        }
    }
    // brew reads an argument ending so as the path of a cask file.
    return !token.endsWith(QLatin1String(".rb")) && !token.endsWith(QLatin1String(".json"));
}

} // namespace zendry
