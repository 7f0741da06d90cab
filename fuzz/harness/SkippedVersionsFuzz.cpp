// The stored skipped versions, as the data value the program writes and as the same bytes kept as
// text (a settings file edited by hand).
#include "FuzzSupport.h"

#include "core/SettingsStore.h"
#include "services/Logger.h"
#include "services/SkipUpdateService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zendry;
    fuzz::prepare();
    static Logger logger;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    SettingsStore::standard().setValue(SkipUpdateService::settingsKey, bytes);
    const auto fromData = SkipUpdateService(logger).getAllSkippedVersions();
    fuzz::check(fromData == SkipUpdateService::decode(bytes).value_or(SkipUpdateService::SkippedVersions()), "the store holds what decodes");
    const QString text = QString::fromUtf8(bytes);
    SettingsStore::standard().setValue(SkipUpdateService::settingsKey, text);
    const auto fromText = SkipUpdateService(logger).getAllSkippedVersions();
    if (text.toUtf8() == bytes) fuzz::check(fromText == fromData, "text and data holding the same bytes read the same");
    return 0;
}
