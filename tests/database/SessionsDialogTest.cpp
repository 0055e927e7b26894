/*
 * Drives the session details dialog through its widgets, looked up by object name, on a session
 * database with two sessions. The fixture opens the session, creates and fills the Session table
 * and then builds the dialog with two services: a recorder of upload calls and a counter of
 * section table loads. Tests act on the widgets and compare the list, the stored rows, the
 * settings, the log or the recorded calls. The dialog loads its data when shown, so whatever
 * influences loading has to be set before show.
 */
#include "database/SessionsDialog.h"

#include "OpenSessionFixture.h"
#include "common/Settings.h"
#include "platform/LocaleFormats.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/VbHelpers.h"
#include "support/TestHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::db;

namespace {

// The two sessions have different GUIDs, so a recorded call shows which of them was uploaded.
const QString kGuid1 = "0123456789ABCDEF0123456789ABCDEF";
const QString kGuid2 = "FEDCBA9876543210FEDCBA9876543210";

// Records what the manual upload asks of the publication, in order.
class FakeUpload final : public AppUploadServices {
public:
    // One text for each call, in order. Tests compare the whole list, so an extra, missing or
    // misplaced call fails them.
    std::vector<QString> calls;
    // Set to false to play a refused log-on.
    bool logOnSucceeds = true;
    // Two entries, which is where the 2 at the end of "send rankings" comes from. The percentages
    // below stay empty and lead to the "no data" status.
    QVariantList rankings = {1, 2};
    QVariantList percentages;

    void showStatusWindow(QWidget* owner) override {
        // Records whether the window was given the dialog as its owner; a null owner counts as
        // elsewhere.
        calls.push_back(owner && owner->objectName() == "frmSessionDetails" ? "status window"
                                                                            : "status elsewhere");
    }
    void updateStatus(bool result, const QString& newText, const QString& oldText,
                      bool failure) override {
        // The flags print as 1 or 0, so a good result with the text "done" reads: status 1 'done'
        // '' 0.
        calls.push_back(
            QString("status %1 '%2' '%3' %4").arg(result).arg(newText, oldText).arg(failure));
    }
    void startTimerToUnload() override { calls.push_back("unload timer"); }
    bool initializeCommunication(const QString& club, const QString& password,
                                 int16_t endPoint) override {
        calls.push_back(QString("log on %1 '%2' %3").arg(club, password).arg(endPoint));
        return logOnSucceeds;
    }
    void uploadNewSession(const QString& guid, bool withHands) override {
        calls.push_back(QString("new session %1 %2").arg(guid).arg(withHands));
    }
    bool uploadBoardResults(const QString& guid) override {
        calls.push_back("board results " + guid);
        return true;
    }
    bool uploadHandRecords(const QString& guid) override {
        calls.push_back("hand records " + guid);
        return true;
    }
    void analyseMissingBoards(const QString& guid) override { calls.push_back("analyse " + guid); }
    bool uploadBoardAnalysis(const QString& guid) override {
        calls.push_back("analysis " + guid);
        return true;
    }
    QVariantList sessionRankings(const QString& guid) override {
        calls.push_back("rank " + guid);
        return rankings;
    }
    AppRequestOutcome updateSessionRankings(const QString&, const QString&, const QString& guid,
                                            const QVariantList& items) override {
        // Notes the number of items and leaves out the club and password, which the log-on entry
        // already shows.
        calls.push_back(QString("send rankings %1 %2").arg(guid).arg(items.size()));
        return {.accepted = true};
    }
    QVariantList boardPercentages(const QString& guid) override {
        calls.push_back("percentages " + guid);
        return percentages;
    }
    bool updateBoardPercentages(const QString&, const QString&, const QString& guid,
                                const QVariantList&) override {
        // Being recorded, this call would show up in the expected lists if the dialog sent an
        // empty set of percentages.
        calls.push_back("send percentages " + guid);
        return false;
    }
    void finishAppSessions(const QString& guid) override { calls.push_back("finish " + guid); }
};

// Delivers the focus loss straight to the box, so it does not depend on the window really having
// the focus. sendEvent returns after the handlers have run, so callers can look at the stored
// value at once.
void leave(QLineEdit* box) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
}

