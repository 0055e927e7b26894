#pragma once

#include <QByteArray>
#include <QString>
#include <deque>
#include <vector>

namespace tally::sim {

// How the transmitter answers one frame.
enum class Answer {
    Normal,    // "RXOK" in one write
    Lost,      // nothing
    Split,     // "RX" and "OK" in two writes
    LowerCase, // "rxok"
    Late,      // "RXOK", held back until released
};

// Reads "ok", "lost", "split", "lower" or "late"; raises std::invalid_argument otherwise.
Answer ParseAnswer(const QString& text);

// One paging frame as the transmitter took it.
struct PagerFrame {
    QByteArray address;
    QByteArray message;
};

// The paging transmitter as the program sees it through the line: frames of 0x19, "R",
// address, 0x8A, message, 0x18, each answered as its fault says ("RXOK" unless told
// otherwise). Bytes outside a frame are ignored.
class PagerStation {
public:
    // The answers of the frames to come, in order; frames beyond them are answered normally.
    void script(std::vector<Answer> answers);
    // Takes bytes from the program; gives the writes to send back, each one write.
    std::vector<QByteArray> receive(const QByteArray& bytes);
    // The held-back answers, now due.
    std::vector<QByteArray> releaseLate();
    // The oldest held-back answer, now due.
    std::vector<QByteArray> releaseFirstLate();
    int lateCount() const { return static_cast<int>(m_late.size()); }

    const std::vector<PagerFrame>& frames() const { return m_frames; }
    // The most frames that were ever waiting for an answer at once (a late answer waits
    // until released, a lost one for good). A program that paces itself by the answers
    // never makes this more than 1.
    int mostUnanswered() const { return m_mostUnanswered; }

private:
    void frameEnded(std::vector<QByteArray>& writes);

    std::deque<Answer> m_script;
    std::vector<PagerFrame> m_frames;
    std::deque<QByteArray> m_late;
    QByteArray m_partial;
    bool m_inFrame = false;
    int m_unanswered = 0;
    int m_mostUnanswered = 0;
};

} // namespace tally::sim
