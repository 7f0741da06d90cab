// Info.plist bytes through the appcast side's reader, which converts the whole tree.
#include "FuzzSupport.h"

#include "platform/appcast/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zendry;
    fuzz::prepare();
    (void)appcast::parsePropertyList(fuzz::bytesOf(data, size));
    return 0;
}
