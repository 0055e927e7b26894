/*
 * Turns the session's hand records, results, bids and cards into PBN games or DUP records and
 * writes them to disk. The board exports walk a list of board keys, collect the entries of one
 * section and write them out when the section changes, with a last write after the loop. The PBN
 * export hands over to the played-games export, which puts all its games in a single file, as soon
 * as the bidding table has a row. The PBN paths share m_firstGame: a generator sets it at the
 * start of each file and setEventTags clears it. Database, output file and event must be set
 * before a PBN export.
 */
#include "dealexport/genPBN.h"

#include "dealexport/AuctionPlay.h"
#include "dealexport/DealText.h"
#include "dealexport/DupFile.h"
#include "platform/Error.h"

namespace tally {

namespace {

const QString kPbnData = QStringLiteral("PBN Data");
const QString kPbnDataWritten = QStringLiteral("PBN data");
const QString kDupData = QStringLiteral("DUP Data");
const QString kDupDataWritten = QStringLiteral("DUP data");
const QString kBogusRecords = QStringLiteral("Bogus record(s) will be created. Proceed?");
const QString kNotContinuous = QStringLiteral("The board numbers are not continuous.");

// With the default separator the constants 1, 0 and 62 give "1:0:62".
QString version(const QString& separator = QStringLiteral(":")) {
    return QStringList{QString::number(genPBN::kMajor), QString::number(genPBN::kMinor),
                       QString::number(genPBN::kRevision)}
        .join(separator);
}

// Meant for COUNT(*) queries, which give one row even on an empty table, so 0 needs no special
// case.
int32_t count(db::Database& database, const QString& sql) {
    return database.lookup(sql).toInt32();
}

int32_t handRecordCount(db::Database& database) {
    return count(database, QStringLiteral(R"(SELECT COUNT(*) FROM "HandRecord")"));
}

// The rows of one table, round and board of a recording table, in recorded order.
db::Recordset recordedRows(db::Database& database, const QString& table,
                           const db::Recordset& result) {
    // The table name goes into the text because an SQL parameter can only stand for a value; the
    // callers pass fixed names. The four key values are bound. `result` must stand on a row, and
    // the order by ID matters because resultGame takes the dealer and the opening leader from the
    // first row.
    return database.openForwardOnly(
        QStringLiteral(R"(SELECT * FROM "%1" WHERE "Section" = ? AND "Table" = ? )"
                       R"(AND "Round" = ? AND "Board" = ? ORDER BY "ID")")
            .arg(table),
        {result[QStringLiteral("Section")].variant(), result[QStringLiteral("Table")].variant(),
         result[QStringLiteral("Round")].variant(), result[QStringLiteral("Board")].variant()});
}

} // namespace

// Letters that were never given raise an error, while a section absent from the given letters
// yields an empty string. Callers that can do without letters test m_sections first, as
// sectionName does.
QString genPBN::zittingLijnInfo(int16_t section) const {
    if (!m_sections)
        throw TmError(ErrorNumber::ObjectVariableNotSet,
                      QStringLiteral("Object variable not set: no section letters were given."));
    const auto letter = m_sections->find(section);
    return letter == m_sections->end() ? QString() : letter->second;
}

void genPBN::setEvent(const QString& name, const QString& site, const QDateTime& date) {
    m_eventName = name;
    m_eventSite = site;
    m_eventDate = date;
}

// setEventTags calls this for the first game of a file, so a PBN export without a preceding
// setEvent stops with this error instead of writing a game with no date.
QDateTime genPBN::eventDate() const {
    if (!m_eventDate)
        throw TmError(ErrorNumber::TypeMismatch,
                      QStringLiteral("Type mismatch: the event date was never set."));
    return *m_eventDate;
}

QString genPBN::lpad(const QString& value, const QString& padCharacter,
                     int16_t paddedLength) const {
    // The namespace prefix is needed: a bare lpad would find this member and call itself without
    // end.
    return tally::lpad(value, padCharacter, paddedLength);
}

// The pointer is borrowed from setDatabase, so the database object must outlive each export. The
// exports fetch it through here, which turns a forgotten setDatabase into an error instead of a
// null access.
db::Database& genPBN::database() const {
    if (!m_database)
        throw TmError(ErrorNumber::ObjectVariableNotSet,
                      QStringLiteral("Object variable not set: no session database was given."));
    return *m_database;
}

PromptResult genPBN::message(const QString& text, PromptButtons buttons, const QString& caption) {
    MessageRequest request;
    request.text = text;
    request.caption = caption;
    request.buttons = buttons;
    // Without a service set through setPromptService, the prompt goes to the current global one.
    return (m_prompts ? *m_prompts : PromptService::current()).message(request);
}

// Lists the sections that have hand records, each once and in ascending order. The size of this
// list decides in sectionFile whether section names are put into the file names.
std::vector<int16_t> genPBN::exportedSections() const {
    std::vector<int16_t> sections;
    db::Recordset rows = database().openForwardOnly(
        QStringLiteral(R"(SELECT DISTINCT "Section" FROM "HandRecord" ORDER BY "Section")"));
    for (; !rows.eof(); rows.moveNext())
        sections.push_back(rows[QStringLiteral("Section")].toInt16());
    return sections;
}

// With one section the output path is used as it is, and no letters are needed. With more, each
// file name carries the section's letter, so setSections must have been called or zittingLijnInfo
// throws. Sections 1 and 4 lettered "A" and "a" become "A (section 1)" and "a (section 4)"; a
// section 2 lettered "B" stays "B".
QString genPBN::sectionFile(int16_t section, const std::vector<int16_t>& sections) const {
    if (sections.size() <= 1)
        return m_outputFile;
    // Two sections lettered alike (the "A" of two sessions) would share a file, the second
    // replacing the first: each such file also names its section's number. Letters that differ
    // in case only are alike too, on a volume that does not tell names apart by case.
    QString name = zittingLijnInfo(section).trimmed();
    // The comparison is symmetric, so both sections of a clashing pair get their number, whichever
    // is written first. Two sections without a letter clash as well, since both names are empty.
    for (const int16_t other : sections)
        if (other != section &&
            zittingLijnInfo(other).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            name += QStringLiteral(" (section %1)").arg(section);
            break;
        }
    return MakeSectionFileName(m_outputFile, name, true);
}

// Used for text shown to the user, so it falls back to the section number where sectionFile would
// throw for want of letters.
QString genPBN::sectionName(int16_t section) const {
    const QString letter = m_sections ? zittingLijnInfo(section).trimmed() : QString();
    return letter.isEmpty() ? QString::number(section) : letter;
}

// Gives the event details to the first game of a file only; later ones get "#", which in PBN means
// the same value as in the game before. Games must therefore be built in the order they are
// written.
void genPBN::setEventTags(cPBNTags& game) {
    if (!m_firstGame) {
        game.EventName = game.EventSite = game.EventDate = QStringLiteral("#");
        return;
    }
    game.EventName = m_eventName;
    game.EventSite = m_eventSite;
    // PBN wants the year first, with points between the parts and month and day as two digits. The
    // flag is cleared after this line, so an error from eventDate leaves it set.
    game.EventDate = eventDate().date().toString(QStringLiteral("yyyy.MM.dd"));
    m_firstGame = false;
}

// Fills the tags that depend on section and board alone, for dealt and played games alike. Dealer
// and vulnerability are worked out from the board number, not read from the database.
void genPBN::setBoardTags(cPBNTags& game, int16_t section, int16_t board) {
    game.BoardNumber = QString::number(board);
    game.North = game.East = game.South = game.West = QStringLiteral("?");
    game.Dealer = BoardDealer(board);
    game.Vulnerable = BoardVulnerability(board);
    const std::optional<QStringList> holdings = HandRecordHoldings(database(), section, board);
    game.Deal = holdings ? PbnDealText(*holdings) : PlaceholderPbnDeal();
    game.Scoring = QStringLiteral("?");
    // A board without an evaluation keeps the empty tricks text and table of a new cPBNTags.
    if (const auto evaluation = HandEvaluationOf(database(), section, board)) {
        game.DoubleDummyTricks = evaluation->tricks;
        game.OptimumResultTable = evaluation->table;
    }
}

// Builds the game of one key in the board list. A key that is not present has no hand record, so
// nothing is looked up for it: it gets a placeholder deal, and "?" for declarer, contract and
// result, which a recorded deal leaves empty.
cPBNTags genPBN::dealGame(const BoardKey& key) {
    cPBNTags game;
    if (!key.present) {
        game.EventName = game.EventSite = game.EventDate = QStringLiteral("#");
        game.BoardNumber = QString::number(key.board);
        game.North = game.East = game.South = game.West = QStringLiteral("?");
        game.Dealer = BoardDealer(key.board);
        game.Vulnerable = BoardVulnerability(key.board);
        game.Deal = PlaceholderPbnDeal();
        game.Scoring = game.Declarer = game.Contract = game.Result = QStringLiteral("?");
        return game;
    }
    setEventTags(game);
    setBoardTags(game, key.section, key.board);
    return game;
}

void genPBN::generatePBNFile() {
    db::Database& db = database();
    m_firstGame = true;
    if (handRecordCount(db) == 0) {
        message(QStringLiteral("The database contains no HandRecords, export to PBN not possible"),
                PromptButtons::Ok, kPbnData);
        return;
    }
    // A single bidding row in the whole database is enough to switch. The continuity check below
    // is then skipped, since the games come from results and not from board numbers.
    if (count(db, QStringLiteral(R"(SELECT COUNT(*) FROM "BiddingData")")) > 0) {
        generatePBNFileWithAuctionAndPlay();
        return;
    }
    BoardKeys keys;
    // The call also fills `keys`, so it has to run first; the question is asked only when it
    // reports a gap. An answer other than Yes ends the export before a file is touched.
    if (!CheckBoardContinuity(db, keys) &&
        message(kNotContinuous + u' ' + kBogusRecords, PromptButtons::YesNo, kPbnData) !=
            PromptResult::Yes)
        return;
    const std::vector<int16_t> sections = exportedSections();

    std::vector<cPBNTags> games;
    // Zero stands for no section begun, so the first key starts a section without writing a file.
    int16_t current = 0;
    // Keys must come grouped by section. For sections 1, 1, 2 the third key writes the two games
    // of section 1, and the write after the loop takes section 2. If section 1 came back later,
    // its file would be replaced by one holding just the later boards.
    for (const BoardKey& key : keys) {
        if (key.section != current) {
            if (current != 0) {
                QString file;
                try {
                    file = sectionFile(current, sections);
                    // A failure here is reported and ends the export. Files of earlier sections
                    // stay on disk and later sections are not written.
                    WritePBNFile(file, games);
                } catch (const std::exception&) {
                    message(QStringLiteral("Error writing PBN file, please contact software "
                                           "supplier"),
                            PromptButtons::Ok, kPbnDataWritten);
                    return;
                }
                // The games are in the file by now; without this the next section's file would
                // start with them.
                games.clear();
                message(QStringLiteral("File exported to: ") + file +
                            (key.present ? QStringLiteral(" (") + version() + u')' : QString()),
                        PromptButtons::Ok, kPbnDataWritten);
            }
            current = key.section;
            m_firstGame = true;
        }
        games.push_back(dealGame(key));
    }
    // The last file's failure is the caller's to report.
    const QString file = sectionFile(current, sections);
    WritePBNFile(file, games);
    message(QStringLiteral("File exported to: ") + file + QStringLiteral(" (DLL Version: ") +
                version() + u')',
            PromptButtons::Ok, kPbnDataWritten);
}

// Builds the game of one played result. `result` must stand on a row; its section, table, round
// and board select the bids and cards. Missing bids or cards leave their tags empty, which the
// writer takes as no auction or no play section.
cPBNTags genPBN::resultGame(const db::Recordset& result) {
    db::Database& db = database();
    cPBNTags game;
    setEventTags(game);
    const int16_t section = result[QStringLiteral("Section")].toInt16();
    setBoardTags(game, section, result[QStringLiteral("Board")].toInt16());

    const QString storedContract = result[QStringLiteral("Contract")].toText();
    game.Contract = PbnContract(storedContract);
    // A passed-out board or an empty contract has no declarer and no tricks, so both tags stay
    // empty.
    const bool passed = game.Contract == QLatin1String("Pass");
    if (!game.Contract.isEmpty() && !passed) {
        game.Declarer = result[QStringLiteral("NS/EW")].toText();
        game.Result =
            TricksFromContractResult(storedContract, result[QStringLiteral("Result")].toText());
    }

    db::Recordset bids = recordedRows(db, QStringLiteral("BiddingData"), result);
    if (!bids.eof()) {
        // The rows are forward-only, so the first bidder must be read before the loop moves past
        // it.
        game.Auction = bids[QStringLiteral("Direction")].toText();
        AuctionRecorder auction;
        for (; !bids.eof(); bids.moveNext())
            auction.add(bids[QStringLiteral("Direction")].toText(),
                        bids[QStringLiteral("Bid")].toText(),
                        bids[QStringLiteral("Erased")].toBool());
        game.AuctionLine = auction.text();
        // Runs only when bids were recorded, as the check needs the calls. If the auction does not
        // lead to the recorded declarer, "S" becomes "^S", the PBN mark for an irregular declarer.
        if (!game.Declarer.isEmpty() &&
            !IsDeclarerFromAuction(game.Declarer, game.Contract, auction.calls()))
            game.Declarer.prepend(u'^');
    }

    db::Recordset cards = recordedRows(db, QStringLiteral("PlayData"), result);
    if (!cards.eof()) {
        // The first recorded card names the opening leader, which the recorder needs before it can
        // place cards in columns.
        const QString leader = cards[QStringLiteral("Direction")].toText();
        PlayRecorder play(leader);
        for (; !cards.eof(); cards.moveNext())
            play.add(cards[QStringLiteral("Direction")].toText(),
                     cards[QStringLiteral("Counter")].toInt32(),
                     cards[QStringLiteral("Card")].toText());
        // Without a usable leader both play tags stay empty, and so no play section is written.
        if (play.hasLeader()) {
            game.Play = leader;
            game.PlayLines = play.table();
        }
    }
    return game;
}

// Can be called directly as well as from generatePBNFile, so it sets m_firstGame itself. If one
// table, round and board has a valid result with ID 5 and an erasing one with ID 9, the highest ID
// is 9: row 5 fails the ID test, row 9 the Erased test, and no game results. A null Erased counts
// as not erased.
void genPBN::generatePBNFileWithAuctionAndPlay() {
    db::Database& db = database();
    m_firstGame = true;
    // Only the result that counts becomes a game: the last one entered for its table, round and
    // board, and none when that one erased the result.
    db::Recordset results = db.openForwardOnly(QStringLiteral(
        R"(SELECT * FROM "ReceivedData" AS r WHERE COALESCE(r."Erased", 0) = 0 AND r."ID" = )"
        R"((SELECT MAX(c."ID") FROM "ReceivedData" AS c WHERE c."Section" = r."Section" )"
        R"(AND c."Table" = r."Table" AND c."Round" = r."Round" AND c."Board" = r."Board") )"
        R"(ORDER BY r."Board", r."PairNS", r."PairEW", r."Section", r."ID")"));
    std::vector<cPBNTags> games;
    for (; !results.eof(); results.moveNext())
        games.push_back(resultGame(results));
    // Sections are not split here, so the output path is used unchanged. A write error passes to
    // the caller.
    WritePBNFile(m_outputFile, games);
    message(QStringLiteral("File saved to: ") + m_outputFile + QStringLiteral(" (DLL Version: ") +
                version() + u')',
            PromptButtons::Ok, QStringLiteral("GeneratePBN"));
}

// Writes one section's records and empties the list for the next section. On failure it tells the
// user, keeps the records and returns false so that the caller can stop.
bool genPBN::writeDupSection(int16_t section, const std::vector<int16_t>& sections,
                             QStringList& records) {
    QString file;
    try {
        file = sectionFile(section, sections);
        WriteDUPFile(file, records);
    } catch (const std::exception&) {
        message(QStringLiteral("Error writing DUP file, please contact software supplier"),
                PromptButtons::Ok, kDupDataWritten);
        return false;
    }
    records.clear();
    message(QStringLiteral("File exported to: ") + file, PromptButtons::Ok, kDupDataWritten);
    return true;
}

// Checks all deals before writing any, so one question covers both gaps and incomplete deals, and
// a refusal leaves the disk untouched.
void genPBN::generateDUPFile() {
    db::Database& db = database();
    if (handRecordCount(db) == 0) {
        message(QStringLiteral("The database contains no HandRecords, export to DUP not possible"),
                PromptButtons::Ok, kDupData);
        return;
    }
    BoardKeys keys;
    const bool continuous = CheckBoardContinuity(db, keys);
    // A deal that is not a complete deal would make a record of the wrong length or turn a bad
    // letter into a card: it is written as a placeholder, like a missing board.
    std::vector<QStringList> holdings(keys.size());
    QStringList incomplete;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i].present)
            continue;
        // value() relies on a present key having a hand record; if the record is gone it throws
        // std::bad_optional_access.
        holdings[i] = HandRecordHoldings(db, keys[i].section, keys[i].board).value();
        if (!IsCompleteDeal(holdings[i])) {
            // An empty entry is what a missing board has too, so DupRecord treats both alike.
            holdings[i].clear();
            incomplete << QStringLiteral("section %1 board %2")
                              .arg(sectionName(keys[i].section))
                              .arg(keys[i].board);
        }
    }
    if (!continuous || !incomplete.isEmpty()) {
        QStringList question;
        if (!continuous)
            question << kNotContinuous;
        if (!incomplete.isEmpty())
            question << QStringLiteral("These deals do not hold 13 cards a hand, 52 different "
                                       "cards: %1.")
                            .arg(incomplete.join(QStringLiteral(", ")));
        question << kBogusRecords;
        if (message(question.join(u' '), PromptButtons::YesNo, kDupData) != PromptResult::Yes)
            return;
    }
    const std::vector<int16_t> sections = exportedSections();

    QStringList records;
    int16_t current = 0;
    QString trailer;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].section != current) {
            // Must come before the new section's first record is added, or that record would land
            // in the old section's file.
            if (current != 0 && !writeDupSection(current, sections, records))
                return;
            current = keys[i].section;
            const BoardRange range = SectionBoardRange(db, current);
            // The trailer depends on the section's lowest and highest board, so it is made once
            // and shared by its records.
            trailer = DupSectionTrailer(range.lowest, range.highest);
        }
        records << DupRecord(holdings[i], trailer);
    }
    // The result can be ignored: nothing follows, and a failure has already been shown.
    writeDupSection(current, sections, records);
}

} // namespace tally
