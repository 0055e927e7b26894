/*
 * Keeps an INI file in memory as a list of lines plus an index of its section headers. A load
 * builds both in one pass, and lookups find the section first, then the key's line within it. Line
 * numbers count from 1, so line n is Lines[n - 1], and an insert or removal must also adjust the
 * section's count and the starts of later sections. Edits reach the disk only when the whole image
 * is written, which is refused while it is marked as a failed load.
 */
#include "common/IniFile.h"

#include "common/TextHelpers.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/PromptService.h"
#include "platform/SafeFileWrite.h"
#include "platform/VbHelpers.h"

#include <QFileInfo>

namespace tally {

namespace {

// The most headers a load accepts: header 32767 is still stored, and one more makes the load fail.
constexpr int kMaxSections = 32767;

struct Failure {
    long number;
    QString description;
};

// Trims only where it adds a bracket: " Main " becomes "[Main" and then "[Main]", while "[ Main ]"
// passes unchanged. An empty name gives "[]".
QString BracketSectionName(const QString& name) {
    QString bracketed = name;
    if (!bracketed.startsWith(QLatin1Char('[')))
        bracketed = QLatin1Char('[') + TrimSpaces(bracketed);
    if (!bracketed.endsWith(QLatin1Char(']')))
        bracketed = TrimSpaces(bracketed) + QLatin1Char(']');
    return bracketed;
}

// Expects a trimmed line, since a space after the closing bracket would hide the header. Only the
// two ends count, so "[a]=[b]" is a header too.
bool IsSectionHeader(const QString& line) {
    return line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'));
}

// Takes the name with its brackets, as the headers are stored. Of duplicate sections the first is
// found.
int FindIniSection(const IniData& data, const QString& bracketed) {
    for (int i = 0; i < data.SectionCount(); ++i)
        if (data.Sections[static_cast<size_t>(i)].Name.compare(bracketed, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The line number (from 1) of the key's line in the section, or -1.
int FindIniKey(const IniData& data, int sectionIndex, const QString& key) {
    const IniSection& section = data.Sections[static_cast<size_t>(sectionIndex)];
    for (int line = section.Start + 1; line <= section.Start + section.LineCount; ++line) {
        const QString& text = data.Lines[line - 1];
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        // Spaces before the "=" belong to the key, so "a =1" does not match "a". Of duplicate keys
        // the first line wins.
        if (equals >= 0 && text.left(equals).compare(key, Qt::CaseInsensitive) == 0)
            return line;
    }
    return -1;
}

bool IniFileExists(const IniData& data) {
    return !data.FileName.isEmpty() && QFileInfo::exists(data.FileName);
}

// Moves the sections after `sectionIndex` by `delta` lines.
void ShiftLaterSections(IniData& data, int sectionIndex, int delta) {
    // The section at sectionIndex is left alone: a change below its header does not move it.
    for (size_t i = static_cast<size_t>(sectionIndex) + 1; i < data.Sections.size(); ++i)
        data.Sections[i].Start += delta;
}

bool HoldsLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// Why a section name would not be found again after a write and a load; empty when it would.
QString SectionNameProblem(const QString& section) {
    if (HoldsLineBreak(section))
        return QStringLiteral("the section name holds a line break");
    if (!FitsCp1252(section))
        return QStringLiteral("the section name holds a character the file cannot hold");
    return {};
}

// Why the line `key=value` would read back otherwise after a write and a load (LoadIniFile
// splits lines at CR and LF, trims spaces, takes "[...]" lines as headers and splits a key
// line at its first "="); empty when it reads back as written.
QString KeyLineProblem(const QString& key, const QString& value, const QString& keyLine) {
    if (HoldsLineBreak(key) || HoldsLineBreak(value))
        return QStringLiteral("the key or the value holds a line break");
    if (key.startsWith(QLatin1Char(' ')))
        return QStringLiteral("the key begins with a space, which the file does not keep");
    // Key "a=b" with value "c" gives "a=b=c", which would load as key "a" with value "b=c".
    if (key.contains(QLatin1Char('=')))
        return QStringLiteral("the key holds \"=\", which ends a key in the file");
    if (IsSectionHeader(keyLine))
        return QStringLiteral("the line would be read as a section header");
    if (!FitsCp1252(keyLine))
        return QStringLiteral("the key or the value holds a character the file cannot hold");
    return {};
}

Failure FileFailure(QFileDevice::FileError error, const QString& text) {
    return {error == QFileDevice::PermissionsError ? ErrorNumber::PermissionDenied
                                                   : ErrorNumber::PathFileAccess,
            text};
}

Failure FileFailure(const GateFailure& failure) {
    return {failure.errorNumber() == ErrorNumber::FileNotFound ? ErrorNumber::PathFileAccess
                                                               : failure.errorNumber(),
            failure.reason()};
}

// Ends in "while " so that the caller goes on with what it was doing. One arg call fills both
// places, so a "%2" inside the description is not replaced in turn.
QString ErrorPrefix(const Failure& failure) {
    return QStringLiteral("Error %1 (%2) occurred while ")
        .arg(QString::number(failure.number), failure.description);
}

} // namespace

// A missing section and a missing key both give the default; a key with nothing after its "="
// gives empty text instead.
QString clsIniFile::ReadFrom(const IniData& data, const QString& section, const QString& key,
                             const QString& defaultValue) {
    const int sectionIndex = FindIniSection(data, BracketSectionName(section));
    if (sectionIndex < 0)
        return defaultValue;
    const int line = FindIniKey(data, sectionIndex, key);
    if (line < 0)
        return defaultValue;
    const QString& text = data.Lines[line - 1];
    return text.mid(text.indexOf(QLatin1Char('=')) + 1);
}

void clsIniFile::WriteTo(IniData& data, const QString& section, const QString& key,
                         const QString& value) {
    QString bracketed = BracketSectionName(section);
    const QString keyLine = key + QLatin1Char('=') + TrimSpaces(value);
    // Both checks run before the image is touched, so a refusal leaves lines and sections as they
    // were.
    QString problem = SectionNameProblem(section);
    if (problem.isEmpty())
        problem = KeyLineProblem(key, value, keyLine);
    if (!problem.isEmpty()) {
        // Refused whole: a line that reads back otherwise would lose the value or another key.
        const Failure failure{ErrorNumber::InvalidArgument, problem};
        ShowIniError(ErrorPrefix(failure) +
                         QStringLiteral("writing a value to the data structure containing ") +
                         data.FileName + QStringLiteral(".\r\nIni Section Name = ") + bracketed +
                         QStringLiteral(", Item Key = ") + key,
                     QStringLiteral("WriteTo"));
        return;
    }
    int sectionIndex = FindIniSection(data, bracketed);
    if (sectionIndex < 0) {
        // The name passed its check above, so AddIniSection does not throw for it. The new section
        // is the last one, so the key line goes at the end and no later start needs shifting.
        AddIniSection(data, bracketed);
        data.Lines.append(keyLine);
        data.Sections.back().LineCount = 1;
        return;
    }
    const int line = FindIniKey(data, sectionIndex, key);
    if (line >= 0) {
        data.Lines[line - 1] = keyLine;
        return;
    }
    IniSection& target = data.Sections[static_cast<size_t>(sectionIndex)];
    // In front of the blank line that usually ends a section; right after a bare header.
    int insertAt = target.Start + target.LineCount;
    if (!data.Lines[insertAt - 1].isEmpty())
        ++insertAt;
    data.Lines.insert(insertAt - 1, keyLine);
    // Without the new count FindIniKey would miss the section's last line, and without the shift
    // later sections would be read one line off.
    ++target.LineCount;
    ShiftLaterSections(data, sectionIndex, 1);
}

// Starts from an empty image, so earlier edits not yet written are gone even when the load fails.
void clsIniFile::LoadIniFile(IniData& data) {
    ClearIniData(data);
    const QString procedure = QStringLiteral("LoadIniFile");
    auto fail = [&](const Failure& failure) {
        // Drops what was read so far. The flag must be set after this call, because ClearIniData
        // resets it.
        ClearIniData(data);
        data.LoadFailed = true;
        ShowIniError(ErrorPrefix(failure) + QStringLiteral("reading ") + data.FileName +
                         QStringLiteral(" from disk."),
                     procedure);
    };
    // The director names the profile: a link is the director's choice.
    if (!IniFileExists(data)) {
        if (const auto failure = CreateFileIfMissing(data.FileName, Links::Follow))
            fail(FileFailure(*failure));
        return;
    }
    QByteArray bytes;
    if (const auto failure = TryReadFile(data.FileName, bytes, Links::Follow)) {
        fail(FileFailure(*failure));
        return;
    }
    for (const QString& raw : SplitLines(FromCp1252(bytes))) {
        const QString line = TrimSpaces(raw);
        data.Lines.append(line);
        if (IsSectionHeader(line)) {
            if (data.SectionCount() == kMaxSections) {
                fail({ErrorNumber::Overflow, QStringLiteral("Overflow")});
                return;
            }
            data.Sections.push_back({line, static_cast<int>(data.Lines.size()), 0});
        } else if (!data.Sections.empty()) {
            // Lines above the first header are counted in no section, but they stay in Lines and
            // are written back with the rest.
            ++data.Sections.back().LineCount;
        }
    }
}

void clsIniFile::WriteIniFile(const IniData& data) {
    const QString procedure = QStringLiteral("WriteIniFile");
    auto fail = [&](const Failure& failure) {
        ShowIniError(ErrorPrefix(failure) + QStringLiteral("writing ") + data.FileName +
                         QStringLiteral(" to disk."),
                     procedure);
    };
    if (data.LoadFailed) {
        // The image is not the file: writing it would empty or damage the profile.
        fail({ErrorNumber::PathFileAccess,
              QStringLiteral("the file was not read completely, so it is not written back")});
        return;
    }
    QByteArray bytes;
    // Trimmed here as well, because the caller can change Lines directly.
    for (const QString& line : data.Lines)
        bytes += ToCp1252(TrimSpaces(line)) + "\r\n";
    if (const auto failure = TryWriteFileSafely(data.FileName, bytes))
        fail(FileFailure(failure->error, failure->reason));
}

// Leaves FileName alone, so that LoadIniFile can clear the image and still know what to read.
void clsIniFile::ClearIniData(IniData& data) {
    data.Lines.clear();
    data.Sections.clear();
    data.LoadFailed = false;
}

void clsIniFile::AddIniSection(IniData& data, QString& section) {
    if (const QString problem = SectionNameProblem(section); !problem.isEmpty())
        throw TmError(ErrorNumber::InvalidArgument,
                      QStringLiteral("Invalid procedure call or argument: ") + problem,
                      QStringLiteral("AddIniSection"));
    if (!data.Lines.isEmpty() && !data.Lines.back().isEmpty()) {
        // The separating blank line belongs to the section before it, whose count must grow with
        // it.
        data.Lines.append(QString());
        if (!data.Sections.empty())
            ++data.Sections.back().LineCount;
    }
    section = BracketSectionName(section);
    data.Lines.append(section);
    data.Sections.push_back({section, static_cast<int>(data.Lines.size()), 0});
}

void clsIniFile::DeleteIniSection(IniData& data, const QString& section) {
    const int index = FindIniSection(data, BracketSectionName(section));
    if (index < 0)
        return;
    // The header and its lines go; lines before the first header stay, even when the last
    // section goes.
    const IniSection removed = data.Sections[static_cast<size_t>(index)];
    const int removedLines = removed.LineCount + 1;
    data.Lines.remove(removed.Start - 1,
                      std::min<qsizetype>(removedLines, data.Lines.size() - removed.Start + 1));
    // Must run before the erase: afterwards the next section would sit at index and be skipped.
    ShiftLaterSections(data, index, -removedLines);
    data.Sections.erase(data.Sections.begin() + index);
}

void clsIniFile::DeleteIniKey(IniData& data, const QString& section, const QString& key) {
    const int index = FindIniSection(data, BracketSectionName(section));
    if (index < 0)
        return;
    const int line = FindIniKey(data, index, key);
    if (line < 0)
        return;
    // Only the first line with the key goes; a duplicate further down stays and is found from then
    // on.
    data.Lines.removeAt(line - 1);
    --data.Sections[static_cast<size_t>(index)].LineCount;
    ShiftLaterSections(data, index, -1);
}

// Stores the message before the box opens. A later success does not clear it.
void clsIniFile::ShowIniError(const QString& message, const QString& procedure) {
    m_lastError = message;
    MsgBox(message, PromptButtons::Ok, PromptIcon::Critical,
           QStringLiteral(".Ini Error in Procedure '") + procedure + QLatin1Char('\''));
}

} // namespace tally
