/*
 * Turns command-line and file text into what the simulated station works with: faults to inject,
 * byte lists and records, plus a handler wrapper that makes the port vanish after a set number of
 * acknowledges. Text that does not fit raises std::invalid_argument with a message quoting the
 * faulty part.
 */
#include "basestation/FaultOption.h"

#include "link/CommandSet.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <stdexcept>
#include <string>

namespace tally::sim {

Fault ParseFault(const QString& text) {
    // "replace@5x2=9" answers the fifth and sixth bytes from now by 9; "drop@3" loses the third
    // byte alone, as count defaults to 1 and value to 0.
    static const QRegularExpression pattern(
        QStringLiteral("^([a-z]+)@(\\d+)(?:x(\\d+))?(?:=(\\d+))?$"));
    static const std::pair<const char*, FaultKind> kinds[] = {
        {"drop", FaultKind::DropByte},
        {"mute", FaultKind::MuteAnswer},
        {"replace", FaultKind::ReplaceAnswer},
        {"extra", FaultKind::ExtraAnswer},
        {"checksum", FaultKind::CorruptChecksum},
        {"respond", FaultKind::ForceResponse},
        {"reset", FaultKind::Reset},
        {"gone", FaultKind::PortGone},
    };
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        throw std::invalid_argument("not a fault (KIND@BYTE[xCOUNT][=VALUE]): " +
                                    text.toStdString());
    Fault fault;
    bool known = false;
    for (const auto& [name, kind] : kinds) {
        if (match.captured(1) == QLatin1String(name)) {
            fault.kind = kind;
            known = true;
        }
    }
    const int value = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    fault.atByte = match.captured(2).toInt();
    fault.count = match.captured(3).isEmpty() ? 1 : match.captured(3).toInt();
    // Digits too large for an int read as 0, so such a position or count is refused here as well.
    if (!known || fault.atByte < 1 || fault.count < 1 || value > 255)
        throw std::invalid_argument("not a fault: " + text.toStdString());
    fault.value = static_cast<uint8_t>(value);
    return fault;
}

void VanishAfterAcknowledge(BaseStation& station, int acknowledges) {
    // The handler in place now is kept and called by the new one, so acknowledges work as before
    // and only the counting is added.
    const BaseStation::Command acknowledge = station.command(CommandCode::AcknowledgeData);
    station.setCommand(
        CommandCode::AcknowledgeData,
        [acknowledge, acknowledges, count = 0](BaseStation& s, const Bytes& command) mutable {
            const Reply reply = acknowledge(s, command);
            // The fault starts at the byte after the check byte being handled, so this acknowledge
            // still gets its response code and the next byte finds the port gone.
            if (++count == acknowledges)
                s.inject({FaultKind::PortGone, 1});
            return reply;
        });
}

Bytes ParseByteList(const QString& text) {
    Bytes bytes;
    // Empty parts are skipped: "1, 2,,3" gives three bytes, and an empty text gives an empty list.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok || value < 0 || value > 255)
            throw std::invalid_argument("not a byte: " + part.toStdString());
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

std::vector<Bytes> ReadRecordFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::invalid_argument("cannot read the records file " + path.toStdString() + ": " +
                                    file.errorString().toStdString());
    std::vector<Bytes> records;
    // Blank lines are counted though they give no record, so the number in an error message
    // matches the file. One bad line fails the whole read.
    for (int line = 1; !file.atEnd(); ++line) {
        const QString text = QString::fromLatin1(file.readLine()).trimmed();
        if (text.isEmpty())
            continue;
        try {
            records.push_back(ParseByteList(text));
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument(path.toStdString() + " line " + std::to_string(line) +
                                        ": " + error.what());
        }
    }
    return records;
}

} // namespace tally::sim