QString appLog() {
    // Read anew on each call, so it includes the lines written since the last look.
    return tmtest::readTextFile(JoinPath(GetLogFileLocation(), "\\AppLog.log"));
}

class SessionsDialog : public tmtest::OpenSessionTest {
protected:
    void SetUp() override {
        // Must come first: the table and rows below go into the database that this opens.
        openSession();
        // The Session table as the schema upgrade creates it.
        OpenSession.SessionDatabase.createTable(
            {"Session",
             {FieldDef::integer("ID"), FieldDef::text("Name", 40), FieldDef::date("Date"),
              FieldDef::date("Time"), FieldDef::text("GUID", 80),
              FieldDef::integer("Status").withDefault(0), FieldDef::boolean("ShowInApp")},
             {{"IDsession", {"ID"}, true}}});
        // Status is fixed at 0, so six parameters fill the seven fields.
        const QString insert = R"(INSERT INTO "Session" VALUES (?, ?, ?, ?, ?, 0, ?))";
        // The first session is shown in the app and the second is not, which gives the tests both
        // states of the check box.
        OpenSession.SessionDatabase.execute(
            insert, {1, "Monday pairs", QDate(2026, 12, 14), QTime(19, 30), kGuid1, true});
        OpenSession.SessionDatabase.execute(
            insert, {2, "Tuesday teams", QDate(2026, 12, 15), QTime(20, 0), kGuid2, false});
        // Built after the rows exist. It receives a pointer to m_upload and a callback into this
        // fixture, so both must outlive it.
        m_dialog = std::make_unique<frmSessionDetails>(
            SessionsDialogServices{&m_upload, [this] { ++m_sectionTableLoads; }});
    }
    void TearDown() override {
        // The dialog goes before the base class takes down the session that it works on.
        m_dialog.reset();
        tmtest::OpenSessionTest::TearDown();
    }

    template <typename T> T* child(const char* name) {
        T* found = m_dialog->findChild<T*>(name);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(found) << name;
        return found;
    }
    QTreeWidget* list() { return child<QTreeWidget>("ListView1"); }
    // The upload boxes share one object name and differ in their "index" property, so findChild
    // alone could not pick the right one.
    QCheckBox* uploadPart(int index) {
        for (QCheckBox* box : m_dialog->findChildren<QCheckBox*>("chkUploadDetails")) {
            if (box->property("index").toInt() == index)
                return box;
        }
        ADD_FAILURE() << "no upload box " << index;
        return nullptr;
    }
    Value stored(const char* field, int id) {
        // The field name is put into the text because SQL cannot bind an identifier; the ID is
        // bound as a value.
        return OpenSession.SessionDatabase.lookup(
            QString(R"(SELECT "%1" FROM "Session" WHERE "ID"=?)").arg(field), {id});
    }
    // Ticks boxes but clears none, so choices add up from one call to the next. An empty list
    // clicks the button with whatever is still ticked.
    void upload(std::initializer_list<int> parts) {
        for (int part : parts)
            uploadPart(part)->setChecked(true);
        child<QPushButton>("cmdUpload")->click();
    }

    FakeUpload m_upload;
    // Goes up by one each time the dialog asks for the section table to be loaded again.
    int m_sectionTableLoads = 0;
    std::unique_ptr<frmSessionDetails> m_dialog;
};

} // namespace

