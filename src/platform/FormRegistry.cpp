/*
 * Keeps open windows as QPointers in the shared Platform state; a destroyed widget's entry turns
 * null and is dropped before a form is added or a question answered.
 */
#include "platform/FormRegistry.h"

#include "platform/PlatformState.h"

#include <algorithm>

namespace tally {

namespace {
std::vector<QPointer<QWidget>>& forms() {
    return Platform.openForms;
}
void prune() {
    auto& list = forms();
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& p) { return p.isNull(); }),
               list.end());
}
} // namespace

void FormRegistry::opened(QWidget* form) {
    prune();
    // A form is held once however often it is registered, so a single closed() removes it.
    if (form && std::none_of(forms().begin(), forms().end(),
                             [form](const auto& p) { return p.data() == form; }))
        forms().emplace_back(form);
}

void FormRegistry::closed(QWidget* form) {
    auto& list = forms();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [form](const auto& p) { return p.isNull() || p.data() == form; }),
               list.end());
}

bool FormRegistry::anyOtherOpen(const QWidget* except) {
    prune();
    // No entry is null after the prune, so the default `except` excludes nothing.
    return std::any_of(forms().begin(), forms().end(),
                       [except](const auto& p) { return p.data() != except; });
}

int FormRegistry::count() {
    prune();
    return static_cast<int>(forms().size());
}

} // namespace tally
