// The output of `mas list`.
#include "FuzzSupport.h"

#include "services/MASService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zendry;
    fuzz::prepare();
    const QList<MASApp> apps = MASService::parseListOutput(fuzz::toolOutputOf(data, size));
    for (const MASApp &app : apps) fuzz::check(MASService::isValidAppId(app.id), "every listed store id is valid");
    // Uses the last parsed record's name as a display name and requires the lookup to find a store
    // app for it; this is skipped when nothing parsed, since an empty list can match nothing.
    if (!apps.isEmpty()) {
        Application application;
        application.displayName = apps.constLast().name;
        fuzz::check(MASService::findMASApp(application, apps).has_value(), "a listed name is found again");
    }
    return 0;
}
