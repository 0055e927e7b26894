#include "platform/NoticeLists.h"

#include "platform/PromptService.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace tally {

namespace {

// A window of the main window's, kept above it; a plain widget, not a dialog: it waits for nobody,
// as a box that is not modal does, so the main loop's housekeeping goes on while it stands.
QWidget* newListWindow(const QString& heading, QWidget* parent, QListWidget*& lines) {
    auto* window = new QWidget(parent, Qt::Dialog);
    window->setObjectName(QStringLiteral("NoticeList"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(kProgramTitle);
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel(heading, window);
    label->setWordWrap(true);
    layout->addWidget(label);
    lines = new QListWidget(window);
    lines->setObjectName(QStringLiteral("lstNotices"));
    layout->addWidget(lines);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, window);
    QObject::connect(buttons, &QDialogButtonBox::accepted, window, &QWidget::close);
    layout->addWidget(buttons);
    window->resize(640, 320);
    return window;
}

} // namespace

void NoticeLists::add(const QString& heading, const QString& line) {
    std::erase_if(m_open, [](const Open& open) { return open.window.isNull(); });
    const Open* standing = open(heading);
    if (!standing) {
        Open created{heading, nullptr, nullptr};
        created.window = newListWindow(heading, m_window, created.lines);
        m_open.push_back(created);
        standing = &m_open.back();
        standing->window->show();
    }
    standing->lines->addItem(line);
    standing->lines->scrollToBottom();
}

QStringList NoticeLists::lines(const QString& heading) const {
    QStringList shown;
    if (const Open* standing = open(heading))
        for (int row = 0; row < standing->lines->count(); ++row)
            shown << standing->lines->item(row)->text();
    return shown;
}

void NoticeLists::standAbove(QWidget* window) {
    m_window = window;
    for (const Open& open : m_open)
        if (open.window && open.window->isVisible() && open.window->parentWidget() != window) {
            // A new parent hides the window: it is shown again, now as the main window's.
            open.window->setParent(window, open.window->windowFlags());
            open.window->show();
        }
}

const NoticeLists::Open* NoticeLists::open(const QString& heading) const {
    for (const Open& open : m_open)
        if (open.window && open.window->isVisible() && open.heading == heading)
            return &open;
    return nullptr;
}

} // namespace tally
