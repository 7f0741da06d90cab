// The output of `mas outdated`.
#include "FuzzSupport.h"

#include "services/MASService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zendry;
    fuzz::prepare();
    // Each update parsed from arbitrary bytes, garbage included, must carry an id that the store
    // id check accepts.
    for (const MASUpdate &update : MASService::parseOutdatedOutput(fuzz::toolOutputOf(data, size)))
        fuzz::check(MASService::isValidAppId(update.appId), "every outdated store id is valid");
    return 0;
}
