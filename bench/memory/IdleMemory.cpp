// How much memory a discovery pass leaves behind: the resident set of the process before the
// first pass and once the program is idle again after it (and after further passes), with the
// full-size index built from the real records, 400 bundles named after its casks and 100 others.
//
//   build-release/bench/zendry_idle_memory [passes]
#include "../DiscoveryWorld.h"
#include "../ProcessFigures.h"

#include "model/Error.h"

#include <cstdio>
#include <malloc.h>

using namespace zendry;
using namespace zendry::bench;

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("ZENDRY_LOG_STDERR")) qputenv("ZENDRY_LOG_STDERR", "0");
    QCoreApplication app(argc, argv);
    const int passes = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    auto *w = new World(test::fullSizeIndex(sampleIndex()), 400, 100); // lives to the end, like the program's services
    if (!w->ready) {
        std::fprintf(stderr, "no sample index\n");
        return 1;
    }
    // The scaffolding's own garbage (building the index, writing the bundles) is handed back
    // first, so that the figures show what the services keep.
    settle();
    malloc_trim(0);
    const double before = residentMB();
    std::printf("before the first discovery: %.1f MB\n", before);
    try {
        for (int pass = 1; pass <= passes; ++pass) {
            const qsizetype count = runToEnd(w->discovery->discoverApplications()).size();
            settle();
            const double idle = residentMB();
            std::printf("idle after pass %d (%lld applications): %.1f MB (+%.1f MB)\n", pass, qlonglong(count), idle, idle - before);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "discovery failed: %s\n", qPrintable(errorDescription(e)));
        return 1;
    }
    return 0;
}
