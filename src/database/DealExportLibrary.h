#pragma once

// What the program uses of the deal-file export library (`genPBN`), which writes the session's
// deals to PBN and DUP files and shows its own messages. The library is created anew for each
// export and released after it.

#include "platform/db/Database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace tally {

class DealFileExporter {
public:
    virtual ~DealFileExporter() = default;
    virtual void setDatabase(db::Database& database) = 0; // `myDB`
    // `m_ZittingLijnInfo`: section number to section letter; with deals of several sections the
    // library writes one file per section.
    virtual void setSections(const std::map<int16_t, QString>& sections) = 0;
    virtual void setEvent(const QString& name, const QString& site, const QDateTime& date) = 0;
    virtual void setPairNames(const QStringList& pairNames) = 0;
    virtual void setOutputFile(const QString& path) = 0;
    virtual void generatePBNFile() = 0;
    virtual void generateDUPFile() = 0;
};

// Creates the library's exporter; nullptr when the library is missing or cannot be loaded.
using DealFileExporterFactory = std::function<std::unique_ptr<DealFileExporter>()>;

// The factory while the program has no deal-file export library: it always reports the
// library missing.
std::unique_ptr<DealFileExporter> NoDealExportLibrary();

} // namespace tally
