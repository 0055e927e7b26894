#include "platform/PromptService.h"
#include "platform/FileDialogs.h"
#include "platform/LongStep.h"
#include "platform/NoticeLists.h"
#include "platform/PostedMessages.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace tally {

namespace {

struct ButtonSpec {
    QMessageBox::StandardButton button;
    PromptResult result;
};

QString buttonName(PromptResult result) {
    switch (result) {
    case PromptResult::Ok:
        return QStringLiteral("OK");
    case PromptResult::Cancel:
        return QStringLiteral("Cancel");
    case PromptResult::Abort:
        return QStringLiteral("Abort");
    case PromptResult::Retry:
        return QStringLiteral("Retry");
    case PromptResult::Ignore:
        return QStringLiteral("Ignore");
    case PromptResult::Yes:
        return QStringLiteral("Yes");
    case PromptResult::No:
        return QStringLiteral("No");
    }
    return {};
}

std::vector<ButtonSpec> buttonsOf(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return {{QMessageBox::Ok, PromptResult::Ok}};
    case PromptButtons::OkCancel:
        return {{QMessageBox::Ok, PromptResult::Ok}, {QMessageBox::Cancel, PromptResult::Cancel}};
    case PromptButtons::AbortRetryIgnore:
        return {{QMessageBox::Abort, PromptResult::Abort},
                {QMessageBox::Retry, PromptResult::Retry},
                {QMessageBox::Ignore, PromptResult::Ignore}};
    case PromptButtons::YesNoCancel:
        return {{QMessageBox::Yes, PromptResult::Yes},
                {QMessageBox::No, PromptResult::No},
                {QMessageBox::Cancel, PromptResult::Cancel}};
    case PromptButtons::YesNo:
        return {{QMessageBox::Yes, PromptResult::Yes}, {QMessageBox::No, PromptResult::No}};
    case PromptButtons::RetryCancel:
        return {{QMessageBox::Retry, PromptResult::Retry},
                {QMessageBox::Cancel, PromptResult::Cancel}};
    }
    return {{QMessageBox::Ok, PromptResult::Ok}};
}

