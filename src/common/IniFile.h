#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace tally {

struct IniSection {
    QString Name;      // the header line as it stands, brackets included
    int Start = 0;     // line number (from 1) of the header
    int LineCount = 0; // lines after the header up to the next header or the end
};

// The in-memory image of one INI file, owned by the caller and passed to every operation of
// clsIniFile. Lines before the first header belong to no section.
struct IniData {
    QString FileName;
    QStringList Lines; // Lines[0] is line 1, each without surrounding spaces
    std::vector<IniSection> Sections;
    // The last load failed: the image is not the file, and writing it back is refused.
    bool LoadFailed = false;

    // The number of lines held, or -1 after a failed load.
    int LineCount() const { return LoadFailed ? -1 : static_cast<int>(Lines.size()); }
    int SectionCount() const { return static_cast<int>(Sections.size()); }
};

// Reads and writes INI files (the terminal profiles) through an IniData image: load, read and
// write keys in memory, write the whole image back. Section names are bracketed when given
// without brackets, and compared, like keys, without regard to letter case. A key line is any
// line holding "="; its key is the text before the first "=", spaces included. Files are in
// the Windows-1252 code page with CR LF line ends.
//
// ReadFrom, WriteTo, LoadIniFile and WriteIniFile report their failures in a message box and
// keep the message as the last error; the other operations raise TmError.
class clsIniFile {
public:
    // The text after the first "=" of the key's line, as it stands; the default when the
    // section or the key is missing.
    QString ReadFrom(const IniData& data, const QString& section, const QString& key,
                     const QString& defaultValue);
    // Makes `key=value` (the value without surrounding spaces) the key's line in the section,
    // adding the section or the line where missing. A line that would read back otherwise
    // after a write and a load is refused with the error box and nothing changes: a line
    // break anywhere, a key beginning with a space or holding "=", a line that would be a
    // header ("[x" with the value "y]"), a character Windows-1252 cannot hold.
    void WriteTo(IniData& data, const QString& section, const QString& key, const QString& value);
    // Reads FileName; a missing file is created empty.
    void LoadIniFile(IniData& data);
    // Writes the image to FileName through a temporary file, so a failed write leaves the old
    // file whole. An image whose load failed is not written.
    void WriteIniFile(const IniData& data);
    void ClearIniData(IniData& data);
    // Appends a header (after an empty line when the last line is not empty); `section` comes
    // back bracketed.
    void AddIniSection(IniData& data, QString& section);
    // Removes the header and its lines; the lines before the first header always stay.
    void DeleteIniSection(IniData& data, const QString& section);
    void DeleteIniKey(IniData& data, const QString& section, const QString& key);

    const QString& lastError() const { return m_lastError; }

private:
    void ShowIniError(const QString& message, const QString& procedure);

    QString m_lastError;
};

} // namespace tally
