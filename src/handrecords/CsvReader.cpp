/*
 * Reads hand records from comma-separated text and stores them through SectionImport, one deal a
 * line. A line is split, then checked, and only then is its board compared with those stored
 * earlier in the run. A refused line asks the user whether to go on; a repeated board is left out
 * and listed in a box after the import.
 */
#include "handrecords/CsvReader.h"

#include "common/Texts.h"
#include "database/SessionSections.h"
#include "handrecords/ImportHelpers.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"

#include <QHash>

namespace tally {

namespace {

constexpr int kFields = 18;

bool Refuse(const QString& text) {
    MsgBox(GetText(1152) + QLatin1Char(' ') + text, PromptButtons::Ok, PromptIcon::Critical);
    return false;
}

} // namespace

QStringList CsvFields(const QString& line) {
    QString text = line;
    // Quotes are dropped, not interpreted, so a comma between quotes still splits the text.
    text.remove(QLatin1Char('"'));
    // Splitting an empty text would give one empty field; this gives none.
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char(','));
}

bool ValidateCSVHandRecord(const QStringList& fields) {
    // Must come first, since the steps below read fields 0 to 16 by position.
    if (fields.size() != kFields)
        return Refuse(GetText(1153).replace(QStringLiteral("%f"), QString::number(fields.size())));
    const QString board = ReadableText(fields.at(16));
    // Counts characters, so a ten has to be one character: a full deal with one "10" comes to 53
    // and is refused.
    qsizetype cards = 0;
    for (int field = 0; field < 16; ++field)
        cards += fields.at(field).size();
    if (cards != 52)
        return Refuse(GetText(1154).replace(QStringLiteral("%b"), board));
    // Catches what the count cannot, such as 52 characters with one card twice and another absent.
    if (const QString fault = DealFault(fields.mid(0, 16)); !fault.isEmpty())
        return Refuse(GetText(1155).replace(QStringLiteral("%b"), board) + QLatin1Char(' ') +
                      fault + QLatin1Char('.'));
    return true;
}

bool ImportCSVFile(int section, const QString& path) {
    QHash<int, qsizetype> firstLines; // the line that stored each board
    LeftOutList repeated;
    const bool stored =
        SectionImport(section, path).run([&](db::Database& session, QString& where) {
            const QStringList lines = ReadTextLines(path);
            for (qsizetype at = 0; at < lines.size(); ++at) {
                where = QStringLiteral("line ") + QString::number(at + 1);
                const QStringList fields = CsvFields(lines.at(at));
                if (!ValidateCSVHandRecord(fields)) {
                    // The failed check has already shown its box. Any answer but Yes ends the
                    // import with false.
                    if (MsgBox(GetText(1156), PromptButtons::YesNo, PromptIcon::Question, {}, 2) !=
                        PromptResult::Yes)
                        return false;
                    // The skipped line does not claim its board, so a later line with the same
                    // board can still be stored.
                    continue;
                }
                const int board = BoardNumber(NumberFromText(fields.at(16)));
                // A board holds one deal: the first line with it stands, as in a PBN file.
                if (const auto first = firstLines.constFind(board); first != firstLines.cend()) {
                    repeated.add(where + QStringLiteral(", board ") + QString::number(board),
                                 QStringLiteral("board %1 is already stored from line %2")
                                     .arg(board)
                                     .arg(*first));
                    continue;
                }
                StoreHandRecord(session, section, board, fields.mid(0, 16));
                // Entered only after the store, so the size of firstLines is the number of deals
                // stored, as the closing box reports it.
                firstLines.insert(board, at + 1);
            }
            return true;
        });
    // An import that was called off shows no list, because nothing of it was kept.
    if (stored && !repeated.isEmpty())
        MsgBox(LeftOutList::heading(path, section, Counted(firstLines.size(), QStringLiteral("deal")),
                                    Counted(repeated.size(), QStringLiteral("line"))) +
                   repeated.text(),
               PromptButtons::Ok, PromptIcon::Exclamation);
    return stored;
}

} // namespace tally
