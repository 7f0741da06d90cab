// An appcast feed as it comes from the network, and the choice of the item to offer.
#include "FuzzSupport.h"

#include "platform/appcast/AppcastError.h"
#include "platform/appcast/AppcastParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zendry;
    fuzz::prepare();
    QList<appcast::AppcastItem> items;
    try {
        items = appcast::parseAppcast(fuzz::bytesOf(data, size));
    } catch (const ZendryError &) {
        return 0; // refused feed: the update check reports it
    }
    const auto best = appcast::selectBestItem(items);
    if (!best) return 0;
    fuzz::check(appcast::isEligible(*best), "the offered item is eligible");
    (void)appcast::isItemNewerThanInstalled(*best, QStringLiteral("1.0"), QStringLiteral("100"));
    return 0;
}
