#pragma once

// What the program uses of the deal-file export library (`genPBN`), which writes the session's
// deals to PBN and DUP files and shows its own messages. The library is created anew for each
// export and released after it.

#include "platform/PromptService.h"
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
    // The library's message boxes go through the holder's prompt service: the library keeps its
    // own copy of the program's code, and with it a prompt service nobody installed.
    virtual void setPromptService(PromptService& prompts) = 0;
    virtual void setDatabase(db::Database& database) = 0; // `myDB`
    // `m_ZittingLijnInfo`: section number to section letter; with deals of several sections the
    // library writes one file per section.
    virtual void setSections(const std::map<int16_t, QString>& sections) = 0;
    // `ZittingLijnInfo`: the letter of the section, empty for a section not given; error 91
    // while no sections were set.
    virtual QString zittingLijnInfo(int16_t section) const = 0;
    virtual void setEvent(const QString& name, const QString& site, const QDateTime& date) = 0;
    // `EventDate` as it was set; error 13 while it never was.
    virtual QDateTime eventDate() const = 0;
    virtual void setPairNames(const QStringList& pairNames) = 0;
    virtual void setOutputFile(const QString& path) = 0;
    virtual void generatePBNFile() = 0;
    virtual void generatePBNFileWithAuctionAndPlay() = 0;
    virtual void generateDUPFile() = 0;
    // The value followed by the pad character up to the length; a longer value is kept whole.
    virtual QString lpad(const QString& value, const QString& padCharacter,
                         int16_t paddedLength) const = 0;
};

// Creates the library's exporter; nullptr with the reason in `error` when the library is missing
// or cannot be loaded.
using DealFileExporterFactory = std::function<std::unique_ptr<DealFileExporter>(QString* error)>;

// The installed library's exporter, through the library factory.
std::unique_ptr<DealFileExporter> CreateDealFileExporter(QString* error);

inline const QString kDealFileExporterClass = QStringLiteral("Dealexport.genPBN");

} // namespace tally
