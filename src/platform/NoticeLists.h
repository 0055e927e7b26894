#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

class QListWidget;
class QWidget;

namespace tally {

// Windows that gather notices of one kind, one line a notice, while they stand: a hundred records
// set aside make one list that grows, never a hundred boxes. Each waits for nobody and goes when
// the director closes it; the next notice of its kind opens a new one. One window a heading.
class NoticeLists {
public:
    // Adds `line` to the list under `heading`, shown first if none stands.
    void add(const QString& heading, const QString& line);
    // The lines of the list under `heading` that still stands; empty when none does.
    QStringList lines(const QString& heading) const;
    // PostedMessages::standAbove.
    void standAbove(QWidget* window);

private:
    struct Open {
        QString heading;
        QPointer<QWidget> window;
        QListWidget* lines = nullptr; // the window's own
    };
    const Open* open(const QString& heading) const;

    std::vector<Open> m_open;
    QPointer<QWidget> m_window; // the window the lists stand above
};

} // namespace tally
