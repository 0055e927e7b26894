#include "session/intake/IntakeNeighbours.h"

namespace tally {

namespace {

class NoTransmitter final : public PagerMessages {
public:
    // Makes queuePagerMessages log and return before it queues.
    bool takesPages() const override { return false; }
    void enqueue(const QString&, const QString&) override {}
    void startSending() override {}
};

class NoHandRecordServices final : public HandRecordServices {
public:
    void evaluate(SectionId, int16_t) override {}
    void send(SectionId, QString&, int16_t, int16_t) override {}
};

} // namespace

PagerMessages& PagerMessages::fallback() {
    static NoTransmitter none;
    return none;
}

HandRecordServices& HandRecordServices::fallback() {
    static NoHandRecordServices none;
    return none;
}

} // namespace tally
