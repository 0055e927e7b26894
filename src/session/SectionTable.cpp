/*
 * Fills the running session's section table from the database and answers lookups between section
 * IDs, link numbers, letters and groups. Loading comes first: the link-number lookups and the
 * views read the table it fills, while the group lookups query the Tables table directly. After
 * loading, the report function names sections that got no link number, in the log and in one
 * notice. The views object lets lower layers read the same table through narrow interfaces once it
 * is installed.
 */
#include "session/SectionTable.h"

#include "common/Log.h"
#include "common/PagerList.h"
#include "common/SectionAppFlags.h"
#include "database/SessionHandle.h"
#include "database/SessionSections.h"
#include "link/SessionReads.h"
#include "link/WireEncodings.h"
#include "platform/Error.h"
#include "platform/PostedMessages.h"
#include "platform/VbHelpers.h"
#include "session/LiveSessionState.h"
#include "session/MovementQueries.h"
#include "session/RequiredValue.h"

#include <QStringList>

namespace tally {

namespace {

// Section IDs count from 1 and the array from 0, so both index operators check here before they
// subtract 1. ID 0, which names no section, throws as well.
void checkIndex(int index) {
    if (index < 1 || index > SectionTableEntries::Size)
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("Subscript out of range: section %1").arg(index));
}

// The section table behind the narrow views that lower layers take of it.
class SectionTableViews final : public SessionSections,
                                public SectionLetterSource,
                                public SectionAppFlags {
public:
    QString letterOf(int section) const override {
        // Each call reads the live table and no copy is held, so a reload shows at once. A section
        // outside the table raises the subscript error.
        return RunningSession.SectionTable[section].Letter;
    }
    int16_t groupOf(int section) const override {
        return RunningSession.SectionTable[section].Group;
    }
    bool isOneWinnerSection(int16_t section) const override { return IsOneWinnerSection(section); }
    bool showInApp(int section) const override {
        return RunningSession.SectionTable[section].ShowInApp;
    }
};

SectionTableViews& views() {
    // One object serves all three interfaces. Being static it lives to the end of the program,
    // which the addresses handed out at installation depend on.
    static SectionTableViews instance;
    return instance;
}

} // namespace

SectionEntry& SectionTableEntries::operator[](int index) {
    checkIndex(index);
    return m_entries[size_t(index - 1)];
}

const SectionEntry& SectionTableEntries::operator[](int index) const {
    checkIndex(index);
    return m_entries[size_t(index - 1)];
}

void SectionTableEntries::clear() {
    m_entries.fill({});
}

void LoadSectionTable() {
    // Clearing first keeps sections of an earlier session from surviving at IDs this one does not
    // use. If a later row throws, the table stays partly filled.
    RunningSession.SectionTable.clear();
    bool any = false;
    ForEachSessionSection(OpenSession.SessionDatabase, [&any](const db::Recordset& row,
                                                              const NumberedSection& section) {
        const int16_t id = int16_t(section.id);
        SectionEntry& entry = RunningSession.SectionTable[id];
        // Only the null check matters here; the letter that is stored comes from the numbered
        // section passed in.
        Required(row["Letter"], QStringLiteral("Letter"));
        entry.Letter = section.letter;
        entry.SectionCode = int16_t(section.number.code);
        entry.GUID = Required(row["SessionGUID"], QStringLiteral("GUID")).toText();
        entry.ShowInApp = Required(row["SessionShowInApp"], QStringLiteral("ShowInApp")).toBool();
        // Winners is 1 or 2 for every loaded section, so 0 marks an unused entry.
        // SectionsWithoutLinkNumber relies on this.
        entry.Winners = IsOneWinnerSection(id) ? 1 : 2;
        entry.Group = GetGroupOfSection(id);
        entry.ScoringType = Required(row["ScoringType"], QStringLiteral("ScoringType")).toInt16();
        any = true;
    });
    // A session without sections is an error.
    if (!any)
        throw TmError(ErrorNumber::NoCurrentRecord,
                      QStringLiteral("No current record: the session has no sections"),
                      QStringLiteral("LoadSectionTable"));
}

std::vector<SectionId> SectionsWithoutLinkNumber() {
    std::vector<SectionId> sections;
    for (int index = 1; index <= SectionTableEntries::Size; ++index) {
        const SectionEntry& entry = RunningSession.SectionTable[index];
        // Every section has its winners; an entry without a section has none.
        if (entry.Winners != 0 && entry.SectionCode == 0)
            sections.emplace_back(int16_t(index));
    }
    return sections;
}

