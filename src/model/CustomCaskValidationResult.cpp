/*
 * Builds the text shown for an InvalidToken result, quoting the refused token back into the
 * sentence.
 */
#include "model/CustomCaskValidationResult.h"

namespace zendry {

QString CustomCaskValidationResult::invalidTokenMessage(const QString &token) {
    return QStringLiteral("“%1” is not a valid cask name. Cask names use only lower-case letters, digits, “-”, “_”, “.”, “@” "
                          "and “+” (and “/” for a tap), and never start with “-”.")
        .arg(token);
}

} // namespace zendry