// Follows the ordinary form from loading to closing: list, boxes, captions, and the two log lines
// it writes.
TEST_F(SessionsDialog, ListsTheSessionsAndFillsTheBoxesFromTheFirst) {
    m_dialog->show();
    EXPECT_EQ(m_dialog->windowTitle(), "Upload session to Tallymaker app");
    ASSERT_EQ(list()->topLevelItemCount(), 2);
    EXPECT_EQ(list()->headerItem()->text(1), "Session name");
    // At 96 dots per inch a pixel is 1440 / 96 = 15 twips, so 1150 / 15 = 76.7, rounded to 77.
    EXPECT_GE(list()->columnWidth(0), 77); // 1150 twips, or more where its header needs it
    const QTreeWidgetItem* second = list()->topLevelItem(1);
    EXPECT_EQ(second->text(1), "Tuesday teams");
    EXPECT_EQ(second->text(2), ShortDateText(QDate(2026, 12, 15)));
    EXPECT_EQ(second->text(3), TimeText(QTime(20, 0)));
    EXPECT_EQ(second->checkState(0), Qt::Unchecked);

    EXPECT_EQ(child<QLineEdit>("txtName")->text(), "Monday pairs");
    EXPECT_EQ(child<QLineEdit>("txtDate")->text(), "12/14/26");
    EXPECT_EQ(child<QLineEdit>("txtTime")->text(), "7:30:00 PM");
    EXPECT_TRUE(child<QCheckBox>("chkShowInApp")->isChecked());
    EXPECT_EQ(child<QCheckBox>("chkShowInApp")->text(), "&Show session in app");
    EXPECT_TRUE(child<QPushButton>("cmdUpload")->isEnabled());
    EXPECT_TRUE(uploadPart(4)->isEnabled());
    EXPECT_EQ(uploadPart(4)->text(), "&Close session");
    EXPECT_FALSE(child<QGroupBox>("fraManualUpload")->isHidden());

    // The unload line is written after this, so the last check covers a log line made while a
    // password is stored.
    SettingsStore::save("WTCP", "App", "Password", "never logged");
    // Commas separate the fields and a slash ends each session; the slashes inside the dates are
    // part of the values.
    const QString data = "1,Monday pairs,12/14/26,7:30:00 PM,True/2,Tuesday teams,12/15/26,"
                         "8:00:00 PM,False/";
    EXPECT_EQ(m_dialog->BuildSessionSummary(), data);
    EXPECT_TRUE(
        appLog().contains("Session form loaded. sessionstart=False; setting=False,,False,3; "
                          "data=" +
                          data))
        << appLog().toStdString();
    child<QPushButton>("cmdClose")->click();
    EXPECT_TRUE(appLog().contains("Session form unloaded. sessionstart=False; setting="));
    EXPECT_FALSE(appLog().contains("never logged"));
}

// Each column at least its designed width, and wide enough for its header and its dates and
// times in the font in use.
TEST_F(SessionsDialog, TheColumnsShowTheirHeadersDatesAndTimesWhole) {
    QFont large = list()->font(); // a screen's font, larger than the designed one
    large.setPointSize(13);
    // The fonts are set before show, so that the widths are worked out with them. The header is a
    // widget of its own and gets the font separately.
    list()->setFont(large);
    list()->header()->setFont(large);
    m_dialog->show();
    // Qt's styles leave the focus frame margin plus one pixel on either side of an item's text,
    // hence twice the sum.
    const int margins = 2 * (list()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const QFontMetrics metrics(large);
    // Lower limits in pixels, one for each column; they decide where the text needs less room.
    const int designed[] = {77, 140, 67, 67};
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        EXPECT_GE(list()->columnWidth(column), designed[column]);
        EXPECT_GE(list()->columnWidth(column),
                  metrics.horizontalAdvance(list()->headerItem()->text(column)) + margins);
        for (int row = 0; row < list()->topLevelItemCount(); ++row)
            EXPECT_GE(list()->columnWidth(column),
                      metrics.horizontalAdvance(list()->topLevelItem(row)->text(column)) + margins);
    }
}

TEST_F(SessionsDialog, ANewSessionGetsTheShortFormAndNamesTheNextOnes) {
    // Has to be set before show, which picks the short form by it.
    m_dialog->pubShowAtNewSession = true;
    m_dialog->show();
    EXPECT_TRUE(child<QGroupBox>("fraManualUpload")->isHidden());
    // The upload group is hidden, so the form is shorter and the Close button moves up to stay on
    // it.
    EXPECT_EQ(m_dialog->height(), 200);
    EXPECT_EQ(child<QPushButton>("cmdClose")->y(), 133);
    EXPECT_TRUE(appLog().contains("Session form loaded. sessionstart=True;"));

    auto* name = child<QLineEdit>("txtName");
    // Typed in stages to show that each change is saved and shown at once, without leaving the
    // box. The saved GameName then names later sessions.
    for (const QString typed : {"B", "Br", "Bridge night"}) {
        name->setText(typed);
        EXPECT_EQ(SettingsStore::get("WTCP", "App", "GameName"), typed);
        EXPECT_EQ(list()->topLevelItem(0)->text(1), typed);
    }
    child<QPushButton>("cmdClose")->click();
    // Closing resets the flag before the unload line is written: that line says False although the
    // load line said True.
    EXPECT_FALSE(m_dialog->pubShowAtNewSession);
    EXPECT_TRUE(appLog().contains("Session form unloaded. sessionstart=False;"));
}

