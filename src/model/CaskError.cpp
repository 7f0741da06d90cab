/*
 * Gives the fixed user text and the debug text of both cask-index read failures. Only
 * JsonReadError's debug text carries its detail; its user text never shows it.
 */
#include "model/CaskError.h"

namespace zendry {

QString CaskError::description() const { return QStringLiteral("Invalid response from Homebrew API"); }

QString CaskError::debugText() const { return QStringLiteral("CaskError.invalidAPIResponse"); }

QString JsonReadError::description() const {
    return QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
}

QString JsonReadError::debugText() const { return QStringLiteral("JSONReadError(%1)").arg(debugQuoted(m_detail)); }

} // namespace zendry
