#pragma once

#include "basestation/BaseStation.h"
#include "basestation/PtyStation.h"
#include "basestation/StationPort.h"
#include "link/Bytes.h"
#include "link/ServerRecovery.h"
#include "link/WireEncodings.h"
#include "platform/PromptService.h"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace tally {
// Failures show the texts, not the bytes of the object.
inline void PrintTo(const ScoreTexts& score, std::ostream* out) {
    *out << '{' << qPrintable(score.contract) << " | " << qPrintable(score.result) << " | "
         << qPrintable(score.leadCard) << " | " << qPrintable(score.remarks) << " | "
         << qPrintable(score.direction) << '}';
}
} // namespace tally

// A base station that counts the bytes reaching it; the count may be read from any thread.
class CountingStation final : public tally::sim::LineDevice {
public:
    QByteArray receive(const QByteArray& bytes) override {
        received += bytes.size();
        return station.receive(bytes);
    }
    tally::sim::BaseStation station;
    std::atomic<long> received = 0;
};

// Answers the reset verification by typing back the number its prompt shows (or the wrong
// answer given); every other prompt goes to the harness's scripted prompts.
class ResetConfirmingPrompts final : public tally::PromptService {
public:
    explicit ResetConfirmingPrompts(QString wrong = {}) : m_wrong(std::move(wrong)) {}
    tally::PromptResult message(const tally::MessageRequest& request) override;
    std::optional<QString> input(const tally::InputRequest& request) override;
    QString openFile(const tally::FileRequest& request) override;
    QString saveFile(const tally::FileRequest& request) override;
    tally::InputRequest asked;

private:
    QString m_wrong;
};

// Closes the report window as soon as it shows and keeps its text in `text`; when none shows
// during the test, nothing is left pending after it.
void closeReportWhenShown(QString& text);

// Runs the base-station recovery with its reset confirmed and gives its outcome. Checks its
// progress: a sending that starts is told with the count of current results and is told to
// end, each result is told in order, a completed run told every one of them, and without a
// reset no sending is told.
tally::RecoveryOutcome recoverConfirmed();

// A base station in-process on the program's base-station port.
class LinkTest : public testing::Test {
public:
    // The texts of a log file's lines, without their time prefix.
    static QStringList logLines(const QString& fileName);

protected:
    LinkTest() { useStation({}); }

    // Replaces the station; its protocol, firmware and protocol level also become the link's.
    void useStation(tally::sim::StationOptions options);
    void useByteProtocol();
    // A first-generation base station of the byte protocol (firmware "1.0", server type 0).
    static tally::sim::StationOptions ByteStationOptions();

    tally::sim::BaseStation& station() { return *m_station; }
    tally::sim::StationPort& port() { return *m_port; }
    void inject(tally::sim::FaultKind kind, int atByte, int count = 1, uint8_t value = 0) {
        station().inject({kind, atByte, count, value});
    }
    // Injects a fault once the station has executed command `code` for the `nth` time, from
    // the byte after the one that ended that command: its answers are the first it hits.
    void injectAfterCommand(uint8_t code, int nth, tally::sim::Fault fault);
    // Injected after a packet-protocol command without data was executed: every answer is
    // lost from its last byte through the resynchronisations of the five attempts left, so
    // the command fails although the station carried it out; then the line is sound again.
    static tally::sim::Fault lostAnswers() {
        return {tally::sim::FaultKind::MuteAnswer, 1, 1 + 5 * 65};
    }
    // The next command that reaches the station is answered `code` instead of being executed.
    static tally::sim::Fault refusal(uint8_t code) {
        return {tally::sim::FaultKind::ForceResponse, 1, 1, code};
    }

    // Every write on the port, as byte lists.
    std::vector<tally::Bytes> writes() const;

private:
    std::unique_ptr<tally::sim::BaseStation> m_station;
    std::unique_ptr<tally::sim::StationPort> m_port;
};
