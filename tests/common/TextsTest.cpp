/*
 * Checks the built-in text table, the lookup of a text by id and language, and the captions that
 * tags give to Qt controls. GetText takes its language from ProgramStatus, which is shared state,
 * so a test that expects a translation sets the language first. Table faults are provoked by
 * editing a copy of the resource text and parsing that copy, which leaves the built-in table as it
 * is. The control tests put a tag into the kTagProperty property, run LocalizeControls, and read
 * back the captions and any message boxes.
 */
#include "common/Texts.h"
#include "common/ProgramState.h"
#include "common/TextTable.h"
#include "platform/SettingsStore.h"
#include "support/TestHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// The fixture has no set-up or tear-down of its own, so nothing in this class puts back a language
// that a test has changed.
class TextsTest : public ::testing::Test {};

// Gives the tests the raw table text to damage. A failed open is recorded with EXPECT_TRUE and the
// function goes on, because the ASSERT macros can only be used in functions that return void.
QString builtInTableText() {
    QFile file(":/texts/texts.tsv");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// Swaps the line of one entry for a new text, or for a lone "#" when text is null. Null and empty
// differ: an empty text would keep the entry number with nothing after its tab. The data comes in
// by value, so the caller must assign the result.
QString replaceEntry(QString data, int entry, const QString& text) {
    const QString start = QString::number(entry) + '\t';
    // The newline in the search keeps 4004 from matching inside 24004, and + 1 steps past it to
    // the start of the line. The entry must stand below the first line of the data: without a
    // match indexOf gives -1, at becomes 0, and the first line would be replaced.
    const qsizetype at = data.indexOf('\n' + start) + 1;
    const qsizetype end = data.indexOf('\n', at);
    // The length end - at stops short of the newline, so the entries that follow stay on lines of
    // their own. The "#" line raises no fault itself; the table check expects only the report that
    // the entry is missing.
    return data.replace(at, end - at, text.isNull() ? QString("#") : start + text);
}

} // namespace

