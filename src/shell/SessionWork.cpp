#include "shell/SessionWork.h"

#include "session/LiveSessionState.h"
#include "session/intake/ReadPass.h"
#include "session/intake/SessionStatus.h"
#include "session/provisioning/PlayerNameSending.h"
#include "session/provisioning/TableUpdateRequests.h"

namespace tally {

void ReadPassIntake::setServerReadStatus(int16_t state) {
    SetServerReadStatus(state);
}

bool ReadPassIntake::retrievalActive() const {
    return RunningSession.DataRetrievalActive;
}

bool ReadPassIntake::readServerData(bool& sessionFinished) {
    return ReadServerData(sessionFinished);
}

void ReadPassIntake::sessionEndActedOn() {
    SessionEndActedOn();
}

bool SessionTableUpdates::hasPendingTableUpdates() {
    return HasPendingTableUpdates();
}

void SessionTableUpdates::processTableUpdateRequests() {
    ProcessTableUpdateRequests();
}

QList<int16_t> SessionTableUpdates::sendUpdatedPlayerNames(bool quiet) {
    // A name whose command went unanswered keeps its mark and goes again on a later tick: the
    // sections already passed on are uploaded all the same.
    const UpdatedNameSections sent = SendUpdatedPlayerNames(quiet);
    QList<int16_t> sections;
    sections.reserve(static_cast<qsizetype>(sent.sections.size()));
    for (const SectionId section : sent.sections)
        sections << section.value;
    return sections;
}

} // namespace tally
