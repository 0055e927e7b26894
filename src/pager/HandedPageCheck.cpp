/*
 * Judges a page message from another copy and converts it into a queue item. The conversion checks
 * nothing itself, so refusal() has to pass the message first.
 */
#include "pager/HandedPageCheck.h"

#include "pager/HandOverMessages.h"

#include <algorithm>

namespace tally {

std::optional<quint64> HandedPageCheck::pageId(const QJsonObject& message) {
    return HandOverMessages::id(message, HandOverMessages::kPage);
}

HandedPageCheck::Refusal HandedPageCheck::refusal(const QJsonObject& message) const {
    const QString pager = message.value(HandOverMessages::kPager).toString();
    // Tested first, so the list refusal below can quote the number whole; here at most 20
    // characters of the peer's text enter the reason.
    if (!IsPagerNumber(pager))
        return {QStringLiteral("a page for the pager number \"") + pager.left(20) +
                    QStringLiteral("\", which is no pager number"),
                true};
    // Exactly 200 characters pass and 201 are refused; a missing message reads as empty and
    // passes.
    if (message.value(HandOverMessages::kMessage).toString().size() > kLongestMessage)
        return {QStringLiteral("a page message longer than %1 characters").arg(kLongestMessage),
                true};
    if (std::none_of(m_pagers.begin(), m_pagers.end(),
                     [&pager](const PagerEntry& entry) { return entry.pagerNumber == pager; }))
        return {QStringLiteral("a page for pager ") + pager +
                    QStringLiteral(", which the pager list does not hold"),
                false};
    return {};
}

HandedPage HandedPageCheck::page(const QJsonObject& message) {
    HandedPage handed;
    // Unreadable fields get defaults instead of failing: the id becomes 0 and the queued time the
    // start of 1970.
    handed.id = pageId(message).value_or(0);
    handed.item = {message.value(HandOverMessages::kPager).toString(),
                   message.value(HandOverMessages::kMessage).toString(),
                   QDateTime::fromMSecsSinceEpoch(
                       qint64(HandOverMessages::id(message, HandOverMessages::kQueued).value_or(0)))};
    handed.test = message.value(HandOverMessages::kTest).toBool();
    return handed;
}

} // namespace tally
