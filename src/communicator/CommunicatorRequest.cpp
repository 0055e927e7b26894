/*
 * Describes the app server's request classes as tables of names and turns a filled request into
 * JSON text. An operation name leads to its class, the class fixes which texts and lists a request
 * has, and values are kept by position beside those names. The body is written by hand in table
 * order, because QJsonObject would sort the keys by name.
 */
#include "communicator/CommunicatorRequest.h"

#include "platform/Error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tally {

namespace {

const QString kClub = QStringLiteral("ClubNumber");
const QString kPassword = QStringLiteral("Password");
const QString kGuid = QStringLiteral("SessionGUID");

// A JSON string, as QJsonDocument writes one (it writes no bare values).
QByteArray jsonText(const QString& text) {
    // The text travels in an array of one element, whose brackets are then cut off: Bo gives
    // ["Bo"], six bytes, and the middle four are "Bo" with its quotes and any escapes in place.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Names and values are paired by index, so an item needs a value for each property name of its
// kind. "Class" comes first and is followed by at least a comma per property.
QByteArray itemJson(const AppItem& item) {
    QByteArray out = "{\"Class\":" + jsonText(AppItemClassName(item.kind()));
    const QStringList& names = AppItemProperties(item.kind());
    for (qsizetype i = 0; i < names.size(); ++i)
        out += ',' + jsonText(names.at(i)) + ':' + jsonText(item.values().at(i));
    return out + '}';
}

// The match is exact, case included. The class name serves only the error text.
qsizetype indexOrThrow(const QStringList& names, const QString& name, const QString& className) {
    const qsizetype index = names.indexOf(name);
    if (index < 0)
        throw TmError(ErrorNumber::InvalidArgument,
                      QStringLiteral("%1 has no property %2").arg(className, name));
    return index;
}

} // namespace

const RequestClass& IsSessionAliveRequest() {
    // The order of the names is the order on the wire and differs between classes: here the
    // password precedes the club number, while the board results begin with the club number.
    static const RequestClass cls{QStringLiteral("IsSessionAliveRequest"), {kPassword, kClub}, {}};
    return cls;
}

const RequestClass& CreateSessionRequest() {
    static const RequestClass cls{QStringLiteral("CreateSessionRequest"),
                                  {kGuid, kPassword, kClub, QStringLiteral("SessionName"),
                                   QStringLiteral("Date"), QStringLiteral("Time"),
                                   QStringLiteral("ProgramVersion")},
                                  {}};
    return cls;
}

const RequestClass& FinishSessionRequest() {
    static const RequestClass cls{
        QStringLiteral("FinishSessionRequest"), {kGuid, kPassword, kClub}, {}};
    return cls;
}

const RequestClass& InitializeSessionRequest() {
    static const RequestClass cls{QStringLiteral("InitializeSessionRequest"),
                                  {kGuid, kPassword, kClub},
                                  {QStringLiteral("Sections"), QStringLiteral("Players"),
                                   QStringLiteral("HandRecords"), QStringLiteral("BoardAnalysis"),
                                   QStringLiteral("Movement")}};
    return cls;
}

const RequestClass& RetrieveSessionRequest() {
    static const RequestClass cls{
        QStringLiteral("RetrieveSessionRequest"),
        {QStringLiteral("Value1"), QStringLiteral("Value2"), QStringLiteral("Value3")},
        {}};
    return cls;
}

const RequestClass& BoardResultsUpdateRequest() {
    static const RequestClass cls{QStringLiteral("BoardResultsUpdateRequest"),
                                  {kClub, kPassword, kGuid},
                                  {QStringLiteral("Items")}};
    return cls;
}

const RequestClass& SessionRankingsUpdateRequest() {
    static const RequestClass cls{QStringLiteral("SessionRankingsUpdateRequest"),
                                  {kGuid, kPassword, kClub},
                                  {QStringLiteral("Rankings")}};
    return cls;
}

const RequestClass& TdCallsUpdateRequest() {
    static const RequestClass cls{QStringLiteral("TdCallsUpdateRequest"),
                                  {kClub, kPassword, kGuid},
                                  {QStringLiteral("TdCalls")}};
    return cls;
}

const QStringList& RequestOperations() {
    // RequestClassOf() uses positions in this list as indexes into its own table, so both must
    // change together.
    static const QStringList operations{
        QStringLiteral("IsSessionAlive"),         QStringLiteral("CreateSession"),
        QStringLiteral("FinishSession"),          QStringLiteral("InitializeSession"),
        QStringLiteral("RetrieveSession"),        QStringLiteral("UpdateBoardResults"),
        QStringLiteral("UpdateBoardPercentages"), QStringLiteral("UpdateSessionRankings"),
        QStringLiteral("UpdateTdCalls")};
    return operations;
}

const RequestClass* RequestClassOf(const QString& operation) {
    using Getter = const RequestClass& (*)();
    // One getter per operation, in the order of RequestOperations(). "UpdateBoardResults" and
    // "UpdateBoardPercentages" are entries 5 and 6 and share a class; "UpdateSessionRankings" is
    // entry 7. An operation added to the list alone would shift the pairs or index past the end of
    // this table.
    static const Getter getters[] = {
        IsSessionAliveRequest,     CreateSessionRequest,         FinishSessionRequest,
        InitializeSessionRequest,  RetrieveSessionRequest,       BoardResultsUpdateRequest,
        BoardResultsUpdateRequest, SessionRankingsUpdateRequest, TdCallsUpdateRequest};
    const qsizetype index = RequestOperations().indexOf(operation);
    return index < 0 ? nullptr : &getters[index]();
}

// Only the address of the class is kept, so it must outlive the request; the classes above are
// function statics and do.
CommunicatorRequest::CommunicatorRequest(const RequestClass& cls) : m_class(&cls) {
    // Sizing both lists now gives each name a slot, so an index found by name is valid here as
    // well.
    m_texts.resize(cls.texts.size());
    m_lists.resize(cls.lists.size());
}

void CommunicatorRequest::setText(const QString& property, const QString& value) {
    m_texts[indexOrThrow(m_class->texts, property, m_class->name)] = value;
}

QString CommunicatorRequest::text(const QString& property) const {
    return m_texts.at(indexOrThrow(m_class->texts, property, m_class->name));
}

void CommunicatorRequest::add(const QString& list, const AppItem& item) {
    m_lists[indexOrThrow(m_class->lists, list, m_class->name)].append(item);
}

// The reference points into the request: it ends with the request, and a copy is needed to keep
// the items longer.
const AppItemList& CommunicatorRequest::items(const QString& list) const {
    return m_lists.at(indexOrThrow(m_class->lists, list, m_class->name));
}

QByteArray CommunicatorRequest::body() const {
    QByteArray out = "{";
    for (qsizetype i = 0; i < m_texts.size(); ++i) {
        if (i > 0)
            out += ',';
        // A text that was never set is still sent, as an empty JSON string.
        out += jsonText(m_class->texts.at(i)) + ':' + jsonText(m_texts.at(i));
    }
    for (qsizetype i = 0; i < m_lists.size(); ++i) {
        // The comma is written without a test because each class above has at least one text
        // before its lists. An empty list goes out as [].
        out += ',' + jsonText(m_class->lists.at(i)) + ":[";
        for (qsizetype k = 0; k < m_lists.at(i).size(); ++k) {
            if (k > 0)
                out += ',';
            out += itemJson(m_lists.at(i).at(k));
        }
        out += ']';
    }
    return out + '}';
}

} // namespace tally
