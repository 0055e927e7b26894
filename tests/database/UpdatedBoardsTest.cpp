/*
 * Checks that marking a board as updated for one section also marks it for the other sections of
 * that section's group, and that the marks last until all of them are erased. The first test fills
 * `sections.groups` before it uses the set, because the group found there for a section decides
 * which boards a lookup sees.
 */
#include "database/UpdatedBoards.h"

#include "SessionDatabaseFixture.h"
#include "support/ErrorNumber.h"

using namespace tally;

namespace {

class UpdatedBoardsSet : public tmtest::SessionDatabaseTest {};

} // namespace

TEST_F(UpdatedBoardsSet, ABoardIsRememberedForEverySectionOfItsGroup) {
    sections.groups = {{1, 1}, {2, 1}, {3, 2}};
    cUpdatedBoards boards;
    boards.AddBoardNumber(1, 12);
    EXPECT_TRUE(boards.BoardNumberExists(1, 12));
    EXPECT_TRUE(boards.BoardNumberExists(2, 12));
    EXPECT_FALSE(boards.BoardNumberExists(3, 12));
    EXPECT_FALSE(boards.BoardNumberExists(1, 1));

    // Added through section 2 and looked up through section 1: both are in group 1.
    boards.AddBoardNumber(2, 3);
    EXPECT_TRUE(boards.BoardNumberExists(1, 3));
    EXPECT_FALSE(boards.BoardNumberExists(1, 30)); // "1-3" is not "1-30"
    boards.AddBoardNumber(2, 12);                  // there already
    boards.EraseAllBoardNumbers();
    EXPECT_FALSE(boards.BoardNumberExists(1, 12));
    EXPECT_FALSE(boards.BoardNumberExists(1, 3));
}

TEST_F(UpdatedBoardsSet, ASectionOutsideTheTableIsAnError) {
    cUpdatedBoards boards;
    for (const int16_t section : {0, 79}) {
        EXPECT_EQ(tmtest::errorNumberOf([&] { boards.AddBoardNumber(section, 1); }),
                  ErrorNumber::SubscriptOutOfRange);
        EXPECT_EQ(tmtest::errorNumberOf([&] { boards.BoardNumberExists(section, 1); }),
                  ErrorNumber::SubscriptOutOfRange);
    }
    // Nothing was added: the key of board 1 in group 1 is not there.
    EXPECT_FALSE(boards.BoardNumberExists(1, 1));
}
