// The icon memory benchmark runs each window in a process of its own: the benchmark program
// starts itself with this flag, the window to show and the folder of bundles.
#pragma once

#include <QString>

inline constexpr const char *kIconMemoryChildFlag = "--icon-memory-child=";

struct Figures {
    double residentMB = 0; // once quiet after scrolling to the end and back
    double downMB = 0;     // right after reaching the end
    double peakMB = 0;
    double downCpuS = 0; // CPU time of the way to the end of the list
    double backCpuS = 0; // CPU time of the way back
};

// Shows the window `which` ("bare" or "main") over the bundles in `root`, prints its figures.
int runIconMemoryChild(const QString &which, const QString &root);
