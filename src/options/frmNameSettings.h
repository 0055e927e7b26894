#pragma once

#include <QDialog>
#include <QList>

class QButtonGroup;
class QCheckBox;
class QRadioButton;

namespace tally {

// Where the terminals find the players' names for their member numbers. A part of the terminal
// options dialog: made hidden with it, shown modally over it, and only hidden again by Close or
// the close box, so that its choices stay with the other options until the owner closes.
class frmNameSettings final : public QDialog {
    Q_OBJECT
public:
    explicit frmNameSettings(QWidget* owner);

    QButtonGroup* nameSource() const { return m_source; }
    QCheckBox* leadingZero() const { return m_leadingZero; }

private:
    QButtonGroup* m_source;
    QCheckBox* m_leadingZero;
};

} // namespace tally