TEST_F(TextsTest, BuiltInTableHoldsEveryIdInEveryLanguage) {
    const TextTable& table = TextTable::builtIn();
    // The 1005 ids in ten languages, numbered 0 to 9, make 10050 entries. One more id therefore
    // needs ten more lines in the table, and the two totals become 1006 and 10060.
    EXPECT_EQ(TextTable::textIds().size(), 1005);
    EXPECT_EQ(table.size(), 10050);
    const QStringList problems = table.problems();
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

TEST_F(TextsTest, EnglishTextsAreTheCaptionsTheDialogsShow) {
    // A sample from every block, spaces, placeholders and access keys exactly as shown.
    const struct {
        int id;
        const char* english;
    } cases[] = {
        {1, "Help"},
        {3, "Close"},
        {4, "&Set"},
        {5, "OK"},
        {6, "Cancel"},
        {7, "Help"},
        {8, "Synchroni&ze"},
        {9, "&Select firmware file"},
        {10, "&Update now"},
        {12, "&Recover server"},
        {13, "&Delete table(s)"},
        {14, "&Log off table(s)"},
        {15, "&Show scores"},
        {16, "&Retrieve scores"},
        {17, "Apply f&ilter"},
        {18, "Reset fi&lter"},
        {19, "&Print"},
        {20, "S&ort"},
        {21, "R&eset sort"},
        {22, "&Upload hand record"},
        {24, "S&elect folder"},
        {25, "&Close rounds"},
        {26, "&Update settings"},
        {27, "Reset &table(s)"},
        {28, "&Upload firmware"},
        {29, "&Transmit firmware"},
        {30, "St&op transmission"},
        {31, "Import file(s)"},
        {32, "&Export"},
        {35, "Delete"},
        {212, "&Show tables"},
        {240, "Upload &hand records"},
        {244, "&Tallymaker II update firmware"},
        {400, "PASS"},
        {409, "East"},
        {417, "Section"},
        {441, "Result erased"},
        {604, "Japan"},
        {619, "Edition:"},
        {658, "Server reset: failed"},
        {690, "Synchronizing..."},
        {736, "Boards marked as Not played for table %st"},
        {763, "already exists"},
        {777, "Tallymaker pager transmitter connected on port %p"},
        {1026, "File"},
        {1044, "Error:"},
        {1050, "There is a printer problem. Check your printer settings and try again."},
        {1055, "Press Yes to continue. Press No to exit the program."},
        {1120, "Make sure all Tallymakers are configured for region %re and channel %ch and that "
               "they are in firmware update mode."},
        {1164, "Profile '%p' has been successfully updated."},
        {1177, "TD call at table: %s %t"},
        {1409, "Status"},
        {1450, "Add to &server"},
        {1455, "Upload all data from current database to server and make server equal to "
               "database."},
        {1515, "Log files  "},
        {1535, "Step 1: Select firmware file  "},
        {1541, "&Continuous transmit"},
        {1606, "Portable Bridge Notation"},
        {1682, "1-3 scores -> no correction; 4-5 scores -> 50% weight for extreme scores; 6+ "
               "scores -> leave out 10% on both sides"},
        {2401, "Port"},
        {2427, "&Section"},
        {2440, "Time l&og"},
        {2504, "All sections"},
        {2700, "None"},
        {2712, "and"},
    };
    // A mismatch does not end the loop, so the id goes into the message to tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(EnglishText(c.id), QString::fromUtf8(c.english)) << "id " << c.id;
}

TEST_F(TextsTest, TableCheckFindsEachKindOfFault) {
    // The numbers split into language and id by 4000: 9515 is 2 * 4000 + 1515, so language 2, id
    // 1515, and 28763 is 7 * 4000 + 763.
    QString data = builtInTableText();
    data = replaceEntry(data, 12003, QString());                   // a missing entry
    data = replaceEntry(data, 5177, "Appel TD table %s");          // %t lost in the translation
    data = replaceEntry(data, 2450, "four hundred");               // a width that is no number
    data = replaceEntry(data, 1044, "???");                        // English cannot fall back
    data = replaceEntry(data, 4004, "Instellen");                  // "&Set" without its key
    data = replaceEntry(data, 9515, "Fichiers journaux");          // its two blanks lost
    data = replaceEntry(data, 28763, "???");                       // not translated
    data = replaceEntry(data, 21055, "Tryck Ja.\rTryck Nej.");     // a line break of its own
    // These lines are joined straight to the end of the data, so the table has to end with a
    // newline, or entry 36 would become part of the last line. Entry 4001 is language 1, id 1,
    // which the table already holds.
    data += "36\tbetween the blocks\nnot an entry\n4001\tagain\n"; // stray, malformed, repeated
    const QStringList problems = TextTable::parse(data).problems();
    // The order is not that of the edits above. After the two line faults the entry numbers rise,
    // so 1044 comes before 12003 although it was damaged later.
    const QStringList expected = {
        "line", // the malformed and the repeated line come first
        "line",
        "entry 36 is outside the text blocks",
        "entry 1044 (language 0, id 1044) has no English text",
        "entry 2450 (language 0, id 2450) is not a column width: four hundred",
        "entry 4004 (language 1, id 4) has 0 access keys, English 1",
        "entry 5177 (language 1, id 1177) has placeholders [%s], English [%s %t]",
        "entry 9515 (language 2, id 1515) has other blanks at its ends than English",
        "entry 12003 (language 3, id 3) is missing",
        "entry 21055 (language 5, id 1055) breaks its lines otherwise than English",
        "entry 28763 (language 7, id 763) is not translated",
    };
    // A different count must end the test here, because the loop below indexes problems by the
    // size of expected.
    ASSERT_EQ(problems.size(), expected.size()) << problems.join('\n').toStdString();
    // Only the beginning of each message is compared, so the first two may say anything after
    // "line".
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(problems[i].startsWith(expected[i])) << problems[i].toStdString();
}

// An ampersand counts only when a letter follows directly: the blank in "& table" and the second
// ampersand in "&&" both give 0.
TEST_F(TextsTest, AccessKeysAreLettersAfterAnAmpersand) {
    EXPECT_EQ(TextTable::accessKeys("&Set"), 1);
    EXPECT_EQ(TextTable::accessKeys("Section & table"), 0);
    EXPECT_EQ(TextTable::accessKeys("Fish && chips"), 0);
    EXPECT_EQ(TextTable::accessKeys("Synchroni&ze"), 1);
}

// "%st" must come back as one name, not as "%s" followed by a t. Sorting turns the order st, re,
// ch into ch, re, st, so two texts that name the same placeholders in a different order give equal
// lists. A percent sign before a blank is plain text.
TEST_F(TextsTest, PlaceholdersAreReadWholeAndSorted) {
    EXPECT_EQ(TextTable::placeholders("TD call at table: %s %t"), QStringList({"%s", "%t"}));
    EXPECT_EQ(TextTable::placeholders("table %st, region %re, channel %ch"),
              QStringList({"%ch", "%re", "%st"}));
    EXPECT_TRUE(TextTable::placeholders("4-5 scores -> 50% weight").isEmpty());
}

// German is language 3, so id 3 is entry 3 * 4000 + 3 = 12003; Danish is 9, which gives 36003.
// English is 0, so there the entry number equals the id.
TEST_F(TextsTest, EntryNumberIsLanguageTimes4000PlusId) {
    ProgramStatus.CurrentLanguage = German;
    EXPECT_EQ(GetText(3), TextEntry(12003));
    EXPECT_EQ(GetText(3), "Schließen");
    ProgramStatus.CurrentLanguage = Danish;
    EXPECT_EQ(GetText(3), TextEntry(36003));
    EXPECT_EQ(GetText(433), "UT");
    ProgramStatus.CurrentLanguage = English;
    EXPECT_EQ(GetText(3), "Close");
}

TEST_F(TextsTest, UntranslatedEntryFallsBackToEnglish) {
    const TextTable table = TextTable::parse("5\tOK\n4005\t???\n8005\tD'accord\n");
    EXPECT_EQ(table.shown(1, 5), "OK");
    EXPECT_EQ(table.shown(2, 5), "D'accord");
    EXPECT_EQ(table.shown(3, 5), std::nullopt);
    ProgramStatus.CurrentLanguage = Swedish;
    EXPECT_EQ(GetText(420), "Ej spelad");
}

TEST_F(TextsTest, MissingIdRaisesResourceError) {
    // These ids lie outside the text blocks. GetText must throw for each of them; if it returns,
    // the next statement records the failure.
    for (const int id : {0, 36, 199, 3999}) {
        try {
            GetText(id);
            ADD_FAILURE() << id;
        } catch (const TmError& error) {
            EXPECT_EQ(error.number(), ErrorNumber::ResourceNotFound) << id;
        }
    }
    // This id is 647 below the largest 32-bit integer, so adding the offset of any language but
    // English, 4000 or more, would pass the limit. The result must still be a TmError.
    EXPECT_THROW(GetText(2147483000), TmError);
}

// One call has to change three things together: the current language, the texts that GetText
// returns, and the stored setting, which holds the language number as a string.
TEST_F(TextsTest, SetLanguageTakesEffectAtOnceAndIsStored) {
    SetLanguage(Swedish);
    EXPECT_EQ(GetLanguage(), Swedish);
    EXPECT_EQ(GetText(441), "Borttaget resultat");
    EXPECT_EQ(SettingsStore::get("WTCP", "Settings", "Language"), "5");
    SetLanguage(Danish);
    EXPECT_EQ(SettingsStore::get("WTCP", "Settings", "Language"), "9");
}

TEST_F(TextsTest, LocalizeControlsSetsEachKindOfControl) {
    QWidget form;
    auto* frame = new QGroupBox(&form);
    auto* label = new QLabel("before", frame); // inside a frame
    auto* button = new QPushButton(&form);
    auto* check = new QCheckBox(&form);
    auto* option = new QRadioButton(&form);
    auto* textBox = new QLineEdit(&form);
    auto* list = new QListWidget(&form);
    auto* combo = new QComboBox(&form);
    combo->addItem("kept");
    // The list and the combo box get this tag too, though they have no caption to set. They must
    // be passed over without a message box, and the combo box must keep its item.
    const QString closeTag = "\"Loc=3\"";
    frame->setProperty(kTagProperty, "\"Loc=2427\"");
    label->setProperty(kTagProperty, "\"Loc=1523\"");
    button->setProperty(kTagProperty, closeTag);
    // The quoted part is found among other data in the tag, whether that stands before it, as
    // here, or on both sides, as in the next tag.
    check->setProperty(kTagProperty, "other;\"Loc=1674\"");
    option->setProperty(kTagProperty, "4X00045Y00060;\"Loc=1519\";more");
    textBox->setProperty(kTagProperty, "\"Loc=1523\"");
    list->setProperty(kTagProperty, closeTag);
    combo->setProperty(kTagProperty, closeTag);

    // Running German first and English second shows that the text comes from the tag each time,
    // not from the caption already shown, so the language can be switched repeatedly.
    ProgramStatus.CurrentLanguage = German;
    LocalizeControls(&form);
    EXPECT_EQ(button->text(), "Schließen");
    ProgramStatus.CurrentLanguage = English;
    LocalizeControls(&form);
    EXPECT_EQ(frame->title(), "&Section");
    EXPECT_EQ(label->text(), "Close round 1 to:");
    EXPECT_EQ(button->text(), "Close");
    EXPECT_EQ(check->text(), "Double dummy check");
    EXPECT_EQ(option->text(), "&Board / table");
    EXPECT_EQ(textBox->text(), "Close round 1 to:");
    EXPECT_EQ(combo->currentText(), "kept");
    EXPECT_EQ(combo->count(), 1);
    EXPECT_TRUE(tmtest::prompts().messages().empty());
}

TEST_F(TextsTest, TaggedCaptionIsTheTextOfItsId) {
    QWidget form;
    auto* button = new QPushButton(&form);
    // TagCaption writes the same quoted form that the other tests set by hand, and
    // LocalizeControls then turns it into the caption.
    TagCaption(button, 3);
    EXPECT_EQ(button->property(kTagProperty).toString(), "\"Loc=3\"");
    ProgramStatus.CurrentLanguage = English;
    LocalizeControls(&form);
    EXPECT_EQ(button->text(), "Close");
}

// A bad tag costs only its own control the caption: each one shows a box, keeps its old text, and
// the walk goes on to the button created last. That button is expected in English although no
// language is set here, so English must be current on entry.
TEST_F(TextsTest, BadTagShowsOneBoxAndLocalizationGoesOn) {
    QWidget form;
    auto* noQuote = new QLabel("unchanged", &form);
    auto* notNumber = new QLabel("unchanged", &form);
    auto* noEntry = new QLabel("unchanged", &form);
    auto* after = new QPushButton(&form);
    noQuote->setProperty(kTagProperty, "\"Loc=25");
    notNumber->setProperty(kTagProperty, "\"Loc=abc\"");
    noEntry->setProperty(kTagProperty, "\"Loc=36\"");
    after->setProperty(kTagProperty, "\"Loc=3\"");
    // The answers are queued before the call because the boxes come up during it, one for each bad
    // tag.
    for (int i = 0; i < 3; ++i)
        tmtest::prompts().answerMessage(PromptResult::Ok);

    LocalizeControls(&form);

    EXPECT_EQ(noQuote->text(), "unchanged");
    EXPECT_EQ(notNumber->text(), "unchanged");
    EXPECT_EQ(noEntry->text(), "unchanged");
    EXPECT_EQ(after->text(), "Close");
    const auto& boxes = tmtest::prompts().messages();
    ASSERT_EQ(boxes.size(), 3u);
    // A tag without its closing quote and one without a number both end as error 13. A well-formed
    // tag whose id has no entry gives 326 instead. The boxes come in the order in which the labels
    // were created.
    EXPECT_EQ(boxes[0].text, "Unknown error.\rDescription: Type mismatch\rError: 13");
    EXPECT_EQ(boxes[1].text, "Unknown error.\rDescription: Type mismatch\rError: 13");
    EXPECT_EQ(boxes[2].text,
              "Unknown error.\rDescription: Resource with identifier '36' not found\rError: 326");
    EXPECT_EQ(boxes[0].icon, PromptIcon::Critical);
    EXPECT_EQ(boxes[0].caption, kProgramTitle);
}
