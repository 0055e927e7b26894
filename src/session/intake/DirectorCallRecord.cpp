/*
 * Answers a call for the director by queueing work instead of writing rows. The handler reads
 * section, table and round, fixes the time once, and hands these to owed steps that run later:
 * log, sound, call list and pagers. The app item is collected at once, and only for a published
 * section. Paging goes through queuePagerMessages, which marks the pass so that sending can start
 * at its end.
 */
#include "session/intake/DirectorCallRecord.h"

#include "common/Log.h"
#include "common/PagerList.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "platform/Clock.h"
#include "session/EffectiveSettings.h"
#include "session/IntakeViews.h"
#include "session/LiveSessionState.h"
#include "session/SectionTable.h"
#include "session/intake/IntakeNeighbours.h"

namespace tally {

namespace {

// Checks the setting first, then the transmitter, then the section's pagers, so a session without
// paging logs nothing. Each early return is a normal one and leaves PagerMessagesQueued untouched.
void queuePagerMessages(const QString& letter, SectionId section, int16_t table,
                        const QString& time, const QString& recordKey, ReadPassState& pass) {
    if (!GetPagingSystem())
        return;
    PagerMessages& pagers = PagerMessages::current();
    if (!pagers.takesPages()) {
        WriteErrorLog(QStringLiteral("Calling pager error: USB transmitter not found"));
        return;
    }
    const QStringList numbers = GetPagersForSection(section.value, SectionTableLetters());
    if (numbers.isEmpty()) {
        WriteErrorLog(
            QStringLiteral("Calling pager error: No pager has been defined for section ") + letter);
        return;
    }
    // For section A, table 12 at 14:05:09, "%s" becomes "A", "%t" becomes "12" and " (14:05:09)"
    // is appended.
    const QString message = GetText(1177)
                                .replace(QStringLiteral("%s"), letter)
                                .replace(QStringLiteral("%t"), QString::number(table)) +
                            QStringLiteral(" (") + time + u')';
    // The record key goes along with each number, so a step that runs again for the same record
    // does not page twice.
    for (const QString& number : numbers)
        pagers.enqueueForRecord(number, message, recordKey);
    pass.PagerMessagesQueued = true;
}

} // namespace

RecordOutcome HandleDirectorCallRecord(const IntakeRecord& record) {
    return HandleRecord(
        QStringLiteral("HandleDirectorCallRecord"), kDirectorCallStep, false,
        [&](RecordOutcome& outcome) {
            const SectionId section = RequireSection(record);
            const int16_t table = record.table;
            // Read before any step is owed, so a record too short to have b4 fails without a log
            // line, sound or page.
            const int16_t round = int16_t(record.b(4));
            const QString letter = RunningSession.SectionTable[section].Letter;
            // Taken once, so the list, the pager message and the app item show the same time even
            // when a step runs late.
            const QString time = Clock::current().now().time().toString(QStringLiteral("HH:mm:ss"));
            const QString key = record.key;

            // Nothing of a call is in the session file: the director learns of it only through
            // these steps, so each is owed until done. The page counts as done once the pager
            // holds it.
            outcome.owe(QStringLiteral("program log"), [=](ReadPassState&) {
                // Section A, table 12, round 3 gives "A12, ", text 419, "3:  " and text 776. The
                // lambda copies its values because it runs after this handler has returned.
                WriteProgramLog(letter + QString::number(table) + QStringLiteral(", ") +
                                GetText(419) + QString::number(round) + QStringLiteral(":  ") +
                                GetText(776));
            });
            outcome.owe(QStringLiteral("director-call sound"),
                          [](ReadPassState&) { PlayTDCallSound(); });
            outcome.owe(QStringLiteral("director-call list"), [=](ReadPassState&) {
                DirectorCallList::current().addCallOfRecord(letter, table, round, time, key);
            });
            outcome.owe(QStringLiteral("pager messages"), [=](ReadPassState& pass) {
                queuePagerMessages(letter, section, table, time, key, pass);
            });
            if (IsSectionPublishedToApp(section.value)) {
                AppItem item(AppItemKind::TdCall);
                item.set(QStringLiteral("SectionNo"), QString::number(section.value));
                item.set(QStringLiteral("TableNo"), QString::number(table));
                item.set(QStringLiteral("RoundNo"), QString::number(round));
                item.set(QStringLiteral("CallTime"), time);
                outcome.appItems.PassDirectorCalls << item;
            }
        });
}

} // namespace tally
