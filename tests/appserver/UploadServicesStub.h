#pragma once

#include "appserver/SessionAppUploadServices.h"

namespace tmtest {

// The sessions dialog's upload services with the members that other parts of the publication
// bring (results, rankings, percentages, closing) doing nothing.
class UploadServicesStub : public tally::SessionAppUploadServices {
public:
    using tally::SessionAppUploadServices::SessionAppUploadServices;
    bool uploadBoardResults(const QString&) override { return false; }
    QVariantList sessionRankings(const QString&) override { return {}; }
    tally::AppRequestOutcome updateSessionRankings(const QString&, const QString&, const QString&,
                                                   const QVariantList&) override {
        return {};
    }
    QVariantList boardPercentages(const QString&) override { return {}; }
    bool updateBoardPercentages(const QString&, const QString&, const QString&,
                                const QVariantList&) override {
        return false;
    }
    void finishAppSessions(const QString&) override {}
};

} // namespace tmtest