QMessageBox::Icon iconOf(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Critical:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::Exclamation:
        return QMessageBox::Warning;
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The message texts use carriage returns as line breaks.
QString displayText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// A box's text as one line of standard error: its line breaks become blanks, and a caption of
// its own goes before it.
void writeLine(const QString& caption, const QString& text, const QString& taken) {
    QString line = QStringLiteral("tmpro: ");
    if (!caption.isEmpty() && caption != kProgramTitle)
        line += caption + QStringLiteral(": ");
    line += displayText(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    if (!taken.isEmpty())
        line += QStringLiteral(" (no display to answer on: ") + taken + QLatin1Char(')');
    std::fputs(qPrintable(line + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

// The answer the program takes where nobody gives one: the safe button where an answer would give
// something up, else the default.
PromptResult unattendedAnswer(const MessageRequest& request, const std::vector<ButtonSpec>& specs) {
    const auto at = [&specs](int position) {
        const auto index = static_cast<size_t>(position - 1);
        return specs[index < specs.size() ? index : 0].result;
    };
    return at(request.safeButton > 0 ? request.safeButton : request.defaultButton);
}

// A question with no cancelling button (Yes and No; Abort, Retry and Ignore) is answered by its
// buttons alone. Escape and the window manager's close would make the toolkit click one of them
// for the director (No, Abort), and that answer may give up what he did not give up.
bool answeredByButtonsOnly(const std::vector<ButtonSpec>& specs) {
    return specs.size() > 1 && std::none_of(specs.begin(), specs.end(), [](const ButtonSpec& spec) {
               return spec.button == QMessageBox::Cancel;
           });
}

// The button of a closed box. Without one, closed by Escape or the window's close: its cancelling
// button; a box answered by its buttons alone is closed so only by the program, and takes what
// the program takes where nobody answers.
PromptResult resultOf(const MessageRequest& request, const std::vector<ButtonSpec>& specs,
                      QMessageBox::StandardButton clicked) {
    for (const auto& spec : specs)
        if (spec.button == clicked)
            return spec.result;
    return answeredByButtonsOnly(specs) ? unattendedAnswer(request, specs) : specs.back().result;
}

// Keeps a box that is answered by its buttons alone open through Escape and the window manager's
// close.
class ClosedOnlyByItsButtons final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        static_cast<void>(watched);
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel);
    }
};

void setUp(QMessageBox& box, const MessageRequest& request, const std::vector<ButtonSpec>& specs) {
    QMessageBox::StandardButtons set;
    for (const auto& spec : specs)
        set |= spec.button;
    box.setStandardButtons(set);
    const auto index = static_cast<size_t>(request.defaultButton - 1);
    if (index < specs.size())
        box.setDefaultButton(specs[index].button);
    if (answeredByButtonsOnly(specs)) {
        // Its title bar shows no close button either, where the window manager heeds the hint.
        box.setWindowFlags((box.windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                           ~Qt::WindowCloseButtonHint);
        box.installEventFilter(new ClosedOnlyByItsButtons(&box));
    }
}

// The boxes of the dialog-based service: not modal where a display shows them; answered at once
// by any other prompt service.
class ModelessMessages final : public PostedMessages {
public:
    void postAbout(const QString& subject, const MessageRequest& request,
                   const std::function<void(PromptResult)>& answered) override {
        if (!showsBoxes()) {
            // A prompt service that answers at once (scripted, a program's own, or the
            // dialogs' without a display): as a box that waits for nobody, it may come inside a
            // step.
            const LongStep::HandOver waitsForNobody;
            const PromptResult answer = PromptService::current().message(request);
            if (answered)
                answered(answer);
            return;
        }
        m_boxes.show(subject, request, answered);
    }

    void postLine(const QString& heading, const QString& line,
                  const MessageRequest& notice) override {
        if (showsBoxes())
            m_lists.add(heading, line);
        else
            PostedMessages::postLine(heading, line, notice);
    }

    void withdraw(const QString& subject) override { m_boxes.close(subject); }
    void standAbove(QWidget* window) override {
        m_boxes.standAbove(window);
        m_lists.standAbove(window);
    }

private:
    // Whether the boxes stand on a display until answered: otherwise a prompt service answers
    // them at once.
    static bool showsBoxes() {
        return &PromptService::current() == &PromptService::fallback() && DisplayShown();
    }

    OpenMessageBoxes m_boxes;
    NoticeLists m_lists;
};

} // namespace

void OpenMessageBoxes::show(const QString& subject, const MessageRequest& request,
                            const std::function<void(PromptResult)>& answered) {
    std::erase_if(m_open, [](const Open& open) { return open.box.isNull(); });
    const auto specs = buttonsOf(request.buttons);
    if (QMessageBox* const open = box(subject)) {
        // An unattended display would pile up copies of one question: the box standing answers
        // for both.
        if (answered)
            QObject::connect(open, &QMessageBox::finished, open, [open, request, specs, answered] {
                answered(resultOf(request, specs, open->standardButton(open->clickedButton())));
            });
        return;
    }
    auto* created = new QMessageBox(iconOf(request.icon),
                                    request.caption.isEmpty() ? kProgramTitle : request.caption,
                                    displayText(request.text), QMessageBox::NoButton, m_window);
    created->setAttribute(Qt::WA_DeleteOnClose);
    created->setWindowModality(Qt::NonModal);
    setUp(*created, request, specs);
    QObject::connect(created, &QMessageBox::finished, created, [created, request, specs, answered] {
        if (answered)
            answered(resultOf(request, specs, created->standardButton(created->clickedButton())));
    });
    m_open.push_back({subject, created});
    created->show();
}

void OpenMessageBoxes::close(const QString& subject) {
    for (const Open& open : m_open)
        if (open.box && open.subject == subject) {
            // Withdrawn, not answered: a close would take the box's escape button (No) as its
            // answer, and act on it.
            QObject::disconnect(open.box, &QMessageBox::finished, nullptr, nullptr);
            open.box->hide();
            open.box->deleteLater();
        }
}

void OpenMessageBoxes::standAbove(QWidget* window) {
    m_window = window;
    for (const Open& open : m_open)
        if (open.box && open.box->isVisible() && open.box->parentWidget() != window) {
            // A new parent hides the box: it is shown again, now as the window's.
            open.box->setParent(window, open.box->windowFlags());
            open.box->show();
        }
}

QMessageBox* OpenMessageBoxes::box(const QString& subject) const {
    // An answered box is hidden at once and deleted later: it no longer stands.
    for (const Open& open : m_open)
        if (open.box && open.box->isVisible() && open.subject == subject)
            return open.box;
    return nullptr;
}

PostedMessages& PostedMessages::fallback() {
    static ModelessMessages boxes;
    return boxes;
}

void Notice(const QString& text, PromptIcon icon, const QString& caption) {
    PostedMessages::current().post({text, caption, PromptButtons::Ok, icon, 1}, {});
}

void NoticeFromAnyThread(const QString& text, PromptIcon icon) {
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application) {
        WriteUnseenLines(text);
        return;
    }
    if (QThread::currentThread() == application->thread())
        Notice(text, icon);
    else
        QMetaObject::invokeMethod(
            application, [text, icon] { Notice(text, icon); }, Qt::QueuedConnection);
}

PromptService& PromptService::fallback() {
    static DialogPromptService dialogs;
    return dialogs;
}

bool DisplayShown() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

bool NobodyToAnswer() {
    return &PromptService::current() == &PromptService::fallback() && !DisplayShown();
}

void WriteUnseenLines(const QString& text) {
    for (const QString& line : displayText(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        writeLine({}, line, {});
}

bool SkipUnanswerableWindow(const QString& window, const QString& taken) {
    if (!NobodyToAnswer())
        return false;
    writeLine({}, window + QStringLiteral(" is not shown"), taken);
    return true;
}

std::optional<PromptResult> AnsweredInStep(const MessageRequest& request) {
    const auto specs = buttonsOf(request.buttons);
    const bool notice = specs.size() == 1;
    const PromptResult answer = notice ? specs.front().result : unattendedAnswer(request, specs);
    const QString shown = displayText(request.text)
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                              .join(QLatin1Char(' '));
    if (LongStep::windowOpens(
            (notice ? QStringLiteral("The box \"") : QStringLiteral("The question \"")) + shown +
                QLatin1Char('"'),
            notice ? QStringLiteral("shown once the step has ended")
                   : QLatin1Char('"') + buttonName(answer) + QStringLiteral("\" is taken")))
        return std::nullopt;
    if (notice)
        LongStep::afterSteps(QStringLiteral("the box: ") + request.text,
                             [request] { PromptService::current().message(request); });
    return answer;
}

int RunModal(QDialog& dialog) {
    if (!LongStep::windowOpens(QStringLiteral("The window \"") + dialog.windowTitle() +
                                   QLatin1Char('"'),
                               QStringLiteral("cancelled")))
        return QDialog::Rejected;
    if (auto* const loaded = dynamic_cast<LoadedWhenOpened*>(&dialog))
        loaded->Form_Load();
    return dialog.QDialog::exec();
}

namespace {

bool fileDialogOpens(const FileRequest& request) {
    return LongStep::windowOpens(QStringLiteral("The file dialog \"") + request.caption +
                                     QLatin1Char('"'),
                                 QStringLiteral("cancelled"));
}

} // namespace

PromptResult DialogPromptService::message(const MessageRequest& request) {
    const auto specs = buttonsOf(request.buttons);
    // Without a display no box stands to wait for anybody: nothing is refused.
    if (!DisplayShown()) {
        if (specs.size() == 1) {
            writeLine(request.caption, request.text, {});
            m_lastQuestion.clear();
            return specs.front().result;
        }
        // A question asked again at once would be asked for ever (try again?): the second time
        // it takes the cancelling answer, unless an answer would give something up.
        const bool again = request.safeButton == 0 && request.text == m_lastQuestion;
        const PromptResult answer = again ? specs.back().result : unattendedAnswer(request, specs);
        writeLine(request.caption, request.text,
                  (again ? QStringLiteral("asked again, ") : QString()) + QLatin1Char('"') +
                      buttonName(answer) + QStringLiteral("\" is taken"));
        m_lastQuestion = again ? QString() : request.text;
        return answer;
    }
    if (const std::optional<PromptResult> refused = AnsweredInStep(request))
        return *refused;
    QMessageBox box(iconOf(request.icon),
                    request.caption.isEmpty() ? kProgramTitle : request.caption,
                    displayText(request.text), QMessageBox::NoButton, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    setUp(box, request, specs);
    return resultOf(request, specs, static_cast<QMessageBox::StandardButton>(box.exec()));
}

std::optional<QString> DialogPromptService::input(const InputRequest& request) {
    if (!DisplayShown()) {
        writeLine(request.caption, request.prompt,
                  QLatin1Char('"') + request.defaultText + QStringLiteral("\" is taken"));
        return request.defaultText;
    }
    if (!LongStep::windowOpens(QStringLiteral("The input box \"") + request.prompt +
                                   QLatin1Char('"'),
                               QStringLiteral("cancelled")))
        return std::nullopt;
    bool ok = false;
    const QString text = QInputDialog::getText(
        QApplication::activeWindow(), request.caption.isEmpty() ? kProgramTitle : request.caption,
        displayText(request.prompt), QLineEdit::Normal, request.defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

QString DialogPromptService::toQtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = QString(parts[i + 1]).replace(';', ' ');
        const QString shown = QStringLiteral(" (%1)").arg(patterns);
        // A description that already names its patterns ("Session (*.tsd)") shows them once.
        out << (parts[i].endsWith(shown) ? parts[i] : parts[i] + shown);
    }
    return out.join(QStringLiteral(";;"));
}

QString DialogPromptService::openFile(const FileRequest& request) {
    if (!DisplayShown()) {
        writeLine({}, request.caption.isEmpty() ? request.filter : request.caption,
                  QStringLiteral("no file is chosen"));
        return {};
    }
    if (!fileDialogOpens(request))
        return {};
    return RunFileDialog(request, toQtFilter(request.filter), false);
}

QString DialogPromptService::saveFile(const FileRequest& request) {
    if (!DisplayShown()) {
        writeLine({}, request.caption.isEmpty() ? request.filter : request.caption,
                  QStringLiteral("no file is chosen"));
        return {};
    }
    if (!fileDialogOpens(request))
        return {};
    return RunFileDialog(request, toQtFilter(request.filter), true);
}

PromptResult MsgBox(const QString& text, PromptButtons buttons, PromptIcon icon,
                    const QString& caption, int defaultButton) {
    return PromptService::current().message({text, caption, buttons, icon, defaultButton});
}

} // namespace tally
