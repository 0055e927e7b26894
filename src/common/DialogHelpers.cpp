/*
 * Helpers that adjust single Qt widgets and wrap the program's file dialogs and text printing.
 * InstallNumericKeyFilter hangs a filter object on a text box; each key press with a printable
 * character then goes through FilterNumericKey, whose changed code tells the filter to pass,
 * swallow or replace it. Window marks are dynamic properties of the window itself, written and
 * read under the same name. A print failure raised as TmError ends in ShowPrintError instead of
 * reaching the caller.
 */
#include "common/DialogHelpers.h"

#include "common/FileHelpers.h"
#include "common/MainWindowStatus.h"
#include "common/Texts.h"
#include "platform/Error.h"
#include "platform/LocaleFormats.h"
#include "platform/PromptService.h"
#include "platform/TextPrinter.h"
#include "platform/Twips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidgetItem>

namespace tally {

namespace {

constexpr int kBackspace = 8;

// Replaces or swallows the characters typed into one number box.
class NumericKeyFilter final : public QObject {
public:
    // The box is the parent of the filter and deletes it with itself, so the installer keeps no
    // pointer.
    NumericKeyFilter(QLineEdit* box, bool negatives, bool whole)
        : QObject(box), m_negatives(negatives), m_whole(whole) {}

    // True keeps the event from the box, false lets the box handle it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->text().size() != 1 || key->text().at(0) < QLatin1Char(' '))
            return false; // editing and moving keys are no typed characters
        int code = key->text().at(0).unicode();
        FilterNumericKey(code, m_negatives, m_whole);
        if (code == 0)
            return true;
        // A changed code other than 0 is a swapped decimal separator. Where the separator is ",",
        // a typed "." goes from 46 to 44: the "," is inserted at the cursor, replacing selected
        // text, and the event is swallowed so that the "." does not appear as well.
        if (code != key->text().at(0).unicode()) {
            static_cast<QLineEdit*>(watched)->insert(QString(QChar(code)));
            return true;
        }
        return false;
    }

private:
    bool m_negatives;
    bool m_whole;
};

} // namespace

QWidget* FindMainForm() {
    return StatusWidgets::current().mainWindow();
}

namespace {
const char* const kBaseStationWindow = "usesBaseStation";
const char* const kStatusWindow = "onlyShowsStatus";
} // namespace

void MarkAsBaseStationWindow(QWidget& window) {
    window.setProperty(kBaseStationWindow, true);
}

bool IsBaseStationWindow(const QWidget& window) {
    // A window that was never marked has no such property; the invalid value it gives back
    // converts to false.
    return window.property(kBaseStationWindow).toBool();
}

void MarkAsStatusWindow(QWidget& window) {
    window.setProperty(kStatusWindow, true);
}

bool IsStatusWindow(const QWidget& window) {
    return window.property(kStatusWindow).toBool();
}

// The list holds hidden top-level windows too, so a window that exists but is not shown counts as
// loaded. The comparison is case-sensitive.
bool IsFormLoaded(const QString& name) {
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [&name](const QWidget* w) { return w->objectName() == name; });
}

void SetLabelCaption(QLabel* label, const QString& text) {
    label->setText(text);
    // setText only schedules a repaint for the event loop; this one draws at once, so the text
    // shows even while the caller keeps the loop waiting.
    label->repaint();
}

void SelectAllText(QLineEdit* textBox) {
    textBox->setSelection(0, static_cast<int>(textBox->text().size()));
}

void SelectAllOnFocus(QLineEdit* textBox) {
    // Owned by the box: it goes with it.
    class Filter final : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::FocusIn)
                SelectAllText(static_cast<QLineEdit*>(watched));
            // The box must still see the event, or it would not do its own focus handling.
            return false;
        }
    };
    textBox->installEventFilter(new Filter(textBox));
}

QIcon StatusDot(const QColor& colour) {
    QPixmap picture(12, 12);
    // A new pixmap has undefined content; without the fill, the corners around the circle could
    // show anything.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker());
    painter.drawEllipse(1, 1, 10, 10);
    return QIcon(picture);
}

// The answer comes back in keyCode: unchanged means accepted, 0 means discarded, another value is
// the character to use instead. "5" (53) stays 53, while "a" matches no case and ends as 0. The
// character is judged alone, without the text already in the box.
void FilterNumericKey(int& keyCode, bool negativesAllowed, bool wholeNumbersOnly) {
    if ((keyCode >= '0' && keyCode <= '9') || keyCode == kBackspace)
        return;
    if (keyCode == '-') {
        if (!negativesAllowed)
            keyCode = 0;
        return;
    }
    if (keyCode == ',' || keyCode == '.') {
        // Whatever the user types for the decimal point becomes the separator that the
        // number conversions of this computer expect.
        keyCode = wholeNumbersOnly ? 0 : DecimalSeparator().unicode();
        return;
    }
    keyCode = 0;
}

void InstallNumericKeyFilter(QLineEdit* textBox, bool negativesAllowed, bool wholeNumbersOnly) {
    textBox->installEventFilter(new NumericKeyFilter(textBox, negativesAllowed, wholeNumbersOnly));
}

void EnableTextBox(QLineEdit* textBox) {
    textBox->setEnabled(true);
    // Changes one role in a copy of the box's palette, so that its other colours stay as they
    // were.
    QPalette palette = textBox->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    textBox->setPalette(palette);
}