SectionId LinkNumberHolder(SectionId section) {
    // An empty ID has two meanings: the section has its own number, or its letters lead to no
    // number that another entry holds. If section 5 has no number and its letters give the one
    // section 2 holds, the answer is 2.
    const SectionEntry& entry = RunningSession.SectionTable[section];
    if (entry.SectionCode != 0)
        return {};
    return GetSectionIndex(SectionCode(int16_t(SectionNumberFromLetters(entry.Letter))));
}

void ReportSectionsWithoutLinkNumber() {
    QStringList lines;
    for (const SectionId section : SectionsWithoutLinkNumber()) {
        const QString& letters = RunningSession.SectionTable[section].Letter;
        const SectionId holder = LinkNumberHolder(section);
        // The holder decides the wording: without one the letters themselves give no number, with
        // one the number is already taken.
        const QString line =
            holder == SectionId()
                ? QStringLiteral("Section %1 has the letter \"%2\", which gives it no section "
                                 "number on the terminals.")
                      .arg(QString::number(section.value), letters)
                : QStringLiteral("Section %1 has the letter \"%2\", which gives it the section "
                                 "number on the terminals that section %3 holds.")
                      .arg(QString::number(section.value), letters,
                           QString::number(holder.value));
        WriteErrorLog(QStringLiteral("module=LoadSectionTable; ") + line +
                      QStringLiteral(" Its tables are not loaded."));
        lines << line;
    }
    // Each section has its own log line, but the user gets a single notice for all of them, and
    // none when every section has a number.
    if (lines.isEmpty())
        return;
    Notice(lines.join(QLatin1Char('\r')) +
               QStringLiteral("\r\rThe tables of such a section are not loaded into the base "
                              "station. Sections are lettered A to Z, AA to ZZ or AAA to ZZZ, "
                              "each section of the file, whatever its session, with letters of "
                              "its own; change the letter in the scoring program and open the "
                              "session again."),
           PromptIcon::Exclamation);
}

int16_t GetGroupOfSection(int16_t section) {
    db::Recordset groups = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "Group" FROM "Tables" WHERE "Section"=?
                          GROUP BY "Section", "Group" ORDER BY "Group")"),
        {section});
    // Only the first row is read, so a section whose tables are in groups 2 and 5 gives 2.
    return groups[0].toInt16();
}

SectionId GetSectionOfGroup(int16_t group) {
    db::Recordset sections = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "Section" FROM "Tables" WHERE "Group"=?
                          GROUP BY "Section" ORDER BY "Section")"),
        {group});
    // As the rows are sorted, a group shared by several sections gives the one with the lowest ID.
    return SectionId(sections[0].toInt16());
}

SectionId GetSectionIndex(SectionCode code) {
    // Unused entries hold code 0, so without this test a search for 0 would return the first of
    // them as if it were a section.
    if (code == SectionCode())
        return {};
    // The search runs upwards, so the lowest ID wins if two entries carry the same code.
    for (int index = 1; index <= SectionTableEntries::Size; ++index)
        if (RunningSession.SectionTable[index].SectionCode == code.value)
            return SectionId(int16_t(index));
    return {};
}

template <typename Section> TableKey<Section> ParseTableKey(const QString& key) {
    // The key splits at its first dash: "3-12" gives section 3 and table 12. The type parameter
    // decides whether the 3 is a database ID or a link number; the text itself does not tell.
    const qsizetype dash = key.indexOf(u'-');
    if (dash < 0)
        throw TmError(ErrorNumber::InvalidArgument,
                      QStringLiteral("Table key without \"-\": \"%1\"").arg(key),
                      QStringLiteral("ParseTableKey"));
    try {
        return {Section(ToInt16(Val(key.left(dash)))), ToInt16(Val(key.mid(dash + 1)))};
    } catch (const TmError& error) {
        // The error keeps its number, so callers can still tell the cases apart, and gains the key
        // that caused it.
        throw TmError(error.number(),
                      error.description() + QStringLiteral(" in table key \"%1\"").arg(key),
                      QStringLiteral("ParseTableKey"));
    }
}

// The template's body is in this source file, so other files can link only to the forms
// instantiated here; a further section type needs its own line.
template TableKey<SectionId> ParseTableKey<SectionId>(const QString& key);
template TableKey<SectionCode> ParseTableKey<SectionCode>(const QString& key);

void InstallSectionTableViews() {
    // Both interfaces get the same object, which reads the table only when asked, so installing
    // may come before a session is loaded.
    SessionSections::install(&views());
    SectionAppFlags::install(&views());
}

const SectionLetterSource& SectionTableLetters() {
    // The letter view is handed out by reference instead of being installed, so its users must be
    // given it.
    return views();
}

} // namespace tally
