#include "session/intake/RecordSubject.h"

#include "common/Texts.h"
#include "session/LiveSessionState.h"

#include <gtest/gtest.h>

using namespace tally;

namespace {

// A packet-protocol record of table 5 of section A (Section.ID 1, link number 3): round 2,
// board 7 where its kind has them; a deal's first bytes are its board and its group.
IntakeRecord record(bool inSection, Bytes bytes = {0, 0, 0, 2, 7}) {
    IntakeRecord made;
    made.bytes = std::move(bytes);
    made.protocol = WireProtocol::Packet;
    made.sectionCode = SectionCode(3);
    made.section = inSection ? SectionId(1) : SectionId();
    made.table = 5;
    return made;
}

class RecordSubjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunningSession.SectionTable[SectionId(1)].Letter = QStringLiteral("A");
    }
    void TearDown() override {
        SetLanguage(English);
        RunningSession.SectionTable[SectionId(1)] = SectionEntry();
    }
};

} // namespace

// English reads as it always did; the other languages name the parts by the texts table's
// words, each followed by its number, without an English word between them.
TEST_F(RecordSubjectTest, NamesTheRecordInTheLanguageByTheTablesWords) {
    const struct {
        int language;
        RecordKind kind;
        bool inSection;
        Bytes bytes;
        const char* subject;
    } cases[] = {
        {English,
         RecordKind::Result,
         true,
         {0, 0, 0, 2, 7},
         "result of table A5, round 2, board 7"},
        {English,
         RecordKind::DirectorCall,
         false,
         {0, 0, 0, 2},
         "director call of table 5 of link number 3, round 2"},
        {English, RecordKind::DealEntered, true, {7, 1}, "deal of board 7, group 1"},
        {German, RecordKind::Result, true, {0, 0, 0, 2, 7}, "Ergebnis, Tisch A5, Runde 2, Board 7"},
        {German,
         RecordKind::DirectorCall,
         false,
         {0, 0, 0, 2},
         "TD-Ruf, Tisch 5 (link number 3), Runde 2"},
        {French,
         RecordKind::ResultErased,
         true,
         {0, 0, 0, 2, 7},
         "Score effacé, table A5, tour 2, donne 7"},
        {French, RecordKind::DealErased, true, {7, 1}, "Diagramme effacé, donne 7, group 1"},
        {Turkish, RecordKind::LogOnOff, true, {0, 0, 0}, "log-on, masa A5"},
    };
    for (const auto& c : cases) {
        SetLanguage(c.language);
        EXPECT_EQ(RecordSubject(record(c.inSection, c.bytes), c.kind), QString::fromUtf8(c.subject))
            << c.subject;
    }
}
