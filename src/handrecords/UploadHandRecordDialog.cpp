/*
 * Lets the user pick sections and hands the chosen section IDs, as one comma-separated text, to a
 * send callback. The constructor builds the window and fills the list from the session database,
 * with every row selected at the start. Confirming collects the selected rows, hides the dialog,
 * runs the callback and then accepts; closing rejects without sending.
 */
#include "handrecords/UploadHandRecordDialog.h"

#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "handrecords/HandRecordSender.h"
#include "platform/PromptService.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tally {

frmUploadHandRecord::frmUploadHandRecord(std::function<void(const QString&)> send, QWidget* owner)
    : QDialog(owner), m_send(std::move(send)) {
    // An empty callback is replaced here, so upload() can call m_send without testing it.
    if (!m_send)
        m_send = [](const QString& sections) { SendHandRecordsForSections(sections, true); };
    setObjectName(QStringLiteral("frmUploadHandRecord"));
    setWindowTitle(RemoveAccelerator(GetText(240)));

    auto* frame = new QGroupBox(GetText(1422), this);
    m_sections = new QListWidget(frame);
    m_sections->setObjectName(QStringLiteral("lstSections"));
    m_sections->setSelectionMode(QAbstractItemView::MultiSelection);
    auto* uploadButton = new QPushButton(GetText(22), this);
    uploadButton->setObjectName(QStringLiteral("cmdUploadHandRecord"));
    auto* close = new QPushButton(GetText(3), this);
    close->setObjectName(QStringLiteral("cmdSluiten"));

    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(m_sections);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(uploadButton);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    connect(uploadButton, &QPushButton::clicked, this, [this] { upload(); });
    connect(close, &QPushButton::clicked, this, [this] { reject(); });

    // Only the sections this computer serves in program mode 1; sections without tables never.
    db::Params params;
    const QString own =
        GetProgramMode() == 1
            ? ConditionClause(QStringLiteral("AND"),
                              AssignedTablesCondition(QStringLiteral(R"(t."ComputerID")")), params)
            : QString();
    // The first literal leaves the EXISTS bracket open, because the extra condition refers to t
    // and must stand inside the subquery; the last literal closes it.
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT s."ID", s."Letter" FROM "Section" s
                          WHERE EXISTS (SELECT 1 FROM "Tables" t WHERE t."Section" = s."ID")") +
            own + QStringLiteral(R"() ORDER BY s."ID")"),
        params);
    for (; !rows.eof(); rows.moveNext()) {
        auto* item = new QListWidgetItem(GetText(1426) + QLatin1Char(' ') + rows["Letter"].toText(),
                                         m_sections);
        // The label shows only the letter, so the ID travels with the item for upload() to read
        // back.
        item->setData(Qt::UserRole, rows["ID"].toInt32());
        item->setSelected(true);
    }
    // Clears the current row; NoUpdate keeps the selection just made.
    m_sections->setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
}

// Each ID is followed by a comma, the last one too: sections 1 and 3 give "1,3,".
void frmUploadHandRecord::upload() {
    QString sections;
    for (int row = 0; row < m_sections->count(); ++row)
        if (m_sections->item(row)->isSelected())
            sections += QString::number(m_sections->item(row)->data(Qt::UserRole).toInt()) +
                        QLatin1Char(',');
    // With nothing selected the dialog stays open for another choice.
    if (sections.isEmpty()) {
        MsgBox(GetText(1033), PromptButtons::Ok, PromptIcon::Exclamation);
        return;
    }
    hide();
    m_send(sections);
    accept();
}

} // namespace tally
