#pragma once

#include "common/PagerList.h"
#include "pager/cQueue.h"

#include <QJsonObject>

#include <optional>
#include <vector>

namespace tally {

// A page another copy handed over: the id its copy knows it by, the page and whether it is a
// test message.
struct HandedPage {
    quint64 id = 0;
    cQueueItem item;
    bool test = false;
};

// Whether a page handed over is taken: only for a pager of the pager list, with a pager number
// and a message no longer than the program makes.
class HandedPageCheck final {
public:
    // The longest page message taken; the program's own (a director call, a test message) are
    // far shorter in every language.
    static constexpr qsizetype kLongestMessage = 200;

    // Why a page is refused; `why` is empty for one that is taken.
    struct Refusal {
        QString why;
        // No copy of the program hands such a page over (no pager number, too long a
        // message); a page for a pager the list does not hold may come from one whose list
        // differs a moment.
        bool byNoCopy = false;
    };

    explicit HandedPageCheck(std::vector<PagerEntry> pagers) : m_pagers(std::move(pagers)) {}

    // The id of the page `message` hands over; none when it hands over no page.
    static std::optional<quint64> pageId(const QJsonObject& message);
    Refusal refusal(const QJsonObject& message) const;
    static HandedPage page(const QJsonObject& message);

private:
    const std::vector<PagerEntry> m_pagers;
};

} // namespace tally
