#pragma once

// The app session of AppSessionFixture.h, every deal with its analysis, and the settings naming
// the stand-in as the app server: the program's own services reach it as they are.

#include "AppServerFixture.h"
#include "AppSessionFixture.h"
#include "common/ValueCrypto.h"
#include "database/SessionHandle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tmtest {

class ProgramAppServerTest : public AppServerTest {
protected:
    ProgramAppServerTest() {
        BuildAppSession();
        // Every deal has its analysis: the uploads send them without the solver.
        QStringList fields;
        for (const char* seat : {"North", "East", "South", "West"})
            for (const char* part : {"Spades", "Hearts", "Diamonds", "Clubs", "Notrump", "Hcp"})
                fields << QString(R"("%1%2")").arg(seat, part);
        tally::OpenSession.SessionDatabase.execute(
            QString(R"(INSERT INTO "HandEvaluation" ("Section", "Board", %1) )"
                    R"(SELECT hr."Section", hr."Board"%2 FROM "HandRecord" hr WHERE NOT EXISTS )"
                    R"((SELECT 1 FROM "HandEvaluation" he WHERE he."Section"=hr."Section" AND )"
                    R"(he."Board"=hr."Board"))")
                .arg(fields.join(','), QString(", 7").repeated(fields.size())));
        // The end point of the settings is the stand-in.
        setSetting("EndPoint", "3");
        setSetting("AltServerPort", "no");
        setSetting("ProductionHost", m_server.endPoint().mid(8).chopped(1));
        setSetting("ClubNumber", "4711");
        setSetting("Password", tally::EncryptSettingValue("pw"));
    }

    QStringList createdSessions() const {
        QStringList guids;
        for (const auto& request : m_server.requests())
            if (request.operation == "CreateSession")
                guids << QJsonDocument::fromJson(request.body)
                             .object()
                             .value("SessionGUID")
                             .toString();
        return guids;
    }

    // Every request but the keep-alive: its operation and the lists it filled.
    QStringList requests() const {
        QStringList seen;
        for (const auto& request : m_server.requests()) {
            if (request.operation == "IsSessionAlive" || request.operation == "Login")
                continue;
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            QStringList lists;
            for (auto field = body.begin(); field != body.end(); ++field)
                if (field.value().isArray() && !field.value().toArray().isEmpty())
                    lists << field.key();
            seen << request.operation + "(" + lists.join(',') + ")";
        }
        return seen;
    }
};

} // namespace tmtest
