#pragma once

#include <QString>

namespace tally {

// The error box (ShowErrorMessage) without waiting for it (PostedMessages), for work that must
// not stop for a user; its No ends the program when it is clicked.
void PostErrorMessage(long number, const QString& description, const QString& form,
                      const QString& source);

} // namespace tally
