#pragma once

// The DUP file: one record of 156 bytes a board, no separators.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace tally {

inline constexpr int kDupRecordLength = 156;

// The value followed by the pad character until it is `paddedLength` long; a longer value is kept
// whole.
QString lpad(const QString& value, const QString& padCharacter, int16_t paddedLength);

// Appends the two-digit card code of every card of the holding: its place in "AKQJT98765432"
// plus 13 for each suit before it (suit 1 spades to 4 clubs), the ace of spades 01.
void AppendDUPCardCodes(QString& record, const QString& holding, int16_t suit);

// The trailer of every record of a section: "YN", the first board, "1", the last board.
QString DupSectionTrailer(int firstBoard, int lastBoard);

// A board's record from its sixteen holdings (N E S W, each S H D C), which must form a complete
// deal; without holdings, the placeholder that keeps a missing board's place.
QString DupRecord(const QStringList& holdings, const QString& trailer);

// Writes the records in order, as bytes, replacing the file as a whole; TmError naming the file
// when it cannot be written.
void WriteDUPFile(const QString& path, const QStringList& records);

} // namespace tally
