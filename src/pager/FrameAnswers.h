#pragma once

#include <QDateTime>
#include <deque>

namespace tally {

// The frames written to the transmitter whose answer has not been taken, oldest first, and
// which of them an answer belongs to. The answers carry nothing that tells whose they are, but
// the transmitter answers its frames in order, so each answer is the oldest frame's. A frame
// given up may have lost its answer for good, though: an answer that comes promptly after the
// write of the first frame not given up is that frame's, and the given-up frames before it
// are taken as never to be answered. Any other answer is the oldest frame's, given up or not,
// so an answer that comes long after its frame was given up never acknowledges a later frame.
class FrameAnswers {
public:
    // How soon after its frame's write an answer is taken as prompt. A transmitter answers
    // within some hundred milliseconds; a given-up frame's answer that comes within this time
    // after the next frame's write cannot be told from that frame's own.
    static constexpr qint64 kPromptAnswerMs = 1000;

    // A frame was written at `at`; it awaits its answer.
    void written(const QDateTime& at);
    // The newest frame's answer is overdue: it and every frame before it are given up.
    void giveUp();
    // An answer arrived at `at`; it is taken for one frame. An answer with no frame waiting
    // is nobody's.
    void answered(const QDateTime& at);
    // No frame waits for an answer: the newest one written was answered.
    bool settled() const { return m_frames.empty(); }
    // The transmitter went away: no answer can come any more.
    void clear() { m_frames.clear(); }

private:
    struct Frame {
        QDateTime written;
        bool givenUp = false;
    };
    std::deque<Frame> m_frames;
};

} // namespace tally
