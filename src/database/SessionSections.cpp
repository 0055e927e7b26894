/*
 * Answers section queries with an error while no section table is installed, through one stateless
 * object built on first use.
 */
#include "database/SessionSections.h"

#include "platform/Error.h"

namespace tally {

namespace {

class NoSectionTable final : public SessionSections {
public:
    QString letterOf(int) const override { fail(); }
    int16_t groupOf(int) const override { fail(); }
    bool isOneWinnerSection(int16_t) const override { fail(); }

private:
    // As it never returns, the three overrides need no return value.
    [[noreturn]] static void fail() {
        throw TmError(ErrorNumber::ObjectVariableNotSet,
                      QStringLiteral("Object variable not set: no section table"));
    }
};

} // namespace

SessionSections& SessionSections::fallback() {
    static NoSectionTable none;
    return none;
}

} // namespace tally
