/*
 * Pins down the edge cases of the Util helpers for text, numbers, dates, paths, dictionaries and
 * files. Most helpers work on a const Util and depend on their arguments alone. The file
 * operations need a Util that can change: they return false on failure and leave the reason to be
 * read from the error message methods. The last test builds up one folder step by step, so its
 * checks depend on the files left by those before them.
 */
#include "common/Util.h"
#include "platform/Error.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <gtest/gtest.h>

using namespace tally;

TEST(Util, TextTests) {
    const Util util;
    // The cut is made at the dot even when it belongs to a folder name, so a path without an
    // extension loses its last part.
    EXPECT_EQ(util.RemoveExtension("C:\\a.b\\file"), "C:\\a");
    EXPECT_EQ(util.RemoveExtension("name."), "name");
    EXPECT_EQ(util.RemoveExtension("notes"), "notes");
    EXPECT_TRUE(util.StartsWith("abc", ""));
    EXPECT_FALSE(util.StartsWith("ab", "abc"));
    EXPECT_FALSE(util.EndsWith("abc", "ABC"));
    EXPECT_TRUE(util.EndsWith("abc", "ABC", true));
    EXPECT_FALSE(util.Contains("abc", "B"));
    EXPECT_TRUE(util.Contains("abc", "B", true));
    EXPECT_TRUE(util.Contains("abc", ""));
    // An empty text contains nothing, not even the empty string, although "abc" does contain it.
    // QString::contains would say true here.
    EXPECT_FALSE(util.Contains("", ""));
    // Doubling a single quote is how it is written inside an SQL string literal.
    EXPECT_EQ(util.GetSafeSearchString("O'Neil's"), "O''Neil''s");
    EXPECT_TRUE(util.ContainsPathInfo("a\\b"));
    EXPECT_FALSE(util.ContainsPathInfo("ab"));
    EXPECT_EQ(util.RemoveInvalidFilenameCharacters("a?b"), "a_b");
    // The second argument replaces the default underscore; when it is empty, all nine characters
    // are dropped.
    EXPECT_EQ(util.RemoveInvalidFilenameCharacters("<>:\"/\\|?*x", ""), "x");
}

TEST(Util, NumbersAndPostcodes) {
    const Util util;
    // Halves round to the even neighbour: 12.5 gives 12, 13.5 gives 14 and 2.5 gives 2. Blanks
    // between digits are skipped, text after the number is ignored, and a null value or a text
    // without a number counts as 0.
    const struct {
        QVariant value;
        int32_t expected;
    } values[] = {{QVariant(), 0},    {" 12.5 kg", 12}, {"13.5", 14},   {"abc", 0},
                  {QVariant(2.5), 2}, {-7, -7},         {"1 000", 1000}};
    for (const auto& v : values)
        EXPECT_EQ(util.Valall(v.value), v.expected) << v.value.toString().toStdString();
    EXPECT_EQ(util.ValAllToString("42x"), "42");
    // 3000000000 is above 2147483647, the largest int32_t, and raises an error instead of wrapping
    // round.
    EXPECT_THROW(util.Valall("3000000000"), TmError);

    EXPECT_EQ(util.ParseStringToInteger("2.5", 9), 2);
    EXPECT_EQ(util.ParseStringToInteger("x", 9), 9);
    // 40000 does not fit a 16-bit integer, whose limit is 32767, so the default comes back, just
    // as it does for text that is no number.
    EXPECT_EQ(util.ParseStringToInteger("40000", 9), 9);

    // The samples fit this rule: four characters of the trimmed postcode, filled up with blanks,
    // then its last two, then the last number in the address. So " 12 " gives "12  " and "12", and
    // "Laan 3 bis 45" adds 45, not 3.
    const struct {
        const char *postcode, *address, *expected;
    } codes[] = {
        {"1234 AB", "Dorpsstraat 12a", "1234AB12"}, {"1234 AB", "12", "1234AB12"},
        {"1234 AB", "Dorpsstraat", "1234AB"},       {"1234 AB", "", "1234AB"},
        {" 12 ", "Laan 3 bis 45", "12  1245"},      {"12", "", "12  12"},
    };
    for (const auto& c : codes)
        EXPECT_EQ(util.UniekPC(c.postcode, c.address), c.expected) << c.address;
}

