/*
 * Reads the GUIDs that tell session files apart, from an open database or from a path, and settles
 * the path's spelling. Both readers sort by ID, so they agree on which GUID comes first.
 */
#include "database/SessionKey.h"

#include "platform/Error.h"

#include <QFileInfo>

namespace tally {

SessionKey SessionKeyOf(db::Database& session) {
    SessionKey key{session.name(), {}};
    if (!session.hasTable(QStringLiteral("Session")))
        return key;
    db::Recordset rows =
        session.openForwardOnly(QStringLiteral(R"(SELECT "GUID" FROM "Session" ORDER BY "ID")"));
    for (; !rows.eof(); rows.moveNext())
        key.guids << rows[QStringLiteral("GUID")].toText();
    return key;
}

QString SessionKeyPath(const QString& file) {
    const QFileInfo info(file);
    // Qt gives an empty canonical path for a file that does not exist, hence the fallback.
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? info.absoluteFilePath() : real;
}

std::optional<QString> SessionIdentityOfFile(const QString& path) {
    try {
        db::OpenOptions options;
        options.requiredTables = {QStringLiteral("Session")};
        db::Database file = db::Database::openUnlessHeld(path, options);
        return file.lookup(QStringLiteral(R"(SELECT "GUID" FROM "Session" ORDER BY "ID" LIMIT 1)"))
            .toText();
    } catch (const TmError&) {
        // Only a TmError becomes nullopt; any other exception reaches the caller.
        return std::nullopt;
    }
}

} // namespace tally
