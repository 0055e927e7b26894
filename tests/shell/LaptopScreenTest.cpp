// Every window of the program on a laptop's screen (1366 x 768): no caption shows an
// accelerator's "&", every caption's text and every column header fits its width, every button
// that is not inside a scrolled list lies on the screen, and no two controls of a window share
// an access key.

#include "LaptopScreen.h"
#include "ShellFixture.h"

#include "common/LanguageChoice.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "link/LinkState.h"
#include "options/SelectFolder.h"
#include "options/frmNameSettings.h"
#include "options/frmOptionsTallymaker.h"
#include "pager/frmPagers.h"
#include "reports/frmCRExportPrint.h"
#include "review/frmChangeScore.h"
#include "shell/DialogLauncher.h"
#include "shell/MainWindowTexts.h"
#include "shell/OptionsDialogs.h"
#include "shell/PaneSplitter.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

using namespace tally;
using namespace tmtest;

namespace {

// Room kept above a window for the title bar that a window manager adds.
constexpr int kTitleBarRoom = 40;
// The pixels a push button's frame and margins take beside its text.
constexpr int kPushButtonFrame = 6;

// The text as the control draws it: an accelerator's "&" is drawn as the underline of the
// letter after it, "&&" as one "&".
QString withoutAccelerators(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// The texts a control shows, as drawn.
QStringList shownTexts(const QWidget* control) {
    QStringList texts;
    if (control->isWindow())
        texts << control->windowTitle();
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        const bool rich =
            label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (rich) {
            QTextDocument document;
            document.setHtml(label->text());
            texts << document.toPlainText();
        } else {
            texts << (label->buddy() ? withoutAccelerators(label->text()) : label->text());
        }
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        texts << withoutAccelerators(button->text());
    } else if (const auto* frame = qobject_cast<const QGroupBox*>(control)) {
        texts << withoutAccelerators(frame->title());
    } else if (const auto* tabs = qobject_cast<const QTabBar*>(control)) {
        for (int i = 0; i < tabs->count(); ++i)
            texts << withoutAccelerators(tabs->tabText(i));
    } else if (const auto* list = qobject_cast<const QComboBox*>(control)) {
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
    } else if (const auto* tree = qobject_cast<const QTreeWidget*>(control)) {
        for (int i = 0; i < tree->columnCount(); ++i)
            texts << tree->headerItem()->text(i);
    }
    return texts;
}

bool insideScrolledList(const QWidget* control) {
    for (const QWidget* parent = control->parentWidget(); parent != nullptr && !parent->isWindow();
         parent = parent->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(parent))
            return true;
    }
    return false;
}

QString describe(const QWidget* window, const QWidget* control) {
    return QStringLiteral("%1 / %2 (%3)")
        .arg(window->objectName(), control->objectName(),
             QLatin1String(control->metaObject()->className()));
}

// What is wrong with a shown window, one line a fault.
QStringList faultsOf(const QWidget* window, bool checkButtons) {
    QStringList faults;
    static const QRegularExpression accelerator(QStringLiteral("&\\w"));
    const QRect screen = window->screen()->geometry();
    QList<const QWidget*> controls{window};
    for (const QWidget* child : window->findChildren<QWidget*>())
        controls << child;
    for (const QWidget* control : controls) {
        if (!control->isVisible() || (control != window && control->window() != window))
            continue;
        for (const QString& text : shownTexts(control)) {
            if (text.contains(accelerator))
                faults << describe(window, control) + QStringLiteral(" shows \"%1\"").arg(text);
        }
        if (const auto* label = qobject_cast<const QLabel*>(control);
            label != nullptr && !label->text().isEmpty() && label->pixmap().isNull()) {
            const bool fits = label->wordWrap()
                                  ? label->heightForWidth(label->width()) <= label->height()
                                  : label->minimumSizeHint().width() <= label->width();
            if (!fits) {
                faults << describe(window, control) +
                              QStringLiteral(" \"%1\" is cut: %2 x %3 for %4 x %5")
                                  .arg(label->text())
                                  .arg(label->width())
                                  .arg(label->height())
                                  .arg(label->sizeHint().width())
                                  .arg(label->heightForWidth(label->width()));
            }
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(control);
            button != nullptr && !button->text().isEmpty() &&
            !qobject_cast<const QPushButton*>(control) &&
            button->sizeHint().width() > button->width()) {
            faults << describe(window, control) + QStringLiteral(" \"%1\" is cut: %2 wide for %3")
                                                      .arg(button->text())
                                                      .arg(button->width())
                                                      .arg(button->sizeHint().width());
        }
        // A push button's frame takes a few pixels each side; its text must fit between.
        if (const auto* button = qobject_cast<const QPushButton*>(control);
            button != nullptr && !button->text().isEmpty() &&
            button->fontMetrics().horizontalAdvance(withoutAccelerators(button->text())) +
                    kPushButtonFrame >
                button->width()) {
            faults << describe(window, control) + QStringLiteral(" \"%1\" is cut: %2 wide for %3")
                                                      .arg(button->text())
                                                      .arg(button->width())
                                                      .arg(button->fontMetrics().horizontalAdvance(
                                                               withoutAccelerators(
                                                                   button->text())) +
                                                           kPushButtonFrame);
        }
        if (const auto* header = qobject_cast<const QHeaderView*>(control);
            header != nullptr && header->orientation() == Qt::Horizontal && header->model()) {
            const int margin =
                header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int section = 0; section < header->count(); ++section) {
                const QString text =
                    header->model()->headerData(section, Qt::Horizontal).toString();
                if (text.isEmpty() || header->isSectionHidden(section) ||
                    header->sectionSize(section) == 0)
                    continue;
                const int needed = header->fontMetrics().horizontalAdvance(text) + 2 * margin;
                if (needed > header->sectionSize(section))
                    faults << describe(window, control) +
                                  QStringLiteral(" column \"%1\" is cut: %2 wide for %3")
                                      .arg(text)
                                      .arg(header->sectionSize(section))
                                      .arg(needed);
            }
        }
        if (checkButtons && qobject_cast<const QPushButton*>(control) &&
            !insideScrolledList(control)) {
            const QRect place(control->mapToGlobal(QPoint(0, 0)), control->size());
            if (!screen.contains(place)) {
                faults << describe(window, control) +
                              QStringLiteral(" lies off the screen at %1,%2")
                                  .arg(place.right())
                                  .arg(place.bottom());
            }
        }
    }
    return faults;
}