TEST(Util, DatesFallBackToNineteenHundred) {
    const Util util;
    const QDateTime fallback(QDate(1900, 1, 1), QTime(0, 0));
    EXPECT_EQ(util.SafeCDate(""), fallback);
    EXPECT_EQ(util.SafeCDate("not a date"), fallback);
    EXPECT_EQ(util.SafeCDate("31/31/2024"), fallback);
    EXPECT_EQ(util.SafeCDate("12/24/2024").date(), QDate(2024, 12, 24));
    // A real 1 January 1900 equals the fallback, so a caller cannot tell the two apart.
    EXPECT_EQ(util.SafeCDate("1-1-1900").date(), QDate(1900, 1, 1));
    EXPECT_EQ(util.SafeCDate("2024-03-05").date(), QDate(2024, 3, 5));
}

TEST(Util, PathsAndDictionaries) {
    const Util util;
    EXPECT_EQ(util.BuildPath("/data", "x.rpt"), "/data/x.rpt");
    EXPECT_EQ(util.BuildPath("", "x.rpt"), "x.rpt");
    EXPECT_EQ(util.BuildMultiElementPath({}), "");
    EXPECT_EQ(util.BuildMultiElementPath({"a"}), "a");
    // Either kind of slash at the end of a part is absorbed, so "b\\" does not lead to a doubled
    // separator.
    EXPECT_EQ(util.BuildMultiElementPath({"/a", "b\\", "c.txt"}), "/a/b/c.txt");
    EXPECT_EQ(util.GetFilename("/a/b/"), "b");
    EXPECT_EQ(util.GetFilename("C:\\a\\b.rpt"), "b.rpt");
    EXPECT_EQ(util.GetParentFolderName("/a/b.rpt"), "/a");
    EXPECT_EQ(util.GetParentFolderName("/b.rpt"), "/");
    EXPECT_EQ(util.GetParentFolderName("b.rpt"), "");

    Dictionary left, right;
    left.Add("a", 1);
    left.Add("b", 2);
    left.Add("c", 3);
    right.Add("B", 0);
    right.Add("c", 0);
    // Only the keys on the right count, not their values: "c" goes although 3 and 0 differ, and
    // "b" stays because "B" is another key. The values that remain come from the left.
    const Dictionary rest = util.SubtractDictionaries(left, right);
    EXPECT_EQ(rest.Keys(), QStringList({"a", "b"})) << "keys compare exactly";
    EXPECT_EQ(rest.Item("b"), 2);
    EXPECT_EQ(util.GetParameterString(rest, ","), "a,b");
    EXPECT_EQ(util.GetParameterString(Dictionary(), ","), "");
    EXPECT_THROW(left.Add("a", 9), TmError);

    QObject object;
    // Exists ignores case in the key, unlike Dictionary, and accepts only values that are objects.
    const QVariantHash collection = {{"Report", QVariant::fromValue(&object)}, {"n", 5}};
    EXPECT_TRUE(util.Exists(collection, "report"));
    EXPECT_FALSE(util.Exists(collection, "n")) << "not an object";
    EXPECT_FALSE(util.Exists(collection, "missing"));
}

TEST(Util, NumberedFileNames) {
    const Util util;
    Dictionary names;
    EXPECT_EQ(util.GetNumberedFileName(names, "report.pdf"), "report.pdf");
    // The test adds each name itself, since GetNumberedFileName only proposes one; had it stored
    // the name, this Add would raise the error for a repeated key.
    names.Add("report.pdf", true);
    EXPECT_EQ(util.GetNumberedFileName(names, "report.pdf"), "report(1).pdf");
    names.Add("report(1).pdf", true);
    // The capital R makes this a different key, so number 2 is still free for "report.pdf".
    names.Add("Report(2).pdf", true);
    EXPECT_EQ(util.GetNumberedFileName(names, "report.pdf"), "report(2).pdf");
    names.Add("report(2).pdf", true);
    EXPECT_EQ(util.GetNumberedFileName(names, "report.pdf"), "report(3).pdf");
    names.Add("notes", true);
    EXPECT_EQ(util.GetNumberedFileName(names, "notes"), "notes(1)");
}

