/*
 * Cuts the program's byte stream into paging frames and decides what goes back for each. The
 * parser keeps its place between calls, so a frame may arrive in pieces. A complete frame is
 * recorded, counted as unanswered and answered by the next entry of the script. Late answers wait
 * in a queue until the owner calls a release method, as there is no clock here.
 */
#include "pager/PagerStation.h"

#include <stdexcept>

namespace tally::sim {

namespace {

constexpr char kLead = 0x19;
constexpr char kSeparator = static_cast<char>(0x8A);
constexpr char kEnd = 0x18;

} // namespace

Answer ParseAnswer(const QString& text) {
    if (text == QLatin1String("ok"))
        return Answer::Normal;
    if (text == QLatin1String("lost"))
        return Answer::Lost;
    if (text == QLatin1String("split"))
        return Answer::Split;
    if (text == QLatin1String("lower"))
        return Answer::LowerCase;
    if (text == QLatin1String("late"))
        return Answer::Late;
    throw std::invalid_argument("unknown answer \"" + text.toStdString() +
                                "\": ok, lost, split, lower or late");
}

void PagerStation::script(std::vector<Answer> answers) {
    m_script.assign(answers.begin(), answers.end());
}

std::vector<QByteArray> PagerStation::receive(const QByteArray& bytes) {
    std::vector<QByteArray> writes;
    for (const char byte : bytes) {
        // A lead byte inside a frame starts over: the unfinished frame is dropped, neither
        // recorded nor answered.
        if (byte == kLead) {
            m_inFrame = true;
            m_partial.clear();
        } else if (!m_inFrame) {
            continue;
        } else if (byte == kEnd) {
            m_inFrame = false;
            frameEnded(writes);
        } else {
            m_partial.append(byte);
        }
    }
    return writes;
}

void PagerStation::frameEnded(std::vector<QByteArray>& writes) {
    const qsizetype separator = m_partial.indexOf(kSeparator);
    if (!m_partial.startsWith('R') || separator < 0)
        return; // not a paging frame: the transmitter says nothing
    // For "R12", 0x8A, "Hi" the separator is at 3, so the address is the two bytes from 1 and the
    // message starts at 4.
    m_frames.push_back({m_partial.mid(1, separator - 1), m_partial.mid(separator + 1)});
    ++m_unanswered;
    // Taken before the answer is chosen, so even a frame answered at once brings the peak to 1.
    m_mostUnanswered = std::max(m_mostUnanswered, m_unanswered);

    const Answer answer = m_script.empty() ? Answer::Normal : m_script.front();
    if (!m_script.empty())
        m_script.pop_front();
    switch (answer) {
    case Answer::Normal:
        writes.push_back("RXOK");
        break;
    case Answer::Lost:
        break; // never answered: the program goes on without it
    case Answer::Split:
        writes.push_back("RX");
        writes.push_back("OK");
        break;
    case Answer::LowerCase:
        writes.push_back("rxok");
        break;
    case Answer::Late:
        // Returns past the decrement below: the frame counts as waiting until its answer is
        // released.
        m_late.push_back("RXOK");
        return;
    }
    --m_unanswered;
}

std::vector<QByteArray> PagerStation::releaseLate() {
    std::vector<QByteArray> due(m_late.begin(), m_late.end());
    m_late.clear();
    m_unanswered = std::max(m_unanswered - static_cast<int>(due.size()), 0);
    return due;
}

std::vector<QByteArray> PagerStation::releaseFirstLate() {
    if (m_late.empty())
        return {};
    std::vector<QByteArray> due{m_late.front()};
    m_late.pop_front();
    m_unanswered = std::max(m_unanswered - 1, 0);
    return due;
}

} // namespace tally::sim
