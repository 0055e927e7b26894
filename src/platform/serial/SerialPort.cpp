/*
 * Holds what port classes have in common: checking and formatting line settings, building the
 * errors they raise, and cutting input to the read length. Settings text is parsed in full before
 * it is stored, and the port is then told through a virtual call, so a bad text leaves the old
 * settings in force.
 */
#include "platform/serial/SerialPort.h"

#include "platform/Error.h"

#include <QStringList>

namespace tally {

PortHeldError::PortHeldError(const QString& device)
    : TmError(ErrorNumber::PortCannotOpen,
              QStringLiteral("Cannot open the serial port \"%1\": another program holds it")
                  .arg(device),
              QStringLiteral("SerialPort")) {}

namespace {

TmError invalidSetting(const QString& text) {
    return TmError(ErrorNumber::InvalidPropertyValue,
                   QStringLiteral("Invalid property value: serial settings \"%1\"").arg(text),
                   QStringLiteral("SerialSettings"));
}

bool isStandardBaudRate(int rate) {
    static const int rates[] = {110,   300,   600,   1200,  2400,   4800,  9600,
                                14400, 19200, 38400, 57600, 115200, 230400};
    for (const int r : rates) {
        if (r == rate)
            return true;
    }
    return false;
}

} // namespace

bool IsPortUnusableError(long number) {
    return number == ErrorNumber::PortNotOpen || number == ErrorNumber::PortDeviceGone;
}

SerialSettings SerialSettings::parse(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        throw invalidSetting(text);
    SerialSettings settings;
    bool ok = false;
    settings.baudRate = parts[0].trimmed().toInt(&ok);
    if (!ok || !isStandardBaudRate(settings.baudRate))
        throw invalidSetting(text);
    const QString parity = parts[1].trimmed().toUpper();
    // The length is tested as well because contains() looks for a substring: "NE" or an empty text
    // would otherwise pass.
    if (parity.size() != 1 || !QStringLiteral("NEOMS").contains(parity))
        throw invalidSetting(text);
    settings.parity = parity[0].toLatin1();
    settings.dataBits = parts[2].trimmed().toInt(&ok);
    if (!ok || settings.dataBits < 5 || settings.dataBits > 8)
        throw invalidSetting(text);
    // Kept as text because "1.5" is no whole number; only the three exact spellings pass, so "2.0"
    // is refused.
    settings.stopBits = parts[3].trimmed();
    if (settings.stopBits != QLatin1String("1") && settings.stopBits != QLatin1String("1.5") &&
        settings.stopBits != QLatin1String("2"))
        throw invalidSetting(text);
    return settings;
}

QString SerialSettings::text() const {
    // Gives the normal form of what was parsed: " 9600, n,8,1" comes back as "9600,N,8,1".
    return QStringLiteral("%1,%2,%3,%4")
        .arg(baudRate)
        .arg(QLatin1Char(parity))
        .arg(dataBits)
        .arg(stopBits);
}

void SerialPort::setSettings(const SerialSettings& settings) {
    // Stored first, because an override of applySettings() reads the new values through
    // settings().
    m_settings = settings;
    applySettings();
}

TmError SerialPort::notOpenError(const char* operation) const {
    return TmError(ErrorNumber::PortNotOpen,
                   QStringLiteral("Operation valid only when the port is open (%1 on \"%2\")")
                       .arg(QLatin1String(operation), m_portName),
                   QStringLiteral("SerialPort"));
}

TmError SerialPort::deviceGoneError(const QString& detail) const {
    return TmError(
        ErrorNumber::PortDeviceGone,
        QStringLiteral("The serial port \"%1\" can no longer be used: %2").arg(m_portName, detail),
        QStringLiteral("SerialPort"));
}

QByteArray SerialPort::takeInput(QByteArray& buffer) const {
    // With 10 bytes waiting, a length of 4 takes 4 and leaves 6, a length of 20 takes 10, and 0
    // takes them all.
    const qsizetype count =
        m_inputLength == 0 ? buffer.size() : qMin<qsizetype>(m_inputLength, buffer.size());
    QByteArray taken = buffer.left(count);
    buffer.remove(0, count);
    return taken;
}

} // namespace tally
