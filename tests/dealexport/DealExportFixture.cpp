/*
 * Builds the starting state the export tests share, and the helpers they extend it with. SetUp
 * makes a session of two sections without rounds or hand records, then points m_exporter at that
 * session and at deals.pbn in a temporary folder. A test adds rows with rounds(), deals() and
 * evaluate(), queues the answers to the message boxes, runs an export, and compares shown() and
 * bytes() with what it expects.
 */
#include "DealExportFixture.h"

#include "fixtures/DealFixture.h"
#include "fixtures/SessionBuilder.h"
#include "support/TestHarness.h"

#include <QFile>

namespace tmtest {

using namespace tally;

void DealExportTest::SetUp() {
    m_folder = tempRoot();
    m_db = db::Database::open(SessionBuilder().mitchell(3).mitchell(3).letter("B").build());
    // Clears the table so that rounds() alone decides which boards a section plays.
    m_db.execute(R"(DELETE FROM "RoundData")");
    CreateHandTables(m_db);
    m_deals = DealerFixtureDeals(sourceDir());
    m_exporter.setPromptService(prompts());
    m_exporter.setDatabase(m_db);
    m_exporter.setSections({{1, "A"}, {2, "B"}});
    m_exporter.setEvent("Club", "Hall", QDateTime(QDate(2026, 3, 7), QTime(19, 30)));
    m_exporter.setOutputFile(m_folder + "/deals.pbn");
}

void DealExportTest::rounds(int section, std::initializer_list<std::pair<int, int>> boards) {
    // Numbering restarts at 1 on each call: {{1, 12}, {13, 24}} gives round 1 boards 1-12 and
    // round 2 boards 13-24.
    int round = 0;
    for (const auto& [low, high] : boards)
        m_db.execute(R"(INSERT INTO "RoundData" ("Section","Table","Round","LowBoard","HighBoard"))"
                     R"( VALUES (?,1,?,?,?))",
                     {section, ++round, low, high});
}

void DealExportTest::deals(int section, int first, int last) {
    // Board 1 takes m_deals[0]; past the end of the list the deals start over.
    for (int board = first; board <= last; ++board)
        AddDeal(m_db, section, board, m_deals[(board - 1) % m_deals.size()]);
}

void DealExportTest::evaluate(int section, int board, const std::array<int, 5>& northSouth,
                              const std::array<int, 5>& eastWest) {
    const QStringList strains = {"Notrump", "Spades", "Hearts", "Diamonds", "Clubs"};
    QStringList columns = {R"("Section")", R"("Board")"};
    db::Params values = {section, board};
    for (const QString seat : {"North", "East", "South", "West"})
        for (int strain = 0; strain < 5; ++strain) {
            columns << '"' + seat + strains[strain] + '"';
            values << (seat == "North" || seat == "South" ? northSouth : eastWest)[strain];
        }
    m_db.execute(QString(R"(INSERT INTO "HandEvaluation" (%1) VALUES (%2))")
                     .arg(columns.join(','), QStringList(columns.size(), "?").join(',')),
                 values);
}

void DealExportTest::answerOk(int count) {
    for (int i = 0; i < count; ++i)
        prompts().answerMessage(PromptResult::Ok);
}

QStringList DealExportTest::shown() const {
    QStringList texts;
    for (const MessageRequest& request : prompts().messages())
        texts << request.caption + '|' + request.text;
    return texts;
}

QByteArray DealExportTest::bytes(const QString& path) {
    QFile file(path);
    // The marker tells a file that cannot be opened from one that is empty, which an export can
    // also produce.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray CrLf(const char* text) {
    return QByteArray(text).replace("\n", "\r\n");
}

} // namespace tmtest
