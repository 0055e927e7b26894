/*
 * Builds two dialogs that each join a grid to a RawTableEditorModel with its own connection to the
 * session file. Picking a table or a sort order sets the model's record source, which loads the
 * rows at once; a TmError from that is reported and the window stays open. The data editor
 * connects in its constructor, whereas the movement editor stays empty until
 * PrepareMovementEditor() connects it and clicks the first sort option. Both close the model in
 * done() and again in the destructor, so close() has to stand being called twice.
 */
#include "database/RawTableEditors.h"

#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "common/WindowPlacement.h"
#include "database/EditorMessages.h"
#include "database/RawTableEditorModel.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "platform/Twips.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

namespace tally {

namespace {

QTableView* newGrid(QWidget* parent, RawTableEditorModel* model) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(QStringLiteral("TDBGrid1"));
    grid->setModel(model);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    return grid;
}

// The window's hidden button that Escape presses.
QPushButton* newCloseButton(QDialog* window, const QString& caption) {
    auto* close = new QPushButton(caption, window);
    close->setObjectName(QStringLiteral("cmdClose"));
    close->setAutoDefault(false);
    close->hide();
    // reject() ends in the virtual done(), so this route also closes the connection.
    QObject::connect(close, &QPushButton::clicked, window, &QDialog::reject);
    return close;
}

RawTableEditorModel* newDataControl(QObject* parent) {
    auto* data = new RawTableEditorModel(parent);
    data->setObjectName(QStringLiteral("Data1"));
    return data;
}

// The movement editor's grid keeps this much of the window free, in twips.
constexpr int kMovementGridWidthMargin = 240;
// At 15 twips to the pixel this is 58 pixels: the 40 above the grid and 18 below it. The width
// margin is 16 pixels, 8 on each side.
constexpr int kMovementGridHeightMargin = 870;

} // namespace

// --- frmDataEditor ---

frmDataEditor::frmDataEditor(QWidget* owner)
    : QDialog(owner), m_label(new QLabel(this)), m_tables(new QComboBox(this)),
      m_data(newDataControl(this)), m_grid(newGrid(this, m_data)),
      m_close(newCloseButton(this, QStringLiteral("Close (hidden)"))) {
    setObjectName(QStringLiteral("frmDataEditor"));
    m_label->setObjectName(QStringLiteral("lblTabel"));
    m_tables->setObjectName(QStringLiteral("cboTabel"));
    m_label->setBuddy(m_tables);

    // Designed layout, in pixels: the table list on top, the grid filling the rest.
    resize(640, 480);
    m_label->setGeometry(8, 12, 60, 20);
    m_tables->setGeometry(72, 8, 240, 24);
    m_grid->setGeometry(8, 40, 624, 432);
    m_grid->setProperty(kTagProperty, QStringLiteral("4"));
    m_grid->hide();

    setWindowTitle(RemoveAccelerator(GetText(225)));
    m_label->setText(GetText(1437));
    for (const QString& table : OpenSession.SessionDatabase.tableNames()) {
        // The match is case-sensitive: "MSysObjects" is left out, but a table called "msysobjects"
        // would be listed.
        if (!table.startsWith(QLatin1String("MSys"), Qt::CaseSensitive))
            m_tables->addItem(table);
    }
    // Adding the first item selects it, so the choice is cleared here. The signal is connected
    // only afterwards, which keeps the filling of the list from loading a table.
    m_tables->setCurrentIndex(-1);
    connect(m_tables, &QComboBox::currentIndexChanged, this, &frmDataEditor::chooseTable);
    try {
        m_data->setDatabase(OpenSession.SessionDatabase);
    } catch (const TmError& error) {
        ReportEditorError(error);
    }
    InitResizableForm(this);
    // Set last, because a resize event arriving before InitResizableForm() has run must not reach
    // ResizeControls().
    m_layoutStored = true;
}

void frmDataEditor::chooseTable(int index) {
    if (index < 0)
        return;
    try {
        m_data->setRecordSource({m_tables->itemText(index)});
    } catch (const TmError& error) {
        ReportEditorError(error);
    }
    // Reached after a failure as well; refresh() has emptied the model by then, so the grid shows
    // no rows instead of the previous table's.
    m_grid->show();
    m_tables->setFocus();
}

void frmDataEditor::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (m_layoutStored)
        ResizeControls(this, FormHeightTwips(this), FormWidthTwips(this));
}

// A window destroyed without closing (its owner going first) closes its connection while it is
// still whole: the close waits for the disk in a loop that delivers the window's events, which
// must not reach it half destroyed.
frmDataEditor::~frmDataEditor() {
    m_data->close();
}

// Escape, the hidden button and the title bar's close all arrive here through reject(). The size
// is taken first, while the window is still shown.
void frmDataEditor::done(int result) {
    SaveFormSize(this, FormWidthTwips(this), FormHeightTwips(this));
    m_data->close();
    QDialog::done(result);
}

// --- frmEditDatabase ---

frmEditDatabase::frmEditDatabase(QWidget* owner)
    : QDialog(owner), m_data(newDataControl(this)), m_grid(newGrid(this, m_data)),
      m_close(newCloseButton(this, QStringLiteral("Command1"))) {
    setObjectName(QStringLiteral("frmEditDatabase"));
    const QStringList captions = {QStringLiteral("Sort by &table"),
                                  QStringLiteral("Sort by &round")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* option = new QRadioButton(captions[i], this);
        option->setObjectName(QStringLiteral("optSort"));
        option->setProperty("index", i);
        option->setGeometry(8 + 160 * i, 8, 150, 24);
        // The position in the captions is both the argument of sortBy() and the index sortOption()
        // takes, so the order of the captions matters. Clicking the option already chosen reads
        // the rows again.
        connect(option, &QRadioButton::clicked, this, [this, i] { sortBy(i); });
        m_sort << option;
    }
    resize(640, 480);
    m_grid->setGeometry(8, 40, 624, 422);
}

void frmEditDatabase::sortBy(int index) {
    // The names are quoted because Table is an SQL keyword. Section leads in both orders, so a
    // section's rows stay together.
    const QString order = index == 0 ? QStringLiteral(R"("Section", "Table", "Round")")
                                     : QStringLiteral(R"("Section", "Round", "Table")");
    try {
        m_data->setRecordSource({QStringLiteral("RoundData"), {}, {}, order});
    } catch (const TmError& error) {
        ReportEditorError(error);
    }
}

void frmEditDatabase::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int width = FormWidthTwips(this) - kMovementGridWidthMargin;
    const int height = FormHeightTwips(this) - kMovementGridHeightMargin;
    // A 640 by 480 window gives 624 by 422, the size set in the constructor. A window smaller than
    // the margins gives 0 instead of a negative size.
    m_grid->resize(width > 0 ? TwipsToPixels(width) : 0, height > 0 ? TwipsToPixels(height) : 0);
}

frmEditDatabase::~frmEditDatabase() {
    m_data->close(); // as the database editor's
}

void frmEditDatabase::done(int result) {
    m_data->close();
    QDialog::done(result);
}

void PrepareMovementEditor(frmEditDatabase& editor) {
    editor.setWindowTitle(RemoveAccelerator(GetText(206)));
    try {
        editor.model()->setDatabase(OpenSession.SessionDatabase);
    } catch (const TmError& error) {
        ReportEditorError(error);
        // Without a connection the click below could only fail and bring up a second message.
        return;
    }
    // click() both checks the option and emits clicked, which loads the rows through sortBy(0);
    // setChecked() would only mark it.
    editor.sortOption(0)->click();
}

} // namespace tally