void DisableTextBox(QLineEdit* textBox, bool keepText) {
    textBox->setEnabled(false);
    QPalette palette = textBox->palette();
    // The application's button colour serves as the grey; EnableTextBox puts the application's
    // normal base colour back, not one the box had before.
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
    textBox->setPalette(palette);
    if (!keepText)
        textBox->clear();
}

// From 1 to 10 with step 4 gives 1, 5, 9, and an itemData of 0 leaves as 3, ready to number a
// following list. A negative step counts down: 3 to 1 with step -1 gives 3, 2, 1. A range that
// runs against the step leaves the combo empty. Step 0 would never end the loop; it is refused
// before the old items are cleared.
void FillNumberCombo(int from, int to, int step, QComboBox* combo, int& itemData) {
    if (step == 0)
        throw TmError(ErrorNumber::InvalidArgument,
                      QStringLiteral("Invalid procedure call or argument: step 0"),
                      QStringLiteral("FillNumberCombo"));
    combo->clear();
    for (int value = from; step > 0 ? value <= to : value >= to; value += step)
        combo->addItem(QString::number(value), itemData++);
    combo->update();
}

int GetSelectedOptionIndex(const QList<QRadioButton*>& options) {
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (options[i]->isChecked())
            return static_cast<int>(i);
    }
    // The same answer as for a selected first button, so a caller cannot tell the two apart.
    return 0;
}

// With no current tab the index is -1 and every frame is hidden; a frame without a matching tab
// stays hidden as well.
void ShowTabFrame(const QTabBar* tabs, const QList<QWidget*>& frames) {
    for (qsizetype i = 0; i < frames.size(); ++i)
        frames[i]->setVisible(tabs->currentIndex() == i);
}

// The layout comes back without a parent; the caller has to give it to a widget or another layout,
// which then owns it.
QGridLayout* StackTabFrames(const QList<QWidget*>& frames) {
    auto* area = new QGridLayout;
    for (QWidget* frame : frames) {
        QSizePolicy policy = frame->sizePolicy();
        // A layout normally ignores hidden widgets. Without this the shared cell would shrink to
        // the one visible frame and the window would change size with the tab.
        policy.setRetainSizeWhenHidden(true);
        frame->setSizePolicy(policy);
        area->addWidget(frame, 0, 0);
    }
    return area;
}

void SetListItemStyle(QTreeWidgetItem* item, const QColor& colour, bool bold) {
    for (int column = 0; column < item->columnCount(); ++column) {
        // Starts from the cell's own font, so that only the weight changes and family and size are
        // kept.
        QFont font = item->font(column);
        font.setBold(bold);
        item->setFont(column, font);
        item->setForeground(column, colour);
    }
}

// Below 9 items nothing is touched, so a height set by an earlier call stays. 20 items give a
// minimum of 21 x 14 = 294 pixels.
void SetComboDropDownHeight(int itemCount, QComboBox* combo, QWidget* form) {
    Q_UNUSED(form); // the list belongs to the combo here; no window coordinates are involved
    constexpr int kRowPixels = 14;
    if (itemCount < 9)
        return;
    combo->setMaxVisibleItems(itemCount);
    combo->view()->setMinimumHeight((itemCount + 1) * kRowPixels);
}

QString ShowFileDialog(const QString& filter, const QString& initialFolder, const QString& fileName,
                       int flags, const QString& title, bool open) {
    // Flag 2 has the save dialog ask before an existing file is replaced; without it the caller
    // asks its own question. Flag 4 hides the read-only box, which Qt never shows.
    FileRequest request;
    request.confirmOverwrite = (flags & 2) != 0;
    request.caption = title;
    request.folder = initialFolder;
    request.fileName = fileName;
    request.filter = filter;
    PromptService& prompts = PromptService::current();
    const QString chosen = open ? prompts.openFile(request) : prompts.saveFile(request);
    // A bare name such as "list.txt" has no folder part and is treated like a cancelled dialog.
    if (chosen.isEmpty() || GetParentFolder(chosen).isEmpty())
        return {};
    return chosen;
}

// The font has to be set before the text is printed, and a new page comes before the end of the
// document. Without endDocument the document is not closed here. Only TmError is caught; any other
// exception passes on to the caller.
void PrintTextToPrinter(const QString& text, const QString& fontName, int fontSize, bool bold,
                        bool italic, bool endDocument, bool newPage) {
    try {
        QFont font(fontName, fontSize);
        font.setBold(bold);
        font.setItalic(italic);
        TextPrinter& printer = TextPrinter::current();
        printer.setFont(font);
        printer.printText(text);
        if (newPage)
            printer.newPage();
        if (endDocument)
            printer.endDocument();
    } catch (const TmError& error) {
        ShowPrintError(error);
    }
}

// The box has three lines parted by carriage returns: text 1049, text 1044 with the error number,
// and text 1045 with the description.
void ShowPrintError(const TmError& error) {
    const QChar cr(13);
    MsgBox(GetText(1049) + cr + GetText(1044) + QLatin1Char(' ') + QString::number(error.number()) +
               cr + GetText(1045) + QLatin1Char(' ') + error.description(),
           PromptButtons::Ok, PromptIcon::Critical);
}

void PlaceTwips(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                         TwipsToPixels(height));
}

} // namespace tally
