// Info.plist bytes through the scan's reader, which looks up a few keys only.
#include "FuzzSupport.h"

#include "services/BundleReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zendry;
    fuzz::prepare();
    const auto info = BundleReader::readInfoPlist(fuzz::bytesOf(data, size));
    if (!info) return 0;
    const auto sparkle = BundleReader::getSparkleInfo(*info);
    fuzz::check(!sparkle || info->value(QStringLiteral("SUFeedURL")).toString() == sparkle->feedURL, "the feed is the SUFeedURL text");
    return 0;
}
