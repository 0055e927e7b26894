// The frame titles and captions of the option dialogs, each the text its id gives, and each
// caption whose text names an accelerator tied to the control it moves to.

#include "common/Texts.h"
#include "options/AppSettings.h"
#include "options/Columns.h"
#include "options/OptionsGeneral.h"
#include "options/frmNameSettings.h"
#include "options/frmOptionsTallymaker.h"
#include "support/TestHarness.h"

#include <QGroupBox>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

using namespace tally;

namespace {

// One expected row. The fixed text comes last with a default, so rows with a text id can leave it
// out.
struct Caption {
    // Object name of a group box or a label; shownText() finds out which.
    const char* control;
    int textId;        // 0: the fixed text below
    // For a label, nullptr is a check too: the row fails if the label has a buddy after all. For a
    // frame the value is not looked at.
    const char* buddy; // the control the caption's accelerator moves to; nullptr: none
    const char* fixed = nullptr;
};

// The text a frame or a caption shows.
QString shownText(const QWidget* form, const char* name) {
    // Frames are tried before labels, and the search goes through nested children, so a caption
    // inside a frame is found from the form itself.
    if (const auto* frame = form->findChild<QGroupBox*>(QLatin1String(name)))
        return frame->title();
    if (const auto* label = form->findChild<QLabel*>(QLatin1String(name)))
        return label->text();
    // A missing control gives a text that names it, so the comparison fails with a readable
    // message and the remaining rows still run.
    return QStringLiteral("<no frame or caption %1>").arg(QLatin1String(name));
}

// Checks the shown text of each row and then, for labels only, the buddy. The expectations do not
// stop the test, so one run reports all the rows that differ.
void expectCaptions(const QWidget* form, std::initializer_list<Caption> captions) {
    for (const Caption& caption : captions) {
        // Adds the control's name to a failure, as the lines below are the same for all rows.
        SCOPED_TRACE(caption.control);
        // A row with id 0 has to supply fixed: lblTallymakerII has id 0 and is compared with
        // "Tallymaker II:", while fraMode has 1512 and is compared with that text.
        const QString expected =
            caption.textId > 0 ? EnglishText(caption.textId) : QLatin1String(caption.fixed);
        EXPECT_EQ(shownText(form, caption.control), expected);
        const auto* label = form->findChild<QLabel*>(QLatin1String(caption.control));
        // Frames end here, since a group box has no buddy. A name that was not found ends here as
        // well, having already failed on its text.
        if (label == nullptr)
            continue;
        const QWidget* buddy = label->buddy();
        // Buddies are compared by object name, with an empty string for none, so a failure shows
        // which control the accelerator would reach.
        EXPECT_EQ(buddy ? buddy->objectName() : QString(),
                  caption.buddy ? QLatin1String(caption.buddy) : QString());
    }
}

// Fixed texts are compared to the last character: "Current location: " includes its trailing
// space.
TEST(OptionCaptions, GeneralOptionsShowEveryFrameAndCaption) {
    frmOptionsGeneral dialog;
    // Captions are checked after loading, so a text that Form_Load() sets or changes is the one
    // compared.
    dialog.Form_Load();
    expectCaptions(&dialog,
                   {
                       {"fraMode", 1512, nullptr},
                       {"fraProgramSettings", 1553, nullptr},
                       {"fraServer", 2400, nullptr},
                       {"lblDisableServerNote", 1457, nullptr},
                       {"lblTallymakerII", 0, nullptr, "Tallymaker II:"},
                       {"lblAutoPowerOff", 1480, "cboUSBAutoPowerOff"},
                       {"fraDisplay", 1516, nullptr},
                       {"lblResultTPC", 1505, "cboResultTPC"},
                       {"fraResultMatrix", 1525, nullptr},
                       {"lblResultMatrix", 1517, nullptr},
                       {"lblMatrixContractScorepoints", 1526, nullptr},
                       {"fraFileLocation_0", 1515, nullptr},
                       {"fraFileLocation_1", 1604, nullptr},
                       {"fraFileLocation_2", 1687, nullptr},
                       {"lblScoringProgram", 1558, "cboScoringProgram"},
                       {"lblClubPlayerNames", 0, nullptr, "Club player names:"},
                       {"lblCurrentLocation", 0, nullptr, "Current location: "},
                       {"lblTournamentPlayerNames", 0, nullptr, "Tournament player names:"},
                       {"lblACBLscoreOptions", 0, nullptr, "Options:"},
                       {"fraIMP", 1678, nullptr},
                       {"lblExtremeScores", 1679, nullptr},
                       {"lblIMPAplus", 1680, "cboIMPAplus"},
                       {"fraCrossIMP", 1692, nullptr},
                       {"lblCrossIMPAplus", 1707, "cboCrossIMPAplus"},
                   });
}

TEST(OptionCaptions, TerminalOptionsShowEveryFrameAndCaption) {
    // Both pages and every frame: a base station of the second model was seen last.
    SaveSetting(SettingKeys::LastUsedServerType, 4);
    // Form_Load() is not called here, unlike for the other dialogs: the captions are expected as
    // soon as the dialog is constructed. The server type above therefore has to be stored before
    // this line.
    frmOptionsTallymaker dialog;
    // Text 1481 serves two labels, lblSeconds and lblVerificationSeconds; each has its own row
    // because a text id does not identify a control.
    expectCaptions(&dialog, {
                                {"lblSettings", 1459, nullptr},
                                {"fraResults", 1460, nullptr},
                                {"lblMaxResults", 1469, "cboMaxResults"},
                                {"fraBehaviour", 1461, nullptr},
                                {"lblResultEntry", 1475, "cboResultEntry"},
                                {"lblScorePerspective", 1472, nullptr},
                                {"fraContract", 1463, nullptr},
                                {"lblContract", 1483, nullptr},
                                {"fraInterval", 1462, nullptr},
                                {"lblAutoPowerOff", 1480, "txtAutoPowerOff"},
                                {"lblSeconds", 1481, nullptr},
                                {"lblVerification", 1482, "cmbWachttijd"},
                                {"lblVerificationSeconds", 1481, nullptr},
                                {"fraOptional", 1464, nullptr},
                                {"fraHandRecord", 1502, nullptr},
                                {"fraOptions_1", 0, nullptr, "Tallymaker II settings"},
                                {"fraHandRecords", 1601, nullptr},
                                {"fraRanking", 1591, nullptr},
                                {"lblRanking", 1592, "cboRanking"},
                                {"fraPlayerNames", 1563, nullptr},
                                {"fraRecording", 1567, nullptr},
                                {"fraPairNumberEntry", 1547, nullptr},
                                {"fraDisplay", 1546, nullptr},
                                {"fraDirector", 1531, nullptr},
                                {"lblPIN", 1532, "txtPIN"},
                                {"frmProfiles", 1688, nullptr},
                            });
    // The name settings are a form of their own with a separate root for the search, so their
    // frame is checked from there.
    expectCaptions(dialog.nameSettings(), {{"fraNameSource", 1579, nullptr}});
}

// Label1_2 is the one label here without an accelerator target; the other four must each lead to
// their own input.
TEST(OptionCaptions, AppSettingsAndColumnsShowEveryFrameAndCaption) {
    frmAppSettings app;
    app.Form_Load();
    expectCaptions(&app, {
                             {"Label1_0", 1637, "txtClubNumber"},
                             {"Label1_1", 1638, "txtPassword"},
                             {"Label1_2", 1639, nullptr},
                             {"Label1_3", 1641, "cboEndPoints"},
                             {"Label1_4", 1663, "txtTimeout"},
                         });
    // The dialog is loaded but not closed through its handler, so this test needs no
    // ResultColumnLayout of its own.
    frmColumns columns;
    columns.Form_Load();
    expectCaptions(&columns, {{"fraColumns", 1400, nullptr}});
}

} // namespace
