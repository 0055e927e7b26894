#pragma once

// A report list that rows are mostly appended to below what it shows (the received-results list
// while results come in). Qt lays the whole list out again after any insertion and repaints every
// row in sight, although rows appended out of sight leave those rows as they were; this list
// still lays out (the scroll bar follows the new rows) but repaints only when the rows, places
// or size in sight changed.

#include <QTreeWidget>

namespace tally {

class AppendingTreeWidget final : public QTreeWidget {
public:
    explicit AppendingTreeWidget(QWidget* parent = nullptr);
    ~AppendingTreeWidget() override;

    void doItemsLayout() override;

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    // The first and last row in sight, and the scroll positions and viewport size.
    struct Sight {
        int first = -1;
        int last = -1;
        int vertical = 0;
        int horizontal = 0;
        QSize size;
        bool operator==(const Sight&) const = default;
    };
    Sight sight() const;
    void changedInSight() { m_pending = Pending::InSight; }

    enum class Pending { Nothing, OutOfSight, InSight };
    Pending m_pending = Pending::Nothing;
    Sight m_before; // as the last layout left it, while rows are appended out of sight
};

} // namespace tally
