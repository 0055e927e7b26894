/*
 * Gives result-list tests an open session next to widgets that no window owns. The constructor
 * builds the list and the filter, compare and sort controls and puts plain pointers to them into
 * controls. open() then creates the session first and loads the section table and the upload
 * queries on top of it. Settings and SQL changes go to the program's own settings store and to the
 * open session.
 */
#pragma once

#include "common/Texts.h"
#include "database/SavedQueries.h"
#include "platform/SettingsStore.h"
#include "review/ReceivedDataList.h"
#include "session/ProvisioningFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <memory>
#include <vector>

namespace tmtest {

// An open session database with its section table and ScoreUpload, and bare controls of the
// main window's result list.
class ReviewFixture : public ::testing::Test, public SessionFixture {
protected:
    ReviewFixture() {
        list.setColumnCount(21);
        QStringList headers;
        // The 21 texts 2426 to 2446 fill the 21 columns one to one, without the ampersands that
        // mark accelerators.
        for (int id = 2426; id <= 2446; ++id)
            headers << tally::GetText(id).remove('&');
        list.setHeaderLabels(headers);
        for (int k = 0; k < 4; ++k) {
            controls.cboFilter[k] = combo(7);
            controls.cboCompare[k] = combo(5);
            controls.txtValue1[k] = own(new QLineEdit);
            controls.txtValue2[k] = own(new QLineEdit);
            controls.cboSort[k] = combo(11);
            controls.cboAscDesc[k] = combo(2);
        }
        controls.list = &list;
        controls.chkFilterSuspiciousContractsOnly = own(new QCheckBox);
        controls.fraLabelSuspiciousContract = own(new QWidget);
    }

    void open(const SessionBuilder& builder) {
        session(builder);
        tally::LoadSectionTable();
        tally::CreateScoreUploadQueries();
    }
    static void setting(const QString& key, const QString& value) {
        tally::SettingsStore::save("WTCP", "Settings", key, value);
    }
    static void execute(const QString& sql, const tally::db::Params& params = {}) {
        tally::OpenSession.SessionDatabase.execute(sql, params);
    }
    QStringList column(int c) const {
        QStringList texts;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            texts << list.topLevelItem(i)->text(c);
        return texts;
    }

    QTreeWidget list;
    tally::ResultListControls controls;

private:
    template <typename W> W* own(W* widget) {
        m_widgets.emplace_back(widget);
        return widget;
    }
    QComboBox* combo(int entries) {
        auto* box = own(new QComboBox);
        for (int i = 0; i < entries; ++i)
            box->addItem(QString::number(i));
        return box;
    }
    // Owns the parentless widgets made by own(); controls keeps plain pointers to them, valid
    // until the fixture ends.
    std::vector<std::unique_ptr<QWidget>> m_widgets;
};

} // namespace tmtest
