/*
 * Converts app items and replies to JSON objects and back, and packs messages into frames that
 * start with their length. One table gives each item kind its class name and its ordered property
 * names; an item stores its texts by position in that list, so lookups, writing and reading all go
 * through the table. Incoming data that breaks the expected form raises a TmError, while a frame
 * that has not fully arrived is answered with nullopt.
 */
#include "common/AppWire.h"

#include "platform/Error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>
#include <array>

namespace tally {

namespace {

struct ItemClass {
    AppItemKind kind;
    const char* name;
    QStringList properties;
};

// Gives 18 names: the two numbers, then four suits for each seat, so NorthSpadesHolding is at
// index 2 and EastSpadesHolding at 2 + 2 * 4 = 10. The seats run North, South, East, West here,
// unlike in the analysis list.
QStringList handRecordProperties() {
    QStringList names{QStringLiteral("SectionNo"), QStringLiteral("BoardNo")};
    for (const char* seat : {"North", "South", "East", "West"})
        for (const char* suit : {"Spades", "Hearts", "Diamonds", "Clubs"})
            names << QString::fromLatin1(seat) + QString::fromLatin1(suit) +
                         QStringLiteral("Holding");
    return names;
}

// Gives 26 names: the two numbers, then six values for each of the four seats, so EastNotrump is
// at index 2 + 6 = 8.
QStringList boardAnalysisProperties() {
    QStringList names{QStringLiteral("SectionNo"), QStringLiteral("BoardNo")};
    for (const char* seat : {"North", "East", "South", "West"}) {
        for (const char* strain : {"Notrump", "Spades", "Hearts", "Diamonds", "Clubs", "Hcp"})
            names << QString::fromLatin1(seat) + QString::fromLatin1(strain);
    }
    return names;
}

// The rows must stand in the order of the AppItemKind values, because itemClass uses the kind as
// an index. The table is built at the first call and then stays, so references to its property
// lists remain valid.
const std::array<ItemClass, 9>& itemClasses() {
    static const std::array<ItemClass, 9> classes{{
        {AppItemKind::Section,
         "SectionItem",
         {"SectionNo", "SectionLetters", "ScoringGroup", "WinnerCount", "ScoringKind"}},
        {AppItemKind::Player,
         "PlayerItem",
         {"SectionNo", "PairNo", "PlayerInPair", "PairSide", "PlayerNo", "PlayerName",
          "SessionGUID"}},
        {AppItemKind::Movement,
         "MovementItem",
         {"SectionNo", "PairNo", "PairSide", "RoundNo", "OpponentNo", "OpponentSide", "TableNo",
          "SeatSide", "BoardList"}},
        {AppItemKind::HandRecord, "HandRecordItem", handRecordProperties()},
        {AppItemKind::BoardAnalysis, "BoardAnalysisItem", boardAnalysisProperties()},
        {AppItemKind::BoardResult,
         "BoardResultItem",
         {"SectionNo", "PairNo", "PairSide", "BoardNo", "RoundNo", "ContractLevel", "Strain",
          "Doubling", "Tricks", "DeclarerDirection", "Lead", "Score", "PlayedSide", "FixedValue",
          "SuspiciousMark"}},
        {AppItemKind::BoardPercentage,
         "BoardPercentageItem",
         {"SectionNo", "PairNo", "PairSide", "BoardNo", "Percentage", "UnusualScore"}},
        {AppItemKind::SessionRanking,
         "SessionRankingItem",
         {"SectionNo", "PairNo", "PairSide", "Rank", "Score"}},
        {AppItemKind::TdCall, "TdCallItem", {"SectionNo", "RoundNo", "TableNo", "CallTime"}},
    }};
    return classes;
}

// The index is not checked: a new kind needs its row here, at the position of its value.
const ItemClass& itemClass(AppItemKind kind) {
    return itemClasses()[static_cast<size_t>(kind)];
}

TmError badMessage(const QString& what) {
    return TmError(ErrorNumber::InvalidArgument, what);
}

} // namespace

QString AppItemClassName(AppItemKind kind) {
    return QString::fromLatin1(itemClass(kind).name);
}

// The match is exact, including case; an unknown name gives nullopt, and fromJson makes an error
// of it.
std::optional<AppItemKind> AppItemKindNamed(const QString& className) {
    for (const ItemClass& cls : itemClasses())
        if (className == QLatin1String(cls.name))
            return cls.kind;
    return std::nullopt;
}

const QStringList& AppItemProperties(AppItemKind kind) {
    return itemClass(kind).properties;
}

// One slot for each property from the start, so every index found in the property list is also
// valid in m_values.
AppItem::AppItem(AppItemKind kind) : m_kind(kind) {
    m_values.resize(AppItemProperties(kind).size());
}

// An unknown property reads as an empty text, just like one never set; only set raises for it.
QString AppItem::value(const QString& property) const {
    const qsizetype index = AppItemProperties(m_kind).indexOf(property);
    return index < 0 ? QString() : m_values.at(index);
}

void AppItem::set(const QString& property, const QString& text) {
    const qsizetype index = AppItemProperties(m_kind).indexOf(property);
    if (index < 0)
        throw badMessage(
            QStringLiteral("%1 has no property %2").arg(AppItemClassName(m_kind), property));
    m_values[index] = text;
}

// Writes every property of the class, those never set included, so the reader gets the complete
// list of names.
QJsonObject AppItem::toJson() const {
    QJsonObject object{{QStringLiteral("Class"), AppItemClassName(m_kind)}};
    const QStringList& names = AppItemProperties(m_kind);
    for (qsizetype i = 0; i < names.size(); ++i)
        object.insert(names.at(i), m_values.at(i));
    return object;
}

// A missing or non-text "Class" becomes an empty name and ends in the unknown class error.
// Properties absent from the object stay empty, while one the class does not have raises through
// set.
AppItem AppItem::fromJson(const QJsonObject& object) {
    const QString className = object.value(QStringLiteral("Class")).toString();
    const std::optional<AppItemKind> kind = AppItemKindNamed(className);
    if (!kind)
        throw badMessage(QStringLiteral("Unknown item class \"%1\"").arg(className));
    AppItem item(*kind);
    for (auto it = object.begin(); it != object.end(); ++it) {
        // No property list contains "Class", so set would raise for it.
        if (it.key() == QLatin1String("Class"))
            continue;
        // Values travel as texts only: "RoundNo": "3" is accepted, "RoundNo": 3 raises.
        if (!it.value().isString())
            throw badMessage(QStringLiteral("%1.%2 is not a text").arg(className, it.key()));
        item.set(it.key(), it.value().toString());
    }
    return item;
}

QJsonObject AppReply::toJson() const {
    return {{QStringLiteral("Success"), success},
            {QStringLiteral("ReplyText"), replyText},
            {QStringLiteral("Errors"), QJsonArray::fromStringList(errors)}};
}

// Only "Success" is required. "ReplyText" and "Errors" may be missing or null and then come out
// empty, but a value of another type raises instead of being converted.
AppReply AppReply::fromJson(const QJsonObject& object) {
    const QJsonValue success = object.value(QStringLiteral("Success"));
    if (!success.isBool())
        throw badMessage(QStringLiteral("The reply has no Boolean \"Success\""));
    AppReply reply;
    reply.success = success.toBool();
    const QJsonValue text = object.value(QStringLiteral("ReplyText"));
    if (!text.isUndefined() && !text.isNull() && !text.isString())
        throw badMessage(QStringLiteral("The reply's \"ReplyText\" is not a text"));
    reply.replyText = text.toString();
    const QJsonValue errors = object.value(QStringLiteral("Errors"));
    if (!errors.isUndefined() && !errors.isNull() && !errors.isArray())
        throw badMessage(QStringLiteral("The reply's \"Errors\" is not a list"));
    for (const QJsonValue& error : errors.toArray()) {
        if (!error.isString())
            throw badMessage(
                QStringLiteral("The reply's \"Errors\" holds a value that is not a text"));
        reply.errors << error.toString();
    }
    return reply;
}

// The length is four bytes, most significant first, and counts the body alone: a body of 7 bytes
// is announced as 0, 0, 0, 7 and makes a frame of 11 bytes.
QByteArray FrameMessage(const QJsonObject& message) {
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    QByteArray frame(4, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

// Takes at most one message from the front of the buffer, which may hold several, so callers
// repeat until nullopt. That answer leaves the buffer as it was, ready for more bytes.
std::optional<QJsonObject> MessageReader::next() {
    if (m_buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    // Tested before waiting for the body, so an oversized announcement raises at once instead of
    // letting the buffer grow towards it.
    if (length > kMaxMessage)
        throw badMessage(QStringLiteral("A message announces %1 bytes").arg(length));
    // The first check guarantees four bytes, so the subtraction cannot wrap. With 7 announced and
    // 10 bytes buffered, 6 is less than 7 and the message has to wait.
    if (static_cast<quint32>(m_buffer.size()) - 4 < length)
        return std::nullopt;
    const QByteArray body = m_buffer.mid(4, length);
    // Removed before parsing, so a body that raises below is already gone and the next call begins
    // at the following frame.
    m_buffer.remove(0, 4 + length);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // An announced length of 0 also ends here, since an empty body is not valid JSON.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw badMessage(
            QStringLiteral("A message is not a JSON object: %1").arg(error.errorString()));
    return document.object();
}

} // namespace tally
