#pragma once

#include "database/SessionHandle.h"
#include "fixtures/SessionBuilder.h"

#include <gtest/gtest.h>

namespace tmtest {

// A test with a session database open in the process-wide handle, reset after the test.
class OpenSessionTest : public ::testing::Test {
protected:
    QString openSession(const SessionBuilder& builder = SessionBuilder().mitchell(3)) {
        const QString path = builder.build();
        tally::SessionDatabase = tally::db::Database::open(path);
        tally::SessionOpen = true;
        return path;
    }

    void TearDown() override {
        tally::SessionDatabase = tally::db::Database();
        tally::SessionOpen = false;
    }
};

} // namespace tmtest
