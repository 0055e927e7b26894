#pragma once

#include <QString>
#include <memory>

namespace tally {

class Report;

// Makes a report from a layout file, opened and with every parameter filled in.
class IReportCreation {
public:
    virtual ~IReportCreation() = default;
    virtual std::shared_ptr<Report> GetReport(const QString& strFullPath) = 0;
};

} // namespace tally
