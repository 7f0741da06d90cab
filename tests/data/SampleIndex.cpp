/*
 * Loads the sample cask index bytes from the test program's Qt resources.
 */
#include "SampleIndex.h"

#include <QFile>

namespace zendry::test {

QByteArray sampleIndex() {
    QFile file(QStringLiteral(":/zendry-test-data/cask-sample.json"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("the sample cask index is missing from the program's resources");
    return file.readAll();
}

} // namespace zendry::test
