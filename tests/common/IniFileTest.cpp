/*
 * Checks how clsIniFile loads a profile into an IniData image, edits that image and writes it
 * back. ReadFrom, WriteTo and the delete methods work on the image, and the file changes only with
 * WriteIniFile. A failed load leaves a line count of -1, which makes a later write refuse. Such
 * failures show a message box, so a test must queue its answer before the call that fails, then
 * checks the box and lastError().
 */
#include "common/IniFile.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"
#include "support/FileSizeLimit.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// A file that cannot be opened reads as empty, so an empty result does not prove that the file
// exists.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A profile file on disk, loaded into its image.
struct Profile {
    clsIniFile ini;
    IniData data;

    // Loading happens here, so a test that expects the load to fail must queue the box's answer
    // before it creates the object.
    explicit Profile(const QByteArray& content, const QString& name = "profile.cfg") {
        data.FileName = tmtest::tempRoot() + "/" + name;
        tmtest::writeTextFile(data.FileName, content);
        ini.LoadIniFile(data);
    }
    QString read(const QString& section, const QString& key) {
        // The default is a text no test stores, which separates a missing key from an empty value.
        return ini.ReadFrom(data, section, key, "<default>");
    }
    QByteArray saved() {
        ini.WriteIniFile(data);
        return readBytes(data.FileName);
    }
};

void expectIniErrorBox(const QString& procedure) {
    ASSERT_FALSE(tmtest::prompts().messages().empty());
    const MessageRequest& box = tmtest::prompts().messages().back();
    EXPECT_EQ(box.caption, ".Ini Error in Procedure '" + procedure + "'");
    EXPECT_EQ(box.icon, PromptIcon::Critical);
}

} // namespace

TEST(IniFile, MissingFileIsCreatedEmpty) {
    clsIniFile ini;
    IniData data;
    data.FileName = tmtest::tempRoot() + "/new.cfg";
    ini.LoadIniFile(data);
    // An empty file has 0 lines; -1 is kept for a load that failed.
    EXPECT_EQ(data.LineCount(), 0);
    EXPECT_TRUE(QFile::exists(data.FileName));
    ini.WriteIniFile(data);
    EXPECT_EQ(readBytes(data.FileName), "");
}

TEST(IniFile, ReadsKeysAsTheyStand) {
    Profile p("loose=1\r\n [TM2] \r\nPIN=5917\r\nkey =spaced\r\nurl=a=b\r\npad= x \r\n"
              ";note=5\r\nPIN=1111\r\n\r\n[tm2]\r\nOther=2\r\n");
    // Blank lines, lines before the first header and repeated keys all count as lines of the
    // image.
    EXPECT_EQ(p.data.LineCount(), 11);
    EXPECT_EQ(p.data.SectionCount(), 2);
    // The section holds PIN twice, and the first line wins over 1111.
    EXPECT_EQ(p.read("tm2", "pin"), "5917") << "sections and keys ignore letter case";
    EXPECT_EQ(p.read("[TM2]", "PIN"), "5917");
    EXPECT_EQ(p.read("TM2", "key"), "<default>") << "the space before = belongs to the key";
    EXPECT_EQ(p.read("TM2", "key "), "spaced");
    EXPECT_EQ(p.read("TM2", "url"), "a=b");
    // The spaces at both ends of the line are dropped, but the one after the equals sign is part
    // of the value.
    EXPECT_EQ(p.read("TM2", "pad"), " x");
    EXPECT_EQ(p.read("TM2", ";note"), "5") << "no comment syntax";
    EXPECT_EQ(p.read("TM2", "Other"), "<default>") << "duplicate section: the first is used";
    EXPECT_EQ(p.read("Missing", "PIN"), "<default>");
    EXPECT_EQ(p.read("TM2", "loose"), "<default>") << "lines before a header are in no section";
    EXPECT_TRUE(p.saved().startsWith("loose=1\r\n[TM2]\r\n"));
}

