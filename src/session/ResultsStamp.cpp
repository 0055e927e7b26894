/*
 * Renews the mark that the session database keeps over its result rows: it joins values of the
 * first and last row into a text of fixed length, hashes that with fresh random bytes and stores
 * both parts as one property. An empty Session property or an empty table ends the work before
 * anything is written.
 */
#include "session/ResultsStamp.h"

#include "common/Aes256.h"
#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"

#include <QByteArray>
#include <QString>

namespace tally {

namespace {

constexpr int kTextLength = 30;
constexpr int kRandomSize = 16;
constexpr int kDigestPart = 16;

// The stamped values of the first or the last row; empty when there is none.
QString rowText(const char* order) {
    db::Recordset row = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "ID", "Section", "Table", "Round", "Board", "PairNS", "PairEW",
                                 "Declarer", "NS/EW", "Contract", "Result"
                          FROM "ReceivedData" ORDER BY "ID" %1 LIMIT 1)")
            .arg(QLatin1String(order)));
    QString text;
    if (row.eof())
        return text;
    for (int field = 0; field < row.fieldCount(); ++field)
        text += row[field].toText();
    return text;
}

} // namespace

void UpdateResultsStamp() {
    db::Database& database = OpenSession.SessionDatabase;
    if (GetDatabaseProperty(database, QStringLiteral("Session")).toString().isEmpty())
        return;
    const QString first = rowText("ASC");
    if (first.isEmpty())
        return;
    // With a single row both queries find it, so its values stand twice. A joined text of 22
    // characters gets eight zeros, and one of 45 loses its last 15.
    const QString text =
        (first + rowText("DESC")).left(kTextLength).leftJustified(kTextLength, u'0');
    const QByteArray random = aes256::randomBytes(kRandomSize);
    // The random bytes also go in front as they are, because a checker needs them to compute the
    // digest again.
    const QByteArray stamp = random + aes256::sha256(random + text.toUtf8()).left(kDigestPart);
    database.setProperty(QStringLiteral("ServerStatus"), stamp);
}

} // namespace tally
