// Every window of the program on a laptop's screen (1366 x 768): no caption shows an
// accelerator's "&", every caption's text fits its width, and every button that is not
// inside a scrolled list lies on the screen.

#include "ShellFixture.h"

#include "common/LanguageChoice.h"
#include "options/SelectFolder.h"
#include "options/frmNameSettings.h"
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
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

using namespace tally;
using namespace tmtest;

namespace {

constexpr QSize kLaptop(1366, 768);

bool onLaptopScreen() {
    return QGuiApplication::primaryScreen()->size() == kLaptop;
}

// Set for the process that reruns a test, so that it never starts one in its turn.
constexpr char kRerunMarker[] = "TM_LAPTOP_SCREEN_RERUN";

// Runs the current test again in a process of its own whose one screen is a laptop's.
void rerunOnLaptopScreen() {
    if (qEnvironmentVariableIsSet(kRerunMarker))
        FAIL() << "the rerun's screen is " << QGuiApplication::primaryScreen()->size().width()
               << " x " << QGuiApplication::primaryScreen()->size().height()
               << ", not the laptop's screen it was started with";
    const QString config = tempRoot() + QStringLiteral("/laptop-screen.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"screens": [{"name": "Laptop", "x": 0, "y": 0, "width": %1,
                                 "height": %2, "logicalDpi": 96}]})")
                   .arg(kLaptop.width())
                   .arg(kLaptop.height())
                   .toUtf8());
    file.close();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kRerunMarker), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name())),
                 QStringLiteral("-platform"), QStringLiteral("offscreen:configfile=") + config});
    ASSERT_TRUE(child.waitForFinished(600000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}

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
        faults << faultsOf(window, true);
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

class LaptopScreenTest : public ShellTest {};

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

    window.showMaximized();
    QApplication::processEvents();
    QStringList faults = faultsOf(&window, false);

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
          "frmNameSettings", "frmPagers", "frmSelectFolder"})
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

} // namespace
