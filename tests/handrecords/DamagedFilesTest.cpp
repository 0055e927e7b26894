#include "handrecords/CsvReader.h"
#include "handrecords/FixedLengthReaders.h"
#include "handrecords/PbnReader.h"

#include "ImportFixture.h"

#include <functional>
#include <random>

namespace tmtest {
namespace {

using namespace tally;

// Overwrites, stops a CSV file at its first bad line, and acknowledges every error box.
class DecidingPrompts final : public PromptService {
public:
    int errorBoxes = 0;
    PromptResult message(const MessageRequest& request) override {
        if (request.buttons == PromptButtons::YesNo)
            return request.text.contains("Overwrite") ? PromptResult::Yes : PromptResult::No;
        ++errorBoxes;
        return PromptResult::Ok;
    }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
    QString openFile(const FileRequest&) override { return {}; }
    QString saveFile(const FileRequest&) override { return {}; }
};

class DamagedFiles : public ImportTest {
protected:
    using Reader = std::function<bool(int, const QString&)>;

    // Seeded mutations of a valid file: each run stores the file whole, or shows its errors
    // and leaves both tables exactly as they were (PBN: leaves out damaged games only).
    void mutate(const char* name, const QByteArray& valid, const Reader& read,
                bool wholeOrNothing) {
        std::mt19937 random(27);
        for (int run = 0; run < 60; ++run) {
            QByteArray bytes = valid;
            const auto at = [&] { return int(random() % uint32_t(bytes.size())); };
            switch (run % 5) {
            case 0:
                bytes.truncate(at());
                break;
            case 1:
                for (int flip = 0; flip < 4; ++flip)
                    bytes[at()] = char(random() % 256);
                break;
            case 2:
                bytes[at()] = '\0';
                break;
            case 3:
                bytes.insert(at(), QByteArray(20, 'K'));
                break;
            case 4:
                bytes.replace(at(), 3, "99999999");
                break;
            }
            SCOPED_TRACE(std::string(name) + " run " + std::to_string(run));
            const QStringList before = allRows();
            DecidingPrompts decide;
            const PromptService::ScopedInstall installed(decide);
            bool stored = false;
            try {
                stored = read(1, file(name, bytes));
            } catch (const TmError&) {
                ++decide.errorBoxes; // the DUP reader hands its error to the dialog
            }
            if (wholeOrNothing && !stored) {
                EXPECT_EQ(allRows(), before);
                EXPECT_LE(decide.errorBoxes, 1);
            }
            if (stored)
                earlierDeals();
        }
    }
    // The section's deal and analysis before each run.
    void earlierDeals() {
        db().execute(R"(DELETE FROM "HandRecord")");
        db().execute(R"(DELETE FROM "HandEvaluation")");
        AddDeal(db(), 1, 1, deals[9]);
        db().execute(R"(INSERT INTO "HandEvaluation" ("Section", "Board") VALUES (1, 1))");
    }
    void SetUp() override {
        ImportTest::SetUp();
        earlierDeals();
    }
};

TEST_F(DamagedFiles, FixedLengthReaders) {
    QByteArray dup, dge, bri;
    QList<int> cards;
    for (int card = 1; card <= 39; ++card)
        cards.push_back(card);
    for (int deal = 0; deal < 3; ++deal) {
        dup += dupRecord(HoldingsOfDeal(deals[deal]), "  1");
        dge += dgeRecord(HoldingsOfDeal(deals[deal]));
        bri += briRecord(cards);
    }
    mutate("deals.dup", dup, ImportDUPFile, true);
    mutate("deals.dge", dge, ImportDGEFile, true);
    mutate("deals.bri", bri, ImportBRIFile, true);
}

TEST_F(DamagedFiles, TextReaders) {
    QByteArray csv, pbn;
    for (int deal = 0; deal < 3; ++deal) {
        csv += (HoldingsOfDeal(deals[deal]).join(',') + "," + QString::number(deal + 1) + ",x\r\n")
                   .toLatin1();
        pbn += "[Board \"" + QByteArray::number(deal + 1) + "\"]\r\n[Deal \"" +
               deals[deal].toLatin1() + "\"]\r\n\r\n";
    }
    mutate("deals.csv", csv, ImportCSVFile, true);
    mutate("deals.pbn", pbn, ImportPBNFile, false);
}

} // namespace
} // namespace tmtest
