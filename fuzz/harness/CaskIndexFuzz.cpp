// The cask index as it comes from the network, read with and without deprecated casks.
#include "FuzzSupport.h"

#include "model/Error.h"
#include "services/CaskIndexParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zendry;
    fuzz::prepare();
    // One reader kept for every input, as the catalogue keeps one between refreshes.
    static caskindex::IndexParser parser;
    const QByteArray bytes = caskindex::withPadding(fuzz::bytesOf(data, size));
    try {
        const QList<Cask> all = parser.parse(bytes, true);
        const QList<Cask> current = parser.parse(bytes, false);
        fuzz::check(current.size() <= all.size(), "dropping deprecated casks never adds any");
        // The same bytes with no room after them (the entries near their end are read from copies).
        fuzz::check(parser.parse(fuzz::bytesOf(data, size), true).size() == all.size(), "room after the bytes changes nothing");
    } catch (const ZendryError &) {
        // Refused input: the catalogue reports it.
    }
    return 0;
}