TEST(Util, DuplicateCharacters) {
    const Util util;
    QString text = "Abca";
    QChar duplicate;
    // Unless case is to count, the text is turned to upper case in the caller's own string, and
    // the duplicate is reported in that form. A caller that needs the original spelling must keep
    // a copy.
    EXPECT_TRUE(util.HasDuplicates(text, &duplicate));
    EXPECT_EQ(text, "ABCA");
    EXPECT_EQ(duplicate, QChar('A'));
    text = "Abca";
    EXPECT_FALSE(util.HasDuplicates(text, &duplicate, true));
    EXPECT_EQ(text, "Abca");
    text = "AKQJT98765432";
    EXPECT_FALSE(util.HasDuplicates(text));
}

TEST(Util, FileOperationsTrapTheirFailures) {
    Util util;
    const QString root = tmtest::tempRoot();
    EXPECT_TRUE(util.TryCreateFolder(root + "/out"));
    EXPECT_FALSE(util.TryCreateFolder(root + "/out"));
    EXPECT_TRUE(util.FolderErrorMessage().contains("File already exists"));
    // The parent folder "none" does not exist, and it is not created along the way.
    EXPECT_FALSE(util.TryCreateFolder(root + "/none/out"));
    EXPECT_TRUE(util.FolderErrorMessage().contains("Path not found"));

    tmtest::writeTextFile(root + "/report.pdf", "new");
    tmtest::writeTextFile(root + "/out/report.pdf", "old");
    tmtest::writeTextFile(root + "/out/report(1).pdf", "older");
    // The names report.pdf and report(1).pdf are taken in the target folder, so the copy becomes
    // report(2).pdf and both older files stay.
    EXPECT_TRUE(util.AllwaysAdd(root + "/report.pdf", root + "/out"));
    EXPECT_EQ(tmtest::readTextFile(root + "/out/report.pdf"), "old");
    EXPECT_EQ(tmtest::readTextFile(root + "/out/report(2).pdf"), "new");
    EXPECT_FALSE(util.AllwaysAdd(root + "/missing.pdf", root + "/out"));
    EXPECT_TRUE(util.FileErrorMessage().contains("File not found"));

    EXPECT_FALSE(util.TryCopyFile(root + "/report.pdf", root + "/out/report.pdf"));
    EXPECT_EQ(tmtest::readTextFile(root + "/out/report.pdf"), "old") << "never replaced unasked";
    EXPECT_TRUE(util.FileErrorMessage().contains("File already exists"));
    // Both methods return the same text after a failed file operation, so each message has to be
    // read before the next failure.
    EXPECT_EQ(util.FolderErrorMessage(), util.FileErrorMessage());
    EXPECT_TRUE(util.TryCopyFile(root + "/report.pdf", root + "/out/report.pdf", true));
    EXPECT_EQ(tmtest::readTextFile(root + "/out/report.pdf"), "new");

    // The extension matches without regard to case; the three files are report.pdf and its copies
    // numbered 1 and 2.
    const Dictionary pdfs = util.GetFileNamesInFolder(root + "/out", "PDF");
    EXPECT_EQ(pdfs.Count(), 3);
    EXPECT_TRUE(util.FileExists(root + "/out/report(2).pdf"));
    EXPECT_FALSE(util.FileExists(root + "/out"));

    EXPECT_TRUE(util.TryDeleteFile(root + "/out/report(2).pdf"));
    EXPECT_FALSE(util.TryDeleteFile(root + "/out/report(2).pdf"));
    EXPECT_TRUE(util.FileErrorMessage().contains("File not found"));

    QDir().mkpath(root + "/out/locked/deep");
    tmtest::writeTextFile(root + "/out/locked/deep/f", "x");
    // Without write permission on "locked", its subfolder cannot be removed on Unix, so
    // TryDeleteFolder has to deal with the permissions before it can empty the tree.
    QFile::setPermissions(root + "/out/locked", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(util.TryDeleteFolder(root + "/out"));
    EXPECT_FALSE(QDir(root + "/out").exists());
    EXPECT_FALSE(util.TryDeleteFolder(root + "/out"));
    EXPECT_TRUE(util.FolderErrorMessage().contains("Path not found"));
}
