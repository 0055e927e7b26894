#pragma once

#include "database/SessionHandle.h"
#include "fixtures/SessionBuilder.h"

#include <gtest/gtest.h>

namespace tmtest {

// A test with a session database open in the process-wide handle (the harness closes it after
// the test).
class OpenSessionTest : public ::testing::Test {
protected:
    QString openSession(const SessionBuilder& builder = SessionBuilder().mitchell(3)) {
        const QString path = builder.build();
        tally::OpenSession.SessionDatabase = tally::db::Database::open(path);
        tally::OpenSession.SessionOpen = true;
        return path;
    }
};

} // namespace tmtest
