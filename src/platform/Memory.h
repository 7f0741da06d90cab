// Handing freed heap back to the system. The C library keeps the memory that large, short-lived
// work freed (reading the cask index, the lists of a discovery pass), much of it in the arenas of
// the pool's threads, as part of the process for the rest of its life; after such work the
// program hands it back.
#pragma once

namespace zendry::platform {

// How long the program must have made no further call before the heap is handed back.
inline constexpr int quietTime = 2000; // ms

// Returns the free heap to the system on the thread pool once the program has been quiet for
// `quietTime` (call on the GUI thread). Nothing where the C library has no such call.
void handBackFreeMemory();

} // namespace zendry::platform