// The access key of a caption, in lower case: the letter after its "&"; none without one.
QChar accessKeyOf(const QString& text) {
    static const QRegularExpression key(QStringLiteral("&([^&\\s])"));
    const QRegularExpressionMatch found = key.match(QString(text).remove(QStringLiteral("&&")));
    return found.hasMatch() ? found.captured(1).at(0).toLower() : QChar();
}

// The captions of a shown control that Alt and a letter reach: a button's, a frame's, a label's
// that hands the focus to a control, each tab's and each menu title's.
QStringList keyedCaptions(const QWidget* control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return {button->text()};
    if (const auto* frame = qobject_cast<const QGroupBox*>(control))
        return {frame->title()};
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->buddy() ? QStringList{label->text()} : QStringList{};
    QStringList captions;
    if (const auto* tabs = qobject_cast<const QTabBar*>(control)) {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i))
                captions << tabs->tabText(i);
    } else if (const auto* bar = qobject_cast<const QMenuBar*>(control)) {
        for (const QAction* title : bar->actions())
            if (title->isVisible())
                captions << title->text();
    }
    return captions;
}

// The pairs of controls allowed one access key: the one English itself has, and the Italian
// terminal options' page, whose 21 captions hold 20 letters between them.
struct SharedKey {
    int language; // -1: every language
    const char* first;
    const char* second;
};
constexpr SharedKey kAllowedSharedKeys[] = {
    {-1, "cmdRetrieveScores", "cmdServerRecovery"},
    {Italian, "lblAutoPowerOff", "chkLeadCard"},
};

bool allowedToShare(const QWidget* first, const QWidget* second) {
    const auto pair = [first, second](const SharedKey& allowed) {
        return (allowed.language < 0 || allowed.language == ProgramStatus.CurrentLanguage) &&
               first->objectName() == QLatin1String(allowed.first) &&
               second->objectName() == QLatin1String(allowed.second);
    };
    return std::any_of(std::begin(kAllowedSharedKeys), std::end(kAllowedSharedKeys), pair);
}

// Two controls of a window that one access key reaches: what the window shows at a time (the tab
// page in front, the menu titles) takes each key once. A caption shown twice (the same choices in
// frames of their own) keeps its key.
QStringList sharedAccessKeys(const QWidget* window) {
    struct Keyed {
        const QWidget* control;
        QString caption;
    };
    QStringList faults;
    QHash<QChar, Keyed> taken;
    QList<const QWidget*> controls{window};
    for (const QWidget* child : window->findChildren<QWidget*>())
        controls << child;
    for (const QWidget* control : controls) {
        if (!control->isVisible() || (control != window && control->window() != window))
            continue;
        for (const QString& caption : keyedCaptions(control)) {
            const QChar key = accessKeyOf(caption);
            if (key.isNull())
                continue;
            const auto first = taken.constFind(key);
            if (first == taken.constEnd()) {
                taken.insert(key, {control, caption});
                continue;
            }
            if (first->caption == caption || allowedToShare(first->control, control))
                continue;
            faults << QStringLiteral("%1 \"%2\" and %3 \"%4\" share Alt+%5")
                          .arg(describe(window, first->control), first->caption,
                               describe(window, control), caption, key);
        }
    }
    return faults;
}

