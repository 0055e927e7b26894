#pragma once

// The saved queries of the session database that every reader of results goes through:
// LastEntryID and ScoreUpload give the current result of every board, the other six count the
// current results per table and round or board for the monitor grids. The open renews them;
// errors go to the caller, except DeleteQuery's. None shows a message.

#include "platform/db/Database.h"

#include <QString>

namespace tally {

// LastEntryID, and ScoreUpload with this computer's filter (every table in program mode 0,
// else the tables of ThisClientID). ScoreUpload lives on SessionDatabase's connection only,
// so every computer of a tournament reads its own tables.
void CreateScoreUploadQueries();
// The six count queries, each left alone when it holds exactly its text already.
void CreateResultCountQueries();
// Creates the saved query on SessionDatabase, or replaces one of that name whose text differs
// in any character.
void CreateOrReplaceQuery(const QString& name, const QString& sql);
// Deletes the saved query; every error (no such query included) is ignored.
void DeleteQuery(db::Database& database, const QString& name);
// True when a saved query of that name exists, compared without regard to case.
bool QueryExists(db::Database& database, const QString& name);

} // namespace tally
