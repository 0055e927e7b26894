/*
 * Builds a small session database and makes it the program's open one, so that the app tests can
 * compare against known rows. BuildAppSession creates the tables first, then inserts the rows
 * table by table, and ends by loading the section table. The rows hold the awkward cases on
 * purpose: absent and missing pairs, a seat without a row, a hidden session and boards out of
 * order. Deals and analyses are generated, with values that tell which field they belong to.
 */
#include "AppSessionFixture.h"

#include "common/ValueCrypto.h"
#include "database/SessionHandle.h"
#include "platform/db/Schema.h"
#include "session/SectionTable.h"
#include "support/TestHarness.h"

#include <QDate>
#include <QTime>

namespace tmtest {

using namespace tally::db;

namespace {

// Each row must hold its values in the order of fields, one for each. Names are quoted because
// some, such as "Table" and "Group", are SQL keywords and "NS/EW" has a slash; values are bound to
// the question marks, so braces or quotes in them need no care.
void insert(Database& db, const QString& table, const QStringList& fields,
            const std::vector<Params>& rows) {
    QStringList quoted, marks;
    for (const QString& field : fields) {
        quoted << '"' + field + '"';
        marks << "?";
    }
    for (const Params& row : rows)
        db.execute(QString(R"(INSERT INTO "%1" (%2) VALUES (%3))")
                       .arg(table, quoted.join(','), marks.join(',')),
                   row);
}

// This order fixes the column names and the numbering of the analyses, and it has to agree with
// the "NESW" that deal uses for its holdings.
const QStringList kSeats = {"North", "East", "South", "West"};

} // namespace

// guidLetter tells databases apart: with "G" the sessions are {G1}, {G2} and {G3}. withPoints
// decides whether the analyses have their high card point columns.
void BuildAppSession(bool withPoints, const QString& guidLetter) {
    Database& db = tally::OpenSession.SessionDatabase;
    // db refers to the program's own handle, so this assignment makes the new file the one that
    // the code under test reads.
    db = Database::create(tempRoot() + "/app.tsd");
    db.createTable(
        {"Session",
         {FieldDef::integer("ID"), FieldDef::text("Name", 40), FieldDef::date("Date"),
          FieldDef::date("Time"), FieldDef::text("GUID", 80), FieldDef::boolean("ShowInApp")},
         {}});
    db.createTable({"Section",
                    {FieldDef::integer("ID"), FieldDef::text("Letter", 3),
                     FieldDef::integer("Session"), FieldDef::integer("ScoringType"),
                     FieldDef::integer("Winners"), FieldDef::integer("MissingPair")},
                    {}});
    db.createTable({"Tables",
                    {FieldDef::integer("Section"), FieldDef::integer("Table"),
                     FieldDef::integer("Group"), FieldDef::integer("ComputerID")},
                    {}});
    // Created without rows: the fixture has no results, and a test that wants some inserts its
    // own.
    db.createTable(
        {"ReceivedData",
         {FieldDef::autoNumber("ID"), FieldDef::integer("Section"), FieldDef::integer("Table"),
          FieldDef::integer("Round"), FieldDef::integer("Board"), FieldDef::integer("PairNS"),
          FieldDef::integer("PairEW"), FieldDef::integer("Declarer"), FieldDef::text("NS/EW", 2),
          FieldDef::text("Contract", 10), FieldDef::text("Result", 10),
          FieldDef::text("LeadCard", 10), FieldDef::text("Remarks", 255),
          FieldDef::boolean("Erased"), FieldDef::boolean("ExternalUpdate"),
          FieldDef::boolean("Processed1"), FieldDef::boolean("Processed2"),
          FieldDef::integer("SuspiciousContract"), FieldDef::date("DateLog"),
          FieldDef::of("TimeLog", FieldType::Single)},
         {}});
    db.createTable(
        {"RoundData",
         {FieldDef::integer("Section"), FieldDef::integer("Table"), FieldDef::integer("Round"),
          FieldDef::integer("NSPair"), FieldDef::integer("EWPair"), FieldDef::integer("LowBoard"),
          FieldDef::integer("HighBoard"), FieldDef::text("CustomBoards", 255)},
         {}});
    db.createTable(
        {"PlayerNumbers",
         {FieldDef::integer("Section"), FieldDef::integer("Table"), FieldDef::text("Direction", 2),
          FieldDef::integer("Round"), FieldDef::text("Number", 16), FieldDef::text("Name", 255)},
         {}});
    // The loop below adds 16 holdings to the 2 columns of the deals and 20 trick counts to those
    // of the analyses.
    TableDef hands{"HandRecord", {FieldDef::integer("Section"), FieldDef::integer("Board")}, {}};
    TableDef analyses{
        "HandEvaluation", {FieldDef::integer("Section"), FieldDef::integer("Board")}, {}};
    for (const QString& seat : kSeats) {
        for (const char* suit : {"Spades", "Hearts", "Diamonds", "Clubs"}) {
            hands.fields.push_back(FieldDef::text(seat + suit, 13));
            analyses.fields.push_back(FieldDef::integer(seat + suit));
        }
        analyses.fields.push_back(FieldDef::integer(seat + "Notrump"));
    }
    // Added in a loop of their own, so the points stand after all trick counts in the table, while
    // an item has them at the end of each seat's block. The column order is therefore not the
    // interface order.
    if (withPoints)
        for (const QString& seat : kSeats)
            analyses.fields.push_back(FieldDef::integer(seat + "Hcp"));
    db.createTable(hands);
    db.createTable(analyses);

    // The third session has ShowInApp off.
    insert(db, "Session", {"ID", "Name", "Date", "Time", "GUID", "ShowInApp"},
           {{1, "Monday", QDate(2026, 3, 2), QTime(19, 30), "{" + guidLetter + "1}", true},
            {2, "Tuesday", QDate(2026, 3, 3), QTime(14, 0), "{" + guidLetter + "2}", true},
            {3, "Hidden", QDate(2026, 3, 4), QTime(19, 30), "{" + guidLetter + "3}", false}});
    // Sections 1 and 2 belong to session 1, section 3 to session 2 and section 4 to the hidden
    // session 3. Section 2 differs from the others in scoring type, in having one winner and in
    // its missing pair 3.
    insert(
        db, "Section", {"ID", "Letter", "Session", "ScoringType", "Winners", "MissingPair"},
        {{1, "a", 1, 1, 2, 0}, {2, "B", 1, 2, 1, 3}, {3, "C", 2, 1, 2, 0}, {4, "D", 3, 1, 2, 0}});
    // Computer 2 serves table 2 of section 1, computer 1 the others.
    insert(db, "Tables", {"Section", "Table", "Group", "ComputerID"},
           {{1, 1, 4, 1}, {1, 2, 1, 2}, {2, 1, 2, 1}, {2, 2, 2, 1}, {3, 1, 3, 1}, {4, 1, 4, 1}});
    // Section 1: table 2 has no EW pair in round 1; round 2 names custom boards and none at all.
    // Section 2: pair 3 is the missing pair. Table 4000 is no table of the app.
    insert(
        db, "RoundData",
        {"Section", "Table", "Round", "NSPair", "EWPair", "LowBoard", "HighBoard", "CustomBoards"},
        {{1, 1, 1, 1, 1, 3, 4, ""},
         {1, 2, 1, 2, 0, 5, 4, ""},
         {1, 4000, 1, 9, 9, 1, 2, ""},
         {1, 1, 2, 1, 2, 1, 2, "7,9"},
         {1, 2, 2, 2, 1, 0, 0, ""},
         {2, 1, 1, 1, 2, 1, 2, ""},
         {2, 2, 1, 3, 4, 3, 4, ""},
         {3, 1, 1, 1, 1, 1, 1, ""},
         {4, 1, 1, 1, 1, 1, 1, ""}});
    // West of section 1 table 1 has no row; South's number was entered again in round 2; a row
    // with no seat letter is passed over.
    insert(db, "PlayerNumbers", {"Section", "Table", "Direction", "Round", "Number", "Name"},
           {{1, 1, "N", 1, "101", tally::EncryptText("Ann")},
            {1, 1, "S", 1, "102", "Bob"},
            {1, 1, "E", 1, "103", ""},
            {1, 1, "S", 2, "202", "Bea"},
            {1, 1, "X", 1, "999", "Nobody"},
            {1, 2, "N", 1, "111", "Dan"},
            {1, 2, "S", 1, "112", "Eve"},
            {2, 1, "N", 1, "211", "Fay"}});
    const auto deal = [](int section, int board) {
        Params row{section, board};
        // i / 4 picks the seat and i % 4 the suit: i = 5 gives seat 1 and suit 1, "EH". Only i =
        // 0, North's spades, is empty.
        for (int i = 0; i < 16; ++i)
            row << (i == 0 ? QString()
                           : QString("NESW").mid(i / 4, 1) + QString("SHDC").mid(i % 4, 1));
        return row;
    };
    // Built seat by seat and suit by suit, in the same order as the values of deal, which are
    // matched to these names by position.
    QStringList handFields{"Section", "Board"};
    for (const QString& seat : kSeats)
        for (const char* suit : {"Spades", "Hearts", "Diamonds", "Clubs"})
            handFields << seat + suit;
    // Board 2 of section 1 goes in before board 1, so a reader that returns them in board order
    // must sort them itself.
    insert(db, "HandRecord", handFields, {deal(1, 2), deal(1, 1), deal(2, 1), deal(3, 1)});
    // A holding is its seat and suit letter ("EH"), North's spades void. In an analysis, field n
    // of the item's interface order holds n (section 1 board 2 thus reads 1 to 26).
    const auto analysis = [withPoints](int section, int board) {
        // Names and values are appended in step, so the two lists stay matched whether or not the
        // points are included.
        Params row{section, board};
        QStringList fields{"Section", "Board"};
        for (int seat = 0; seat < 4; ++seat) {
            // Positions 1 and 2 are section and board, so North starts at 3, East at 9, South at
            // 15 and West at 21. With the points at first + 5, West's are number 26.
            const int first = 3 + 6 * seat; // Notrump, Spades, Hearts, Diamonds, Clubs, Hcp
            for (const auto& [strain, offset] : {std::pair{"Notrump", 0},
                                                 {"Spades", 1},
                                                 {"Hearts", 2},
                                                 {"Diamonds", 3},
                                                 {"Clubs", 4}}) {
                fields << kSeats[seat] + strain;
                row << first + offset;
            }
            // Without points the numbers first + 5 are skipped, not closed up, so the trick counts
            // keep their values.
            if (withPoints) {
                fields << kSeats[seat] + "Hcp";
                row << first + 5;
            }
        }
        return std::pair{fields, row};
    };
    // Section 1 has an analysis for board 2 only, and section 3 has one that must not appear in a
    // list for session 1. The field names come back with the row, hence one insert per analysis.
    for (const auto& [section, board] : {std::pair{1, 2}, {2, 1}, {3, 1}}) {
        const auto [fields, row] = analysis(section, board);
        insert(db, "HandEvaluation", fields, {row});
    }
    // Comes last, when the sections and tables are in the new database.
    tally::LoadSectionTable();
}

} // namespace tmtest
