// The answer to "can this typed cask token be used to adopt an application?".
#pragma once

#include "model/Records.h"

#include <optional>

namespace zendry {

struct CustomCaskValidationResult {
    enum class Kind {
        Valid,            // a catalogue cask that nobody uses and that is not installed (carried in `cask`)
        AlreadyInUse,     // some application already has it as adopted cask or among its options
        NotFound,         // the catalogue without deprecated casks has no such token
        AlreadyInstalled, // `brew list --cask` lists the token
        InvalidToken,     // not a cask token at all (brew would read it as an option or a path)
    };

    Kind kind = Kind::NotFound;
    std::optional<Cask> cask; // set for Valid only

    static CustomCaskValidationResult valid(Cask c) { return {Kind::Valid, std::move(c)}; }
    static CustomCaskValidationResult alreadyInUse() { return {Kind::AlreadyInUse, std::nullopt}; }
    static CustomCaskValidationResult notFound() { return {Kind::NotFound, std::nullopt}; }
    static CustomCaskValidationResult alreadyInstalled() { return {Kind::AlreadyInstalled, std::nullopt}; }
    static CustomCaskValidationResult invalidToken() { return {Kind::InvalidToken, std::nullopt}; }

    // The text shown for an InvalidToken result.
    static QString invalidTokenMessage(const QString &token);

    bool operator==(const CustomCaskValidationResult &) const = default;
};

} // namespace zendry
