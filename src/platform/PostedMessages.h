#pragma once

#include "platform/Installable.h"
#include "platform/PromptService.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QMessageBox;
class QWidget;

namespace tally {

// Message boxes that nothing waits for: the caller goes on at once, and `answered`, when given,
// receives the button clicked whenever that happens. Work that must not stop for a user (a read
// pass, the main loop's housekeeping, a provisioning step) shows its boxes this way, so that the
// base station's traffic goes on while a box is open.
class PostedMessages : public Installable<PostedMessages> {
public:
    virtual ~PostedMessages() = default;
    // A box about `subject`: while one about the same subject is still open, that box stands for
    // this one too (it is not shown twice) and `answered` also receives its answer. Boxes about
    // other subjects stand apart, whatever their texts: an answer acts only on what its box is
    // about.
    virtual void postAbout(const QString& subject, const MessageRequest& request,
                           const std::function<void(PromptResult)>& answered) = 0;
    // Closes the boxes about `subject` that are still open, unanswered: what they said no longer
    // holds. Boxes answered at once have nothing to close.
    virtual void withdraw(const QString& subject) { static_cast<void>(subject); }
    // The boxes stand above `window`, the program's main window, from now on: each is a dialog
    // of the window, which the window system keeps above it. A box posted before the window
    // showed (a notice of the start-up) is moved onto it and shown again, so that none lies
    // beneath it for good.
    virtual void standAbove(QWidget* window) { static_cast<void>(window); }

    // A notice of many of its kind: where a display shows the program's own boxes, `line` joins
    // the one list under `heading` (NoticeLists); elsewhere `notice` is posted as a box of its
    // own, which a prompt service answers at once.
    virtual void postLine(const QString& heading, const QString& line,
                          const MessageRequest& notice) {
        static_cast<void>(heading);
        static_cast<void>(line);
        post(notice, {});
    }

    // A box whose text is its subject.
    void post(const MessageRequest& request, const std::function<void(PromptResult)>& answered) {
        postAbout(request.text, request, answered);
    }

    // Used while none is installed: boxes that are not modal where the dialog-based prompt
    // service is in use and a display shows them (OpenMessageBoxes); with any other prompt
    // service, which answers at once, that service's answer.
    static PostedMessages& fallback();
};

// The boxes that are not modal and stay open until somebody answers or they are withdrawn, each
// deleted when it closes; one box a subject.
class OpenMessageBoxes {
public:
    void show(const QString& subject, const MessageRequest& request,
              const std::function<void(PromptResult)>& answered);
    void close(const QString& subject);
    // The box about `subject` still open; null when there is none.
    QMessageBox* box(const QString& subject) const;
    // PostedMessages::standAbove.
    void standAbove(QWidget* window);

private:
    struct Open {
        QString subject;
        QPointer<QMessageBox> box;
    };
    std::vector<Open> m_open;
    QPointer<QWidget> m_window; // the window the boxes stand above
};

// A message with an OK button that nothing waits for.
void Notice(const QString& text, PromptIcon icon = PromptIcon::None, const QString& caption = {});
// As Notice, from any thread: the box is posted by the window's thread. Without an application
// (a tool of the program's) the text is a line on standard error.
void NoticeFromAnyThread(const QString& text, PromptIcon icon = PromptIcon::None);

} // namespace tally
