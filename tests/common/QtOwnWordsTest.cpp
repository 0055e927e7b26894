/*
 * Checks which words Qt's own buttons and labels show while a QtOwnWords object lives. The tests
 * set ProgramStatus.CurrentLanguage, build a message box or file dialog and compare its texts with
 * kLanguages for what Qt supplies and with GetText for OK and Cancel. The language may change
 * while the object lives, so one object serves a whole loop, with each box built after the change.
 */
#include "common/QtOwnWords.h"
#include "common/ProgramState.h"
#include "common/Texts.h"
#include "platform/FileDialogs.h"
#include "platform/PostedMessages.h"
#include "platform/PromptService.h"
#include "support/TestHarness.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// A box of the prompt service's as the director would meet it, taken out of the boxes kept open.
std::unique_ptr<QMessageBox> boxWith(PromptButtons buttons) {
    OpenMessageBoxes boxes;
    boxes.show(QStringLiteral("question"), {QStringLiteral("Continue?"), {}, buttons}, {});
    // The returned pointer owns the box, which is used after the local OpenMessageBoxes is gone.
    return std::unique_ptr<QMessageBox>(boxes.box(QStringLiteral("question")));
}

// A button the box lacks reads as "(none)", so the comparison fails with a readable text instead
// of a null pointer being followed.
QString buttonText(QMessageBox& box, QMessageBox::StandardButton button) {
    QAbstractButton* const shown = box.button(button);
    return shown ? shown->text() : QStringLiteral("(none)");
}

// The words of Qt's translation the system has for each language: Swedish's is an older
// catalogue of the whole of Qt, and there is none for Norwegian (Bokmål).
const struct {
    Language language;
    // The ampersand marks the shortcut letter and is part of the text compared. The strings hold
    // UTF-8, hence QString::fromUtf8 at their use.
    const char* yes;
    const char* no;
    const char* fileName; // the file dialog's label of the name typed
} kLanguages[] = {
    {English, "&Yes", "&No", "File &name:"},        {Dutch, "&Ja", "&Nee", "Bestands&naam:"},
    {French, "&Oui", "&Non", "&Nom de fichier :"},  {German, "&Ja", "&Nein", "Datei&name:"},
    {Turkish, "&Evet", "&Hayır", "Dosya a&dı:"},    {Swedish, "&Ja", "&Nej", "Fil&namn:"},
    {Spanish, "&Sí", "&No", "&Nombre de fichero:"}, {Italian, "&Sì", "&No", "&Nome del file:"},
    {Norwegian, "&Yes", "&No", "File &name:"},      {Danish, "&Ja", "&Nej", "&Filnavn:"},
};

} // namespace

TEST(QtOwnWordsTest, BoxesShowTheLanguagesYesAndNoAndTheTablesOkAndCancel) {
    const QtOwnWords words;
    for (const auto& c : kLanguages) {
        SCOPED_TRACE(c.language);
        ProgramStatus.CurrentLanguage = c.language;
        const std::unique_ptr<QMessageBox> question = boxWith(PromptButtons::YesNoCancel);
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(buttonText(*question, QMessageBox::Yes), QString::fromUtf8(c.yes));
        EXPECT_EQ(buttonText(*question, QMessageBox::No), QString::fromUtf8(c.no));
        // Cancel comes from the program's table even where Qt has no catalogue: Norwegian shows
        // "&Yes" and "&No" beside its own word for Cancel.
        EXPECT_EQ(buttonText(*question, QMessageBox::Cancel), GetText(6));
        const std::unique_ptr<QMessageBox> notice = boxWith(PromptButtons::OkCancel);
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(buttonText(*notice, QMessageBox::Ok), GetText(5));
        EXPECT_EQ(buttonText(*notice, QMessageBox::Cancel), GetText(6));
    }
    // The table's words themselves, where Qt's would differ.
    ProgramStatus.CurrentLanguage = Spanish;
    // Compared with a literal word, since GetText(5) in the loop would agree with the box even if
    // the table held a wrong word.
    EXPECT_EQ(buttonText(*boxWith(PromptButtons::OkCancel), QMessageBox::Ok), "Aceptar");
    ProgramStatus.CurrentLanguage = Turkish;
    EXPECT_EQ(buttonText(*boxWith(PromptButtons::OkCancel), QMessageBox::Ok), "Tamam");
}

TEST(QtOwnWordsTest, FileDialogReadsInTheLanguageWhereQtHasIt) {
    const QtOwnWords words;
    for (const auto& c : kLanguages) {
        SCOPED_TRACE(c.language);
        ProgramStatus.CurrentLanguage = c.language;
        FileRequest request;
        request.folder = QDir::tempPath();
        const std::unique_ptr<QFileDialog> dialog =
            MakeFileDialog(nullptr, request, QStringLiteral("Sessions (*.tsd)"), true);
        // The name belongs to Qt's own widget dialog; a native dialog of the platform would have
        // no such child to find.
        const auto* fileName = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        ASSERT_NE(fileName, nullptr);
        EXPECT_EQ(fileName->text(), QString::fromUtf8(c.fileName));
        const auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), GetText(6));
    }
}

TEST(QtOwnWordsTest, FollowsTheLanguageAndLeavesTheApplicationWithItsLife) {
    ProgramStatus.CurrentLanguage = German;
    {
        // The block ends this object's life before the check that the source text is back.
        const QtOwnWords words;
        EXPECT_TRUE(words.hasQtTranslation(German));
        EXPECT_FALSE(words.hasQtTranslation(English));
        // QPlatformTheme is the context in which Qt looks up its standard button texts, so this
        // asks what a message box would ask.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Ja");
        ProgramStatus.CurrentLanguage = French;
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Oui");
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
    // Without Qt's translations on the system, the table's words still stand.
    const QtOwnWords bare(QStringLiteral("/nonexistent"));
    EXPECT_FALSE(bare.hasQtTranslation(French));
    // The language is still French from the block above: "&Yes" has no catalogue and stays as it
    // is, while "Cancel" finds the table's word.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annuler");
}
