#pragma once

// The deal-file export library's one class: writes the session's deals as PBN files (deals with
// their double-dummy tables, or the played games with auction and play) and as DUP files, and
// tells the user through its own English messages.

#include "database/DealExportLibrary.h"
#include "dealexport/BoardRange.h"
#include "dealexport/PbnGame.h"

#include <optional>
#include <vector>

namespace tally {

class genPBN final : public DealFileExporter {
public:
    // The version the PBN export's completion messages show.
    static constexpr int kMajor = 1, kMinor = 0, kRevision = 62;

    void setPromptService(PromptService& prompts) override { m_prompts = &prompts; }
    void setDatabase(db::Database& database) override { m_database = &database; }
    void setSections(const std::map<int16_t, QString>& sections) override { m_sections = sections; }
    QString zittingLijnInfo(int16_t section) const override;
    void setEvent(const QString& name, const QString& site, const QDateTime& date) override;
    QDateTime eventDate() const override;
    void setPairNames(const QStringList& pairNames) override { m_pairNames = pairNames; }
    void setOutputFile(const QString& path) override { m_outputFile = path; }
    void generatePBNFile() override;
    void generatePBNFileWithAuctionAndPlay() override;
    void generateDUPFile() override;
    QString lpad(const QString& value, const QString& padCharacter,
                 int16_t paddedLength) const override;

private:
    db::Database& database() const;
    PromptResult message(const QString& text, PromptButtons buttons, const QString& caption);
    // The file of `section` among the `sections` exported (those with hand records).
    QString sectionFile(int16_t section, const std::vector<int16_t>& sections) const;
    QString sectionName(int16_t section) const;
    std::vector<int16_t> exportedSections() const;
    void setEventTags(cPBNTags& game);
    void setBoardTags(cPBNTags& game, int16_t section, int16_t board);
    cPBNTags dealGame(const BoardKey& key);
    cPBNTags resultGame(const db::Recordset& result);
    bool writeDupSection(int16_t section, const std::vector<int16_t>& sections,
                         QStringList& records);

    PromptService* m_prompts = nullptr;
    db::Database* m_database = nullptr;
    std::optional<std::map<int16_t, QString>> m_sections;
    QStringList m_pairNames; // kept for the holder; no export reads them
    QString m_eventName;
    QString m_eventSite;
    std::optional<QDateTime> m_eventDate;
    QString m_outputFile;
    bool m_firstGame = false; // the next game is the first of its file
};

} // namespace tally
