#pragma once

#include "common/AppWire.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tally {

// A request class of the app server: its text properties and its item lists, each in the
// order of the class's interface, which is also the order on the wire.
struct RequestClass {
    QString name;
    QStringList texts;
    QStringList lists;
};

const RequestClass& IsSessionAliveRequest();
const RequestClass& CreateSessionRequest();
const RequestClass& FinishSessionRequest();
const RequestClass& InitializeSessionRequest();
const RequestClass& RetrieveSessionRequest();
const RequestClass& BoardResultsUpdateRequest();
const RequestClass& SessionRankingsUpdateRequest();
const RequestClass& TdCallsUpdateRequest();

// The request class that an operation takes ("UpdateBoardResults" and
// "UpdateBoardPercentages" share one); nullptr for an unknown operation.
const RequestClass* RequestClassOf(const QString& operation);
// Every request operation, in the wrapper's order.
const QStringList& RequestOperations();

// One request: new, every text is empty and every list exists empty.
class CommunicatorRequest {
public:
    explicit CommunicatorRequest(const RequestClass& cls);

    const RequestClass& requestClass() const { return *m_class; }
    // Raise InvalidArgument for a name the class does not have.
    void setText(const QString& property, const QString& value);
    QString text(const QString& property) const;
    void add(const QString& list, const AppItem& item);
    const AppItemList& items(const QString& list) const;

    // The JSON body: every text, then every list, each in interface order, as the server
    // expects them.
    QByteArray body() const;

private:
    const RequestClass* m_class;
    QStringList m_texts;
    QList<AppItemList> m_lists;
};

} // namespace tally
