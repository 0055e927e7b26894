/*
 * Matches acknowledgements to written frames through one queue: a write appends, a give-up marks,
 * an answer removes from the front.
 */
#include "pager/FrameAnswers.h"

#include <algorithm>

namespace tally {

void FrameAnswers::written(const QDateTime& at) {
    m_frames.push_back({at});
}

void FrameAnswers::giveUp() {
    for (Frame& frame : m_frames)
        frame.givenUp = true;
}

void FrameAnswers::answered(const QDateTime& at) {
    const auto awaited = std::find_if(m_frames.begin(), m_frames.end(),
                                      [](const Frame& frame) { return !frame.givenUp; });
    // With an older frame given up, an answer 300 ms after this write drops both; one after 1500
    // ms drops only the older.
    if (awaited != m_frames.end() && awaited != m_frames.begin() &&
        awaited->written.msecsTo(at) < kPromptAnswerMs)
        m_frames.erase(m_frames.begin(), awaited); // their answers were lost
    if (!m_frames.empty())
        m_frames.pop_front();
}

} // namespace tally