// sharedAccessKeys for each tab page of the window in turn, each fault once.
QStringList keysOfEveryPage(QWidget* window) {
    QStringList faults = sharedAccessKeys(window);
    for (QTabBar* tabs : window->findChildren<QTabBar*>()) {
        const int shown = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            faults << sharedAccessKeys(window);
        }
        tabs->setCurrentIndex(shown);
    }
    faults.removeDuplicates();
    return faults;
}

// Runs the event rounds in which layouts settle: a control whose hint changes with the width it
// was given asks its parents' layouts again, one level a round.
void settleLayouts() {
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round)
        QApplication::processEvents();
}

// Inspects every window that is shown while `open` runs, then closes it as Cancel does.
class WindowInspector final : public QObject {
public:
    explicit WindowInspector(QWidget* mainWindow) : m_main(mainWindow) {
        qApp->installEventFilter(this);
    }
    ~WindowInspector() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && window != nullptr && window->isWindow() &&
            window != m_main && !window->property(kSeen).toBool()) {
            window->setProperty(kSeen, true);
            QTimer::singleShot(0, window, [this, window] { inspectAndClose(window); });
        }
        return false;
    }
    void inspectAndClose(QWidget* window) {
        inspected << window->objectName();
        faults << faultsOf(window, true) << keysOfEveryPage(window);
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    }

    QStringList inspected;
    QStringList faults;

private:
    static constexpr char kSeen[] = "laptopScreenSeen";
    QWidget* m_main;
};

// Declines every question and every file, so that each menu item goes as far as it can.
class DecliningPrompts final : public PromptService {
public:
    PromptResult message(const MessageRequest& request) override {
        switch (request.buttons) {
        case PromptButtons::Ok:
            return PromptResult::Ok;
        case PromptButtons::YesNo:
        case PromptButtons::YesNoCancel:
            return PromptResult::No;
        case PromptButtons::AbortRetryIgnore:
            return PromptResult::Abort;
        default:
            return PromptResult::Cancel;
        }
    }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
    QString openFile(const FileRequest&) override { return {}; }
    QString saveFile(const FileRequest&) override { return {}; }
};

class LaptopScreenTest : public ShellTest {
protected:
    void expectEveryWindowWhole();
};

// In every language: the dialogs were laid out for English, and the others' texts are longer.
TEST_F(LaptopScreenTest, EveryWindowShowsItsCaptionsWholeAndItsButtonsOnTheScreen) {
    if (!onLaptopScreen())
        return rerunOnLaptopScreen();
    openSession(SessionBuilder()
                    .mitchell(3)
                    .playerNumbers()
                    .result({1, 1, 1, 1, 1, 1, "N", "3 NT", "="})
                    .client(computer()));
    DecliningPrompts declining;
    const PromptService::ScopedInstall declined(declining);
    for (int language = 0; language < 10; ++language) {
        SCOPED_TRACE(language);
        ProgramStatus.CurrentLanguage = int16_t(language);
        LocalizeMainForm(window);
        expectEveryWindowWhole();
    }
}

void LaptopScreenTest::expectEveryWindowWhole() {
    window.showMaximized();
    QApplication::processEvents();
    QStringList faults = faultsOf(&window, false) + sharedAccessKeys(&window);

    ModalTerminalOptions terminalOptions;
    const ScopedService terminalOptionsSet(window.services().terminalOptions, terminalOptions);
    WindowInspector inspector(&window);
    ProgramDialogLauncher launcher(window.services());
    for (int item = 0; item <= static_cast<int>(Launch::About); ++item) {
        if (static_cast<Launch>(item) != Launch::CloseSession)
            launcher.launch(static_cast<Launch>(item), &window);
        QApplication::processEvents();
    }
    // The dialogs that other dialogs open.
    const std::function<void()> others[] = {
        [&] { frmNameSettings(&window).exec(); },
        [&] { frmPagers(&window).exec(); },
        [&] { frmSelectFolder(&window).exec(); },
        [&] { frmLanguage(&window).exec(); },
        [&] { frmChangeScore::open(1, c.lvwReceivedData, &window); },
        [&] { frmCRExportPrint(&window).exec(); },
    };
    for (const auto& open : others)
        open();
    faults << inspector.faults;
    for (const char* dialog :
         {"frmOptionsTallymaker", "frmOptionsGeneral", "frmAppSettings", "frmColumns", "frmAbout",
          "frmNameSettings", "frmPagers", "frmSelectFolder", "frmChangeScore"})
        EXPECT_TRUE(inspector.inspected.contains(QLatin1String(dialog))) << dialog;
    EXPECT_EQ(faults.join(QLatin1Char('\n')), QString())
        << inspector.inspected.join(QStringLiteral(", ")).toStdString();
}

