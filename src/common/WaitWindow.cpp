/*
 * Shows and removes one wait window while the main window is disabled. No pointer to it is kept:
 * each function finds it among the application's top-level windows, so a second ShowPreparing only
 * changes the text, and one HidePreparing ends the wait however often it was shown.
 */
#include "common/WaitWindow.h"

#include "common/DialogHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <exception>

namespace tally {

namespace {

frmPreparing* findWaitWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* wait = qobject_cast<frmPreparing*>(window))
            return wait;
    }
    return nullptr;
}

} // namespace

frmPreparing::frmPreparing(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint), m_text(new QLabel(this)) {
    setObjectName(QStringLiteral("frmPreparing"));
    m_text->setObjectName(QStringLiteral("lblText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMinimumWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
}

void ShowPreparing(const QString& text) {
    try {
        if (QWidget* main = FindMainForm()) {
            main->setCursor(Qt::WaitCursor);
            // Painted at once, because the work that follows may keep the event loop from running.
            main->repaint();
            main->setEnabled(false);
        }
        frmPreparing* wait = findWaitWindow();
        if (!wait)
            wait = new frmPreparing;
        wait->textLabel()->setText(text);
        wait->show();
        wait->repaint();
    } catch (const std::exception&) {
        HidePreparing();
    }
}

void HidePreparing() {
    if (QWidget* main = FindMainForm()) {
        main->setEnabled(true);
        main->unsetCursor();
    }
    // Deleting a null pointer does nothing, so hiding without a wait window is allowed.
    delete findWaitWindow();
}

QLabel* PreparingLabel() {
    frmPreparing* wait = findWaitWindow();
    return wait ? wait->textLabel() : nullptr;
}

} // namespace tally
