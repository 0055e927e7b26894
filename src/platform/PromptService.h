#pragma once

#include "platform/Installable.h"

#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace tally {

// The program's title, the caption of every message box that gives none of its own.
inline const QString kProgramTitle = QStringLiteral("Tallymaker\u00AE Control Software");

enum class PromptButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class PromptIcon { None, Critical, Question, Exclamation, Information };
enum class PromptResult { Ok, Cancel, Abort, Retry, Ignore, Yes, No };

struct MessageRequest {
    QString text;
    QString caption; // empty: the program's title
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
    int defaultButton = 1; // 1-based position among the buttons
    // The 1-based position of the button that gives nothing up (no data dropped, overwritten or
    // deleted, the program not ended), for a question whose other answer would: where the program
    // answers in the director's place (no display, a step of its own) it takes this one, every
    // time. 0: the question gives nothing up either way, and takes its default.
    int safeButton = 0;
};

struct InputRequest {
    QString prompt;
    QString caption;
    QString defaultText;
};

struct FileRequest {
    QString caption;
    QString folder;
    QString fileName;
    // Filter in the "Description|*.ext|Other|*.a;*.b" form; converted for the platform dialog.
    QString filter;
    bool mustExist = true;
    bool confirmOverwrite = true;
};

// Whether the program's windows reach a screen: not on the offscreen or minimal platform.
bool DisplayShown();
// Whether a window would wait for an answer nobody can give: the dialogs' prompt service is in
// use (no other answers for the user) and there is no display.
bool NobodyToAnswer();
// What such a window would have shown: its text on standard error, one line for each of its
// lines.
void WriteUnseenLines(const QString& text);
// A window that waits for an answer, about to be shown: while nobody can answer it, it is not
// shown, and one line on standard error names it and says what is taken in its place. Whether it
// was left out; every such window of a headless run goes through here.
bool SkipUnanswerableWindow(const QString& window, const QString& taken);

// A box that waits for the director, met by the one rule of such windows (LongStep::windowOpens):
// nullopt when it may be shown. Inside a step not handed over it is not: a notice (a box with OK
// alone) is kept and shown once the outermost step has ended, and a question takes the answer
// the program gives where nobody can answer (its safe button); that answer comes back. Every
// prompt service asks this first; an input box or a file dialog asks windowOpens() itself and
// is cancelled.
std::optional<PromptResult> AnsweredInStep(const MessageRequest& request);

// A dialog that loads its form as it opens (its exec() does the same for a caller of its own).
class LoadedWhenOpened {
public:
    virtual void Form_Load() = 0;

protected:
    ~LoadedWhenOpened() = default;
};

// The one road by which a dialog of the program waits for the director: it opens only where a
// window may (LongStep::windowOpens), and is otherwise cancelled at once. A LoadedWhenOpened
// dialog loads its form first; the dialog's loop is QDialog's own.
int RunModal(QDialog& dialog);

// Every message box, question, input box and file dialog of the program goes through here,
// so that tests can answer them.
class PromptService : public Installable<PromptService> {
public:
    virtual ~PromptService() = default;
    virtual PromptResult message(const MessageRequest& request) = 0;
    // nullopt when the user cancelled.
    virtual std::optional<QString> input(const InputRequest& request) = 0;
    // Empty text when the user cancelled.
    virtual QString openFile(const FileRequest& request) = 0;
    virtual QString saveFile(const FileRequest& request) = 0;

    // Used while none is installed: the dialog-based service.
    static PromptService& fallback();
};

// The dialog-based service, on Qt's message box, input dialog and file dialogs. Without a display
// nobody could answer a box: each writes one line to standard error instead, and one that asks
// takes its default answer (a file dialog: none chosen) and says which; the same question asked
// again at once takes its cancelling answer, so that no retry goes on for ever. A question with a
// safe button takes that one, every time. On a display, a question without a cancelling button
// (Yes and No; Abort, Retry and Ignore) is answered by its buttons alone: Escape and the window's
// close leave it open.
class DialogPromptService final : public PromptService {
public:
    PromptResult message(const MessageRequest& request) override;
    std::optional<QString> input(const InputRequest& request) override;
    QString openFile(const FileRequest& request) override;
    QString saveFile(const FileRequest& request) override;

    // "Text files|*.txt|All|*.*" becomes "Text files (*.txt);;All (*.*)".
    static QString toQtFilter(const QString& filter);

private:
    // Without a display: the question whose default answer was taken last.
    QString m_lastQuestion;
};

// Shorthand for the common case.
PromptResult MsgBox(const QString& text, PromptButtons buttons = PromptButtons::Ok,
                    PromptIcon icon = PromptIcon::None, const QString& caption = {},
                    int defaultButton = 1);

} // namespace tally
