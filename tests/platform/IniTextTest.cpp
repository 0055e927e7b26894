// The settings text made in memory is the text Qt's own INI writer makes of the same values, byte
// for byte, and Qt's reader reads back what was written; a file another program wrote keeps every
// value it holds through a change of another key.

#include "platform/IniText.h"
#include "support/TestHarness.h"

#include <QDateTime>
#include <QFile>
#include <QRect>
#include <QSettings>
#include <QStringList>
#include <gtest/gtest.h>

using namespace tally;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVariantMap readByQt(const QString& path) {
    QVariantMap values;
    const QSettings settings(path, QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

QString written(const QString& name, const QByteArray& text) {
    const QString path = tmtest::tempRoot() + u'/' + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    return path;
}

TEST(IniText, WritesWhatQtsOwnWriterWritesAndQtReadsItBack) {
    const QVariantMap values{
        {"Settings/Plain", "text"},
        {"Settings/Spaces", " around "},
        {"Settings/Separators", "a,b;c=d"},
        {"Settings/Quotes and slashes", "say \"C:\\Tally\\x\""},
        {"Settings/Controls", QString("a\nb\tc\r") + QChar(1) + "be"},
        {"Settings/Beyond Latin", QString::fromUtf8("Zo\u00eb \u2660 \U0001F600")},
        {"Settings/At", "@home"},
        {"Settings/Empty", ""},
        {QString::fromUtf8("\u00dcber Sektion/Schl\u00fcssel \u00e4 \u4e2d"), "v"},
        {"%Percent [Section]/a", "b"},
        {"TopLevel", "level"},
        {"General/Named General", "g"},
        {"Section/Deeper/Key", "d"},
        {"Section/List", QStringList{"a", "b c", " d"}},
        {"Section/Bytes", QByteArray("\x01\xff" "abc", 5)},
        {"Section/Rectangle", QRect(1, 2, 3, 4)},
        {"Section/Time", QDateTime(QDate(2026, 12, 18), QTime(1, 2, 3))},
        {"Section/Number", 5},
    };
    const QString qtFile = tmtest::tempRoot() + QStringLiteral("/qt.ini");
    {
        QSettings qt(qtFile, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            qt.setValue(it.key(), it.value());
    }
    const QByteArray ours = WriteIniText(values);
    EXPECT_EQ(ours, readAll(qtFile));
    const QVariantMap readBack = readByQt(written("ours.ini", ours));
    EXPECT_EQ(readBack, readByQt(qtFile));
    EXPECT_EQ(readBack.value("Settings/Separators"), "a,b;c=d");
    EXPECT_EQ(readBack.value("Settings/Spaces"), " around ");
    EXPECT_EQ(readBack.value("Settings/At"), "@home");
    EXPECT_EQ(ReadIniText(ours).values, readBack);
}

// Written by hand or by another program: comments, spaces around '=', a list without quotes, a
// value running on past a line's end, escaped names, keys outside any section. Each value is
// what Qt reads in the file, before and after another key was changed; changed in place, the
// text keeps every line but those of the keys changed.
TEST(IniText, AnotherWritersFileKeepsEveryValueThroughAChange) {
    const QByteArray foreign = "; written by the scoring program\r\n"
                               "Loose = top\r\n"
                               "[Settings]\r\n"
                               "  Language = 3  \r\n"
                               "Printers=Office, Hall ,Club\r\n"
                               "Quoted=\"a;b\"\r\n"
                               "Long=first \\\r\n  second\r\n"
                               "[frm%20Main]\r\n"
                               "Width=800\r\n"
                               "[%General]\r\n"
                               "Named=yes\r\n";
    const QVariantMap original = readByQt(written("foreign.ini", foreign));
    ASSERT_EQ(original.value("Settings/Language"), "3");
    ASSERT_EQ(original.value("Settings/Printers").toStringList(),
              (QStringList{"Office", "Hall", "Club"}));
    IniReading read = ReadIniText(foreign);
    EXPECT_FALSE(read.unreadable);
    EXPECT_EQ(read.values, original);

    read.values.insert("Settings/Language", "5");
    const QVariantMap changed = readByQt(written("changed.ini", WriteIniText(read.values)));
    QVariantMap expected = original;
    expected.insert("Settings/Language", "5");
    EXPECT_EQ(changed, expected);

    // Changed in place: every line not changed stays as it was, comments too.
    expected.insert("Loose", "bottom");
    expected.insert("General/Named", "no");
    expected.remove("frm Main/Width");
    expected.insert("Settings/Port", "ttyS2");
    expected.insert("New/Key", "v");
    const QByteArray edited = EditIniText(foreign, expected);
    EXPECT_EQ(edited, "; written by the scoring program\r\n"
                      "Loose=bottom\r\n"
                      "[Settings]\r\n"
                      "Language=5\r\n"
                      "Printers=Office, Hall ,Club\r\n"
                      "Quoted=\"a;b\"\r\n"
                      "Long=first \\\r\n  second\r\n"
                      "Port=ttyS2\r\n"
                      "[frm%20Main]\r\n"
                      "[%General]\r\n"
                      "Named=no\r\n"
                      "\r\n"
                      "[New]\r\n"
                      "Key=v\r\n");
    EXPECT_EQ(readByQt(written("edited.ini", edited)), expected);
}

TEST(IniText, ATextThatIsNoSettingsIsSaidSoAndNothingIsRead) {
    const IniReading nothing = ReadIniText({});
    EXPECT_FALSE(nothing.unreadable);
    EXPECT_TRUE(nothing.values.isEmpty());
    const IniReading broken = ReadIniText("[Settings\nLanguage=3\n");
    EXPECT_TRUE(broken.unreadable);
    EXPECT_TRUE(broken.values.isEmpty());
    EXPECT_TRUE(broken.failure.isEmpty());
}

} // namespace
