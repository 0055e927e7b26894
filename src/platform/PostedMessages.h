#pragma once

#include "platform/Installable.h"
#include "platform/PromptService.h"

#include <functional>

namespace tally {

// Message boxes that nothing waits for: the caller goes on at once, and `answered`, when given,
// receives the button clicked whenever that happens. Work that must not stop for a user (a read
// pass, the main loop's housekeeping, a provisioning step) shows its boxes this way, so that the
// base station's traffic goes on while a box is open.
class PostedMessages : public Installable<PostedMessages> {
public:
    virtual ~PostedMessages() = default;
    virtual void post(const MessageRequest& request,
                      const std::function<void(PromptResult)>& answered) = 0;
    // Closes the boxes with this text that are still open, unanswered: what they said no longer
    // holds. Boxes answered at once have nothing to close.
    virtual void withdraw(const QString& text) { static_cast<void>(text); }

    // Used while none is installed: boxes that are not modal where the dialog-based prompt
    // service is in use (the same text is not shown twice while its box is open); with any
    // other prompt service, which answers at once, that service's answer.
    static PostedMessages& fallback();
};

// A message with an OK button that nothing waits for.
void Notice(const QString& text, PromptIcon icon = PromptIcon::None, const QString& caption = {});
// As Notice, from any thread: the box is posted by the window's thread. Without an application
// (a tool of the program's) the text is a line on standard error.
void NoticeFromAnyThread(const QString& text, PromptIcon icon = PromptIcon::None);

} // namespace tally
