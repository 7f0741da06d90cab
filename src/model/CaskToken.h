// What may be handed to `brew` as a cask token. A token is an argument of brew: one that starts
// with "-" would be read as an option, one with a path or a ".rb"/".json" ending as a cask file.
#pragma once

#include <QString>

namespace zendry {

// Lower-case letters, digits, "-", "_", ".", "@" and "+", as one token or as user/repo/token of a
// tap; every part starts with a letter or a digit.
bool isValidCaskToken(const QString &token);

} // namespace zendry