// Whichever tab under the results is chosen, the left column of the window keeps its width, so
// that the server information, the tables and the director calls stay readable, and the tab's
// own captions show whole.
TEST_F(LaptopScreenTest, EveryTabUnderTheResultsLeavesTheLeftPaneItsWidth) {
    if (!onLaptopScreen())
        return rerunOnLaptopScreen();
    openSession(SessionBuilder()
                    .mitchell(3)
                    .result({1, 1, 1, 1, 1, 1, "N", "3 NT", "="})
                    .client(computer()));
    LocalizeMainForm(window);
    window.showMaximized();
    QApplication::processEvents();
    const int left = c.HSplitter->width();
    EXPECT_GE(left, window.width() / 5);
    for (const int tab : {3, 2, 1, 3, 1}) {
        window.selectFilterSortTab(tab);
        QApplication::processEvents();
        EXPECT_TRUE(c.fraFilterSort[tab - 1]->isVisible()) << tab;
        EXPECT_EQ(c.HSplitter->width(), left) << tab;
        EXPECT_EQ(faultsOf(&window, false).join(QLatin1Char('\n')), QString()) << tab;
    }
}

// The terminal options in each layout the kind of base station gives them fit the laptop's free
// area below a title bar: OK and Cancel on the screen, every caption whole on every page.
TEST_F(LaptopScreenTest, EveryLayoutOfTheTerminalOptionsFitsTheScreenBelowItsTitleBar) {
    if (!onLaptopScreen())
        return rerunOnLaptopScreen();
    const struct {
        const char* name;
        const char* firmware; // of the base station found; none: no station found
        int lastUsedType;     // stored before the dialog opens; -1: never detected
        int pages;
    } layouts[] = {
        {"no base station", nullptr, -1, 1},
        {"a standard base station", "1.0", -1, 1},
        {"a Recorder", "c1.0", -1, 1},
        {"a second-generation base station", "1.2.7", -1, 2},
        {"a second-generation base station last used", nullptr, 4, 2},
    };
    const QRect free = window.screen()->availableGeometry().adjusted(0, kTitleBarRoom, 0, 0);
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        StationLink.ServerFound = layout.firmware != nullptr;
        StationLink.ServerFirmwareText = QLatin1String(layout.firmware);
        SaveSetting(SettingKeys::LastUsedServerType, layout.lastUsedType);
        frmOptionsTallymaker dialog(&window);
        auto* pages = dialog.findChild<QTabBar*>(QStringLiteral("TabStrip1"));
        ASSERT_EQ(pages->count(), layout.pages);
        dialog.move(free.topLeft());
        dialog.show();
        QApplication::processEvents();
        EXPECT_TRUE(free.contains(dialog.frameGeometry()))
            << dialog.width() << " x " << dialog.height() << " in " << free.width() << " x "
            << free.height();
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            QApplication::processEvents();
            EXPECT_EQ(faultsOf(&dialog, true).join(QLatin1Char('\n')), QString()) << page;
        }
        for (const char* name : {"cmdClose", "cmdCancel"}) {
            const auto* button = dialog.findChild<QPushButton*>(QLatin1String(name));
            EXPECT_TRUE(button->isVisible()) << name;
            EXPECT_TRUE(free.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
                << name;
        }
        dialog.reject();
    }
    StationLink.ServerFound = false;
    StationLink.ServerFirmwareText.clear();
}

// The rules' sentences under the Suspicious contracts tab wrap over two lines; each stands as
// tall as its wrapped text needs, at the window's first size and maximized.
TEST_F(LaptopScreenTest, TheSuspiciousContractRulesShowTheirWrappedSentencesWhole) {
    if (!onLaptopScreen())
        return rerunOnLaptopScreen();
    // As the start-up does: the filter pane opens at its designed height under the results.
    window.ArrangeResultTab(1, true);
    openSession(SessionBuilder().mitchell(3).client(computer()));
    LocalizeMainForm(window);
    for (const bool maximized : {false, true}) {
        if (maximized)
            window.showMaximized();
        else
            window.show();
        QApplication::processEvents();
        window.selectFilterSortTab(3);
        settleLayouts();
        for (const int rule : {0, 3}) {
            const QLabel* label = c.lblSuspiciousContracts[rule];
            ASSERT_TRUE(label->isVisible()) << rule;
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << "rule " << rule << (maximized ? " maximized" : " at the first size") << ": "
                << label->width() << " wide";
        }
    }
}

} // namespace