// Editing has two stages: a changed date or time shows in the list at once, but the row in the
// database changes when the box loses the focus.
TEST_F(SessionsDialog, EditsGoToTheSelectedRowWhenTheBoxIsLeft) {
    m_dialog->show();
    // Selecting the row fills the boxes from it and makes it the target of the edits that follow.
    list()->setCurrentItem(list()->topLevelItem(1));
    auto* name = child<QLineEdit>("txtName");
    auto* date = child<QLineEdit>("txtDate");
    auto* time = child<QLineEdit>("txtTime");
    EXPECT_EQ(name->text(), "Tuesday teams");
    EXPECT_FALSE(child<QCheckBox>("chkShowInApp")->isChecked());

    // The apostrophe and the semicolon would break or extend a statement built by pasting text, so
    // the name has to come back character for character, and in row 2 alone.
    name->setText("O'Neill's cup; DROP TABLE Session");
    leave(name);
    EXPECT_EQ(stored("Name", 2).toText(), "O'Neill's cup; DROP TABLE Session");
    EXPECT_EQ(stored("Name", 1).toText(), "Monday pairs");

    date->setText("12/20/2026");
    EXPECT_EQ(list()->topLevelItem(1)->text(2), "12/20/26"); // shown at once
    EXPECT_EQ(stored("Date", 2).toDouble(), DateSerialOf(QDate(2026, 12, 15)));
    leave(date);
    EXPECT_EQ(stored("Date", 2).toDouble(), DateSerialOf(QDate(2026, 12, 20)));

    time->setText("21:15");
    EXPECT_EQ(list()->topLevelItem(1)->text(3), "9:15:00 PM");
    leave(time);
    // A time is stored as a fraction of a day: (21 * 60 + 15) / 1440 = 1275 / 1440, about 0.885.
    EXPECT_DOUBLE_EQ(stored("Time", 2).toDouble(), (21 * 60 + 15) / 1440.0);

    // Entries that are no date or time keep the stored value, with a message.
    const struct {
        QLineEdit* box;
        const char* typed;
        const char* field;
        // The value to fall back on is the one stored by the steps above, not the one from the
        // set-up, so these entries depend on those edits.
        const char* restored;
    } refused[] = {{date, "next week", "Date", "12/20/26"},
                   {date, "", "Date", "12/20/26"},
                   {time, "25:99", "Time", "9:15:00 PM"}};
    for (const auto& r : refused) {
        const double before = stored(r.field, 2).toDouble();
        r.box->setText(r.typed);
        // The answer is queued first because the message appears while leave is still running.
        tmtest::prompts().answerMessage(PromptResult::Ok);
        leave(r.box);
        EXPECT_EQ(tmtest::prompts().messages().back().text, "Invalid value!");
        EXPECT_EQ(stored(r.field, 2).toDouble(), before);
        EXPECT_EQ(r.box->text(), r.restored);
        // Column 2 of the list holds the date and column 3 the time.
        EXPECT_EQ(list()->topLevelItem(1)->text(QString(r.field) == "Date" ? 2 : 3), r.restored);
    }
    // The same 40 characters as the Name field of the table, so a typed name fits.
    EXPECT_EQ(child<QLineEdit>("txtName")->maxLength(), 40);
}

