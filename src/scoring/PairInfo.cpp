/*
 * Stores the pairs of a scoring run and turns their running totals into ranking values. The pairs
 * lie in one vector in order of arrival, and two hashes map section with key, or key alone, to
 * positions in it. Totals grow through AddToPairTotal while boards are scored; SetRankingValue has
 * to come after that, and RanksAhead compares what it set. SortItemCollection works apart from the
 * collection, on copies ordered by the text PairProperty gives.
 */
#include "scoring/PairInfo.h"

#include "platform/Error.h"
#include "platform/VbHelpers.h"

namespace tally {

namespace {

[[noreturn]] void noPair(const QString& key) {
    throw TmError(5, QStringLiteral("Invalid procedure call or argument: no pair %1").arg(key),
                  QStringLiteral("colPairs"));
}

} // namespace

bool PairCollection::add(cPairInfo pair) {
    const SectionKey key{pair.SectionId, pair.Key};
    if (m_index.contains(key))
        return false;
    // The size before the push is the position the new pair will take. The hashes hold positions,
    // not pointers, because the vector may move its pairs as it grows; for the same reason
    // SectionId and Key must not change once a pair is in.
    m_index.insert(key, m_pairs.size());
    if (!m_firstByKey.contains(pair.Key))
        m_firstByKey.insert(pair.Key, m_pairs.size());
    m_pairs.push_back(std::move(pair));
    return true;
}

// The pointer is good until the next add, which may move the vector's contents.
cPairInfo* PairCollection::find(int16_t section, const QString& key) {
    const auto found = m_index.constFind(SectionKey{section, key});
    return found == m_index.cend() ? nullptr : &m_pairs[*found];
}

cPairInfo& PairCollection::at(int16_t section, const QString& key) {
    cPairInfo* const pair = find(section, key);
    if (!pair)
        noPair(QStringLiteral("%1 of section %2").arg(key, QString::number(section)));
    return *pair;
}

cPairInfo& PairCollection::operator[](const QString& key) {
    const auto found = m_firstByKey.constFind(key);
    if (found == m_firstByKey.cend())
        noPair(key);
    return m_pairs[*found];
}

void AddToPairTotal(cPairInfo& pair, const ExactScore& value) {
    pair.ExactIMPS += value;
    // Derived anew from the exact sum, so rounding errors do not build up from board to board.
    pair.PairIMPS = pair.ExactIMPS.toDouble();
}

bool SetRankingValue(cPairInfo& pair, int16_t scoreMethod) {
    if (scoreMethod == 1) {
        // With 13 match points over two boards of a group with top 10, PairMaxImps is 20 and the
        // value is 13 * 100 / 20 = 65. A zero top is caught before it can divide.
        const ExactScore top = ExactScore::hundredths(pair.PairMaxImps);
        pair.ExactPairScore = top.isZero() ? ExactScore() : pair.ExactIMPS * ExactScore(100) / top;
    } else if (scoreMethod >= 2 && scoreMethod <= 4)
        pair.ExactPairScore = pair.ExactIMPS;
    else
        return false;
    pair.PairScore = pair.ExactPairScore.toDouble();
    return true;
}

bool RanksAhead(const cPairInfo& pair, const cPairInfo& other) {
    // Strictly greater: of two equal pairs neither is ahead, which a stable sort needs to leave
    // them in their order.
    return pair.ExactPairScore > other.ExactPairScore;
}

QString PairProperty(const cPairInfo& pair, const QString& propertyName) {
    const auto number = [](double value) { return QString::number(value, 'g', 17); };
    if (propertyName == QLatin1String("Key"))
        return pair.Key;
    if (propertyName == QLatin1String("GroupId"))
        return QString::number(pair.GroupId);
    if (propertyName == QLatin1String("GroupDirection"))
        return pair.GroupDirection;
    if (propertyName == QLatin1String("SectionId"))
        return QString::number(pair.SectionId);
    if (propertyName == QLatin1String("PairID"))
        return QString::number(pair.PairID);
    if (propertyName == QLatin1String("PairIMPS"))
        return number(pair.PairIMPS);
    if (propertyName == QLatin1String("PairMaxImps"))
        return number(pair.PairMaxImps);
    if (propertyName == QLatin1String("PairName"))
        return pair.PairName;
    if (propertyName == QLatin1String("PairScore"))
        return number(pair.PairScore);
    if (propertyName == QLatin1String("NbrOfBoards"))
        return QString::number(pair.NbrOfBoards);
    if (propertyName == QLatin1String("SessionGUID"))
        return pair.SessionGUID;
    if (propertyName == QLatin1String("RankNumber"))
        return QString::number(pair.RankNumber);
    throw TmError(
        ErrorNumber::PropertyNotSupported,
        QStringLiteral("Object doesn't support this property or method: %1").arg(propertyName),
        QStringLiteral("SortItemCollection"));
}

std::vector<cPairInfo> SortItemCollection(const std::vector<cPairInfo>& pairs,
                                          const QString& propertyName, bool compareNumeric,
                                          bool ascending) {
    const auto less = [compareNumeric](const QString& a, const QString& b) {
        if (compareNumeric)
            return Val(QString(a).replace(u',', u'.')) < Val(QString(b).replace(u',', u'.'));
        // As text "10" comes before "9", so numbers sorted this way end up grouped but not in
        // numeric order.
        return a < b; // by character code
    };
    std::vector<cPairInfo> sorted;
    std::vector<QString> values;
    for (const cPairInfo& pair : pairs) {
        const QString v = PairProperty(pair, propertyName);
        size_t at = 0;
        // Steps past equal values too, so a later pair lands behind its equals in both directions:
        // descending, a new 5 goes between the 5 and the 3 already there.
        while (at < sorted.size() && !(ascending ? less(v, values[at]) : less(values[at], v)))
            ++at;
        sorted.insert(sorted.begin() + long(at), pair);
        // The two vectors must stay in step, since values[at] stands for sorted[at].
        values.insert(values.begin() + long(at), v);
    }
    return sorted;
}

} // namespace tally
