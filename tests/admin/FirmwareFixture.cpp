/*
 * Scrambles plain firmware bytes with the key from the settings and writes them under the test's
 * temporary folder, so a test's own key must be stored first.
 */
#include "FirmwareFixture.h"

#include "support/TestHarness.h"

#include <QFile>

namespace firmware {

QString WriteScrambled(const QString& name, const tally::Bytes& plain) {
    const tally::Bytes file =
        tally::ScrambleFirmware(plain, 0x3C, 0xA5, tally::FirmwareScrambleKey::fromSettings());
    const QString path = tmtest::tempRoot() + QLatin1Char('/') + name;
    QFile out(path);
    // An empty path means the file could not be opened.
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
    return path;
}

} // namespace firmware
