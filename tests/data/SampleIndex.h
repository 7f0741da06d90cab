// A sample of 829 real public cask index records (the array served at /api/cask.json), one cask
// object per line, sorted by token: see README.md beside it.
#pragma once

#include <QByteArray>

namespace zendry::test {

// The whole sample, as the index server would send it.
QByteArray sampleIndex();

} // namespace zendry::test