TEST(IniFile, WritesKeysInPlaceAndBeforeTheBlankLine) {
    Profile p("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    // An existing key keeps its line but takes the new spelling, and the value loses its outer
    // spaces: x=1 becomes X=9.
    p.ini.WriteTo(p.data, "a", "X", "  9 ");
    p.ini.WriteTo(p.data, "A", "new", "n");
    EXPECT_EQ(p.data.Sections[1].Start, 5);
    p.ini.WriteTo(p.data, "B", "z", "3");
    // A section that does not exist is added at the end, after a blank line.
    p.ini.WriteTo(p.data, "C", "w", "4");
    EXPECT_EQ(p.saved(), "[A]\r\nX=9\r\nnew=n\r\n\r\n[B]\r\ny=2\r\nz=3\r\n\r\n[C]\r\nw=4\r\n");

    Profile bare("[A]\r\n[B]\r\n", "bare.cfg");
    bare.ini.WriteTo(bare.data, "A", "k", "v");
    EXPECT_EQ(bare.saved(), "[A]\r\nk=v\r\n[B]\r\n") << "right after a header without lines";
}

TEST(IniFile, DeletesSectionsAndKeys) {
    Profile p("; club profile\r\ntop\r\n[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n\r\n[C]\r\nc=3\r\n");
    p.ini.DeleteIniKey(p.data, "A", "a");
    p.ini.DeleteIniSection(p.data, "B");
    EXPECT_EQ(p.read("C", "c"), "3");
    EXPECT_EQ(p.data.Sections[1].Start, 5);
    p.ini.DeleteIniSection(p.data, "C");
    // Deleting an unknown section changes nothing and shows no box.
    p.ini.DeleteIniSection(p.data, "missing");
    EXPECT_EQ(p.saved(), "; club profile\r\ntop\r\n[A]\r\n\r\n");
    p.ini.DeleteIniSection(p.data, "A");
    EXPECT_EQ(p.data.SectionCount(), 0);
    EXPECT_EQ(p.saved(), "; club profile\r\ntop\r\n") << "the lines before every header stay";
}

TEST(IniFile, FilesAreWindows1252AndAnyLineEndIsRead) {
    // The three lines end in LF, CR and CR LF. Saving turns them all into CR LF.
    Profile p("[Names]\nclub=Caf\xE9\rnext=1\r\n");
    EXPECT_EQ(p.read("Names", "club"), QString::fromUtf8("Café"));
    EXPECT_EQ(p.read("Names", "next"), "1");
    p.ini.WriteTo(p.data, "Names", "club", QString::fromUtf8("Brügge"));
    EXPECT_EQ(p.saved(), "[Names]\r\nclub=Br\xFCgge\r\nnext=1\r\n");
}

TEST(IniFile, WhatWouldReadBackDifferentlyIsNeverWritten) {
    const struct {
        QString section, key, value;
    } refused[] = {
        {"A", "k", "1\r\n[B]"},                // a line break
        {"A", "k\nx", "1"},                    //
        {"B\r", "k", "1"},                     //
        {"A", " k", "1"},                      // the line is read without its leading space
        {"A", "a=b", "1"},                     // read as key "a" with the value "b=1"
        {"A", "[General", "x]"},               // the line "[General=x]" is read as a header
        {"A", "[General]", "]"},               //
        {"A", QString::fromUtf8("名前"), "1"}, // no place in Windows-1252: read back as "??"
        {"A", "k", QString::fromUtf8("Ωmega")},
        {QString::fromUtf8("Ω"), "k", "1"},
    };
    Profile p("[A]\r\nk=1\r\n");
    for (const auto& c : refused) {
        tmtest::prompts().answerMessage(PromptResult::Ok);
        p.ini.WriteTo(p.data, c.section, c.key, c.value);
        expectIniErrorBox("WriteTo");
        EXPECT_TRUE(p.ini.lastError().contains("Item Key = " + c.key)) << c.key.toStdString();
        // A refused write leaves no trace in the image, not even a new empty section.
        EXPECT_EQ(p.data.Lines, QStringList({"[A]", "k=1"})) << c.key.toStdString();
    }
    EXPECT_EQ(p.saved(), "[A]\r\nk=1\r\n");
    // Called directly, AddIniSection throws; WriteTo reports the same kind of section name with a
    // box.
    for (QString section : {QString("B\r\n"), QString::fromUtf8("Ω")})
        EXPECT_THROW(p.ini.AddIniSection(p.data, section), TmError);

    // Written and loaded again, these read back as written (the value without its spaces).
    const struct {
        // Odd keys are kept if their line still splits at the right place. "[x=]y" begins like a
        // header but does not end in a bracket, so it is read as key "[x" with the value "]y".
        QString key, value;
    } kept[] = {{";note", "5"},  {"key ", " spaced "}, {"[General]", "1"}, {"[x", "]y"},
                {"\tTab", "\t"}, {"url", "a=b"},       {"", "empty key"},  {"club", "Brügge"}};
    for (const auto& c : kept)
        p.ini.WriteTo(p.data, "Z", c.key, c.value);
    p.saved();
    // Loads the saved bytes as a new file, so the values come from disk and not from the image
    // that was written.
    Profile reloaded(readBytes(p.data.FileName), "reloaded.cfg");
    for (const auto& c : kept)
        EXPECT_EQ(reloaded.read("Z", c.key), TrimSpaces(c.value)) << c.key.toStdString();
}

TEST(IniFile, FailedLoadIsNeverWrittenBack) {
    // Too many sections for the image: the load fails and the file must survive.
    QByteArray content;
    // The loop includes 32767, which makes 32768 sections.
    for (int i = 0; i <= 32767; ++i)
        content += "[S" + QByteArray::number(i) + "]\r\n";
    tmtest::prompts().answerMessage(PromptResult::Ok);
    Profile p(content);
    expectIniErrorBox("LoadIniFile");
    EXPECT_EQ(p.data.LineCount(), -1);
    EXPECT_TRUE(
        p.ini.lastError().endsWith("occurred while reading " + p.data.FileName + " from disk."));
    // The write is refused with a box of its own, so it needs a second answer. The file must still
    // hold the bytes it had before the load.
    tmtest::prompts().answerMessage(PromptResult::Ok);
    EXPECT_EQ(p.saved(), content);
    expectIniErrorBox("WriteIniFile");

    // A path that cannot be read as a file.
    clsIniFile ini;
    IniData folder;
    folder.FileName = tmtest::tempRoot();
    tmtest::prompts().answerMessage(PromptResult::Ok);
    ini.LoadIniFile(folder);
    EXPECT_EQ(folder.LineCount(), -1);
}

TEST(IniFile, WriteGoesThroughATemporaryFile) {
    Profile p("[A]\r\nk=1\r\n");
    p.ini.WriteTo(p.data, "A", "k", "2");
    EXPECT_EQ(p.saved(), "[A]\r\nk=2\r\n");
    // The pattern would also match a temporary file left beside the profile under a longer name.
    EXPECT_EQ(QDir(tmtest::tempRoot()).entryList({"profile.cfg*"}, QDir::Files),
              QStringList{"profile.cfg"});

    clsIniFile ini;
    IniData unwritable;
    unwritable.FileName = tmtest::tempRoot() + "/no/such/folder/p.cfg";
    tmtest::prompts().answerMessage(PromptResult::Ok);
    ini.WriteIniFile(unwritable);
    expectIniErrorBox("WriteIniFile");
    EXPECT_TRUE(ini.lastError().startsWith("Error "));
}

TEST(IniFile, AWriteCutShortLeavesTheFileThatWasThere) {
    QByteArray content;
    // Each line takes at least 44 bytes, so the forty lines go far beyond the limit of 256 and the
    // write must fail partway.
    for (int k = 0; k < 40; ++k)
        content += "Key" + QByteArray::number(k) + "=a value long enough to pass the limit\r\n";
    Profile p("[TallymakerII]\r\n" + content);
    p.ini.WriteTo(p.data, "TallymakerII", "Key0", "changed");
    tmtest::prompts().answerMessage(PromptResult::Ok);
    {
        // The limit holds only for this block, so it is lifted before the file is read back and
        // the box is checked.
        const tmtest::FileSizeLimit limit(256);
        p.ini.WriteIniFile(p.data);
    }
    // The old value of Key0 is still there: the changed image never replaced the file.
    EXPECT_EQ(readBytes(p.data.FileName), "[TallymakerII]\r\n" + content);
    expectIniErrorBox("WriteIniFile");
}
