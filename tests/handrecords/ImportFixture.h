#pragma once

// A session database with the deal tables, the section letters A, B, ..., and builders of the
// deal files the readers take.

#include "database/SessionHandle.h"
#include "database/SessionSections.h"
#include "fixtures/DealFixture.h"
#include "platform/Error.h"
#include "support/TestHarness.h"

#include <QByteArray>
#include <QStringList>
#include <gtest/gtest.h>

namespace tmtest {

class LetterSections final : public tally::SessionSections {
public:
    QString letterOf(int section) const override {
        if (section < 1 || section > 78)
            throw tally::TmError(9, "Subscript out of range");
        return QString(QChar('A' + (section - 1) % 26));
    }
    int16_t groupOf(int section) const override { return int16_t(section); }
    bool isOneWinnerSection(int16_t) const override { return false; }
};

class ImportTest : public testing::Test {
protected:
    void SetUp() override {
        tally::OpenSession.SessionDatabase =
            tally::db::Database::create(tempRoot() + "/session.tsd");
        CreateDealTables(tally::OpenSession.SessionDatabase);
        deals = DealerFixtureDeals(sourceDir());
    }

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = tempRoot() + "/" + name;
        writeTextFile(path, bytes);
        return path;
    }
    static tally::db::Database& db() { return tally::OpenSession.SessionDatabase; }
    // The section's stored deals, "board: holdings" with the holdings joined by "|".
    static QStringList stored(int section);
    // Every row of HandRecord and HandEvaluation, for before-and-after comparisons.
    static QStringList allRows();
    // The section's rows of HandRecord and HandEvaluation.
    static QStringList rowsOf(int section);
    static int evaluations(int section);

    // A hand of the DUP and DGE files: the suit markers each followed by the suit's cards.
    static QByteArray markedHand(const QStringList& holdings, int seat);
    static QByteArray dupRecord(const QStringList& holdings, const QByteArray& board);
    static QByteArray dgeRecord(const QStringList& holdings);
    // The two-digit card numbers of North, East and South, then 50 filler bytes.
    static QByteArray briRecord(const QList<int>& cards);
    // A PBN game of board and deal, and the 20 lines of a double-dummy table giving every seat
    // `tricks` in every strain.
    static QByteArray pbnGame(int board, const QString& deal);
    static QByteArray table(int tricks, const QByteArray& notrump = "NT");
    // A CSV line of the deal and board.
    static QByteArray csvLine(const QString& deal, int board);

    QStringList deals; // dealer's deals, "N:..." texts
    LetterSections letters;
    const tally::SessionSections::ScopedInstall lettersInstalled{letters};
};

} // namespace tmtest
