/*
 * Checks the 32-byte stamp that UpdateResultsStamp stores in the ServerStatus property: 16 random
 * bytes, then the first half of a SHA-256 over those bytes and a text made from the received
 * results. The tests fill ReceivedData, renew the stamp and read it back through the sqlite3 and
 * openssl programs, so neither the reading nor the hash relies on the code under test. Both
 * programs must be on the path.
 */
#include "session/ResultsStamp.h"

#include "ProvisioningFixture.h"
#include "support/ErrorNumber.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::db;
using tmtest::SessionBuilder;

namespace {

class ResultsStamp : public tmtest::Provisioning {
protected:
    Database& openSession() {
        return session(SessionBuilder()
                           .mitchell(6)
                           .property("Session", 10, "Club night")
                           .property("ServerStatus", 11, QByteArray(32, '\0')));
    }
    static void addRow(Database& db, const QString& values) {
        db.execute(QStringLiteral(R"(INSERT INTO "ReceivedData" ("ID", "Section", "Table", "Round",
                                     "Board", "PairNS", "PairEW", "Declarer", "NS/EW", "Contract",
                                     "Result") VALUES (%1))")
                       .arg(values));
    }
    // The stamp as the sqlite3 program reads it from the file.
    static QByteArray storedStamp(Database& db) {
        // hex() carries the binary value through the program's text output unchanged; trimming
        // takes off the line end before the digits are turned back into bytes.
        QProcess sqlite;
        sqlite.start("sqlite3", {db.name(), "SELECT hex(Value) FROM MSysDbProperties "
                                            "WHERE Name='ServerStatus'"});
        EXPECT_TRUE(sqlite.waitForFinished(30000));
        return QByteArray::fromHex(sqlite.readAllStandardOutput().trimmed());
    }
    // SHA-256 as the openssl program computes it.
    static QByteArray opensslSha256(const QByteArray& data) {
        QProcess openssl;
        openssl.start("openssl", {"dgst", "-sha256", "-binary"});
        openssl.write(data);
        // openssl hashes its input up to the end of the stream, so without this close it would
        // wait until the timeout.
        openssl.closeWriteChannel();
        EXPECT_TRUE(openssl.waitForFinished(30000));
        return openssl.readAllStandardOutput();
    }
    // Checks the stamp as another program would and gives its random part.
    static QByteArray checkStamp(const QByteArray& stamp, const QByteArray& text) {
        EXPECT_EQ(stamp.size(), 32);
        const QByteArray random = stamp.left(16);
        EXPECT_EQ(stamp.mid(16).toHex(), opensslSha256(random + text).left(16).toHex());
        return random;
    }
};

} // namespace

TEST_F(ResultsStamp, CoversTheFirstAndLastRowsAndIsNewAtEveryRenewal) {
    Database& db = openSession();
    // Row 1 gives 18 characters, "1152726112261N4 S=", and row 3 fills the remaining 12 with
    // "3162831414EW", so its contract and result are cut off. Row 2 leaves no trace in the text.
    addRow(db, "1, 1, 5, 2, 7, 261, 12, 261, 'N', '4 S', '='");
    addRow(db, "2, 1, 5, 2, 8, 261, 12, 12, 'E', '3 NT', '+1'");
    addRow(db, "3, 1, 6, 2, 8, 3, 14, 14, 'EW', '3 NT x', '-2'");
    // The first row's values, then the last row's, cut to 30 characters.
    const QByteArray text = "1152726112261N4 S="
                            "3162831414EW";
    UpdateResultsStamp();
    const QByteArray first = checkStamp(storedStamp(db), text);
    UpdateResultsStamp();
    const QByteArray second = checkStamp(storedStamp(db), text);
    EXPECT_NE(first, second);

    // One row, partly empty, is both the first and the last; the text is padded with "0".
    db.execute(R"(DELETE FROM "ReceivedData" WHERE "ID">1)");
    // NULL and empty fields add nothing: the row shrinks to 11 characters, twice that is 22, and
    // eight zeros fill up to 30.
    db.execute(R"(UPDATE "ReceivedData" SET "PairNS"=NULL, "Contract"=NULL, "Result"='')");
    UpdateResultsStamp();
    checkStamp(storedStamp(db), "1152712261N"
                                "1152712261N"
                                "00000000");
}

TEST_F(ResultsStamp, IsKeptWithoutASessionOrResultsAndNeedsItsProperty) {
    Database& db = openSession();
    const QByteArray untouched(32, '\0');
    UpdateResultsStamp(); // no result yet
    EXPECT_EQ(storedStamp(db), untouched);

    addRow(db, "1, 1, 5, 2, 7, 261, 12, 261, 'N', '4 S', '='");
    // An empty name counts as no session, so the row just added does not lead to a stamp.
    db.setProperty("Session", "");
    UpdateResultsStamp();
    EXPECT_EQ(storedStamp(db), untouched);

    db.setProperty("Session", "Club night");
    db.execute(R"(DELETE FROM "MSysDbProperties" WHERE "Name"='ServerStatus')");
    EXPECT_EQ(tmtest::errorNumberOf([] { UpdateResultsStamp(); }), ErrorNumber::ItemNotFound);
}
