#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace tally {

// Knows which of the program's windows are open, so that background work can ask whether
// any window other than the main one is showing.
class FormRegistry {
public:
    static void opened(QWidget* form);
    static void closed(QWidget* form);
    // True when a registered, still existing form other than `except` is open.
    static bool anyOtherOpen(const QWidget* except = nullptr);
    static int count();
};

// Registers a form for as long as the guard lives.
class OpenFormScope {
public:
    explicit OpenFormScope(QWidget* form) : m_form(form) { FormRegistry::opened(form); }
    ~OpenFormScope() { FormRegistry::closed(m_form); }
    OpenFormScope(const OpenFormScope&) = delete;
    OpenFormScope& operator=(const OpenFormScope&) = delete;

private:
    QWidget* m_form;
};

} // namespace tally