// The flag can be changed from the check box or from the list. Either way the row of the item
// concerned is written, which need not be the selected one.
TEST_F(SessionsDialog, ShowInAppWritesTheToggledItemsOwnRow) {
    m_dialog->show();
    auto* showInApp = child<QCheckBox>("chkShowInApp");
    showInApp->click();
    EXPECT_EQ(stored("ShowInApp", 1).variant().toInt(), 0);
    EXPECT_EQ(list()->topLevelItem(0)->checkState(0), Qt::Unchecked);
    // A session that is not shown in the app cannot be uploaded, so the button and the five part
    // boxes are disabled together.
    EXPECT_FALSE(child<QPushButton>("cmdUpload")->isEnabled());
    for (int part = 0; part < 5; ++part)
        EXPECT_FALSE(uploadPart(part)->isEnabled());
    EXPECT_EQ(m_sectionTableLoads, 1);

    // Checking the second item in the list while the first is selected: the second row.
    list()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(stored("ShowInApp", 2).variant().toInt(), -1);
    EXPECT_EQ(stored("ShowInApp", 1).variant().toInt(), 0);
    // The box belongs to the selected first session, so checking the second in the list leaves it
    // alone.
    EXPECT_FALSE(showInApp->isChecked());
    EXPECT_EQ(m_sectionTableLoads, 2);

    // The selected item's own box follows its list check.
    list()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(showInApp->isChecked());
    EXPECT_TRUE(child<QPushButton>("cmdUpload")->isEnabled());
    EXPECT_EQ(stored("ShowInApp", 1).variant().toInt(), -1);
    // Three changes, three loads: bringing the check box into line with the list does not count as
    // another change.
    EXPECT_EQ(m_sectionTableLoads, 3);
}

TEST_F(SessionsDialog, ManualUploadSendsTheChosenParts) {
    m_dialog->show();
    tmtest::prompts().answerMessage(PromptResult::Ok);
    upload({});
    EXPECT_EQ(tmtest::prompts().messages().back().text,
              "Please select what data to upload to the Tallymaker app.");
    EXPECT_EQ(tmtest::prompts().messages().back().icon, PromptIcon::Information);
    // Without a chosen part not even the status window opens.
    EXPECT_TRUE(m_upload.calls.empty());

    SettingsStore::save("WTCP", "App", "ClubNumber", "4711");
    // Parts 0 and 2 together give one call: a new session with hands, shown by the final 1, and no
    // separate hand record upload. No password is stored, hence the empty quotes in the log-on
    // entry.
    upload({0, 2});
    EXPECT_EQ(m_upload.calls,
              (std::vector<QString>{"status window", "log on 4711 '' 3",
                                    "new session " + kGuid1 + " 1", "unload timer"}));
    EXPECT_TRUE(child<QPushButton>("cmdUpload")->isEnabled());

    m_upload.calls.clear();
    // Part 2 stays ticked from the first upload, so the next one covers parts 1 to 4. Without part
    // 0, the hand records are now sent by a call of their own.
    uploadPart(0)->setChecked(false);
    upload({1, 3, 4});
    EXPECT_EQ(m_upload.calls, (std::vector<QString>{
                                  "status window",
                                  "log on 4711 '' 3",
                                  "board results " + kGuid1,
                                  "hand records " + kGuid1,
                                  "analyse " + kGuid1,
                                  "analysis " + kGuid1,
                                  "status 1 'Uploading rankings.....' '' 0",
                                  "rank " + kGuid1,
                                  "send rankings " + kGuid1 + " 2",
                                  "status 1 'done\n' '' 0",
                                  "status 1 'Upload board percentages.....' '' 0",
                                  "percentages " + kGuid1,
                                  "status 1 'no data\n' '' 0",
                                  "finish " + kGuid1,
                                  "unload timer",
                              }));

    m_upload.calls.clear();
    // Parts 1 to 4 are still ticked, yet after a refused log-on nothing is sent. The unload timer
    // is started all the same, so the status window does not stay open.
    m_upload.logOnSucceeds = false;
    upload({});
    EXPECT_EQ(m_upload.calls,
              (std::vector<QString>{"status window", "log on 4711 '' 3", "unload timer"}));
}

TEST_F(SessionsDialog, WithoutThePublicationNothingCanBeUploaded) {
    // Default services: no upload object and no callback. The session is shown in the app, which
    // would otherwise enable the upload button.
    frmSessionDetails dialog(SessionsDialogServices{});
    dialog.show();
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("chkShowInApp")->isChecked());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("cmdUpload")->isEnabled());
    dialog.findChild<QCheckBox*>("chkShowInApp")->click(); // no section table to rebuild
    // The flag is stored even though there is no callback to run after it.
    EXPECT_EQ(stored("ShowInApp", 1).variant().toInt(), 0);
}
