#pragma once

// The director's update-movement and close-rounds dialog: sections and a round picked, then for
// every table of those sections in the main window's list of this computer's tables either the
// movement replaced from that round on, or every board of the rounds up to it that has no result
// recorded as "Not played". Both end with the report window.

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tally {

class frmUpdateMovement : public QDialog {
    Q_OBJECT
public:
    enum DoWhat : int16_t { UpdateMovement = 0, CloseRounds = 1 };

    explicit frmUpdateMovement(QWidget* owner = nullptr);

    // Set by the opener before the dialog is shown: UpdateMovement or CloseRounds.
    int16_t pub_frmUpdateMovement_DoWhat = UpdateMovement;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool closingRounds() const { return pub_frmUpdateMovement_DoWhat == CloseRounds; }
    void load();
    void loadSections();
    void loadRounds();
    void roundChosen(int index);
    void emptyRoundsToggled(bool ticked);
    void update();
    // The work on the tables; a database failure ends it with the error box.
    void updateTables(QString& report);
    bool sectionSelected(int16_t section) const;

    bool m_loaded = false;
    QLabel* m_roundLabel;
    QListWidget* m_sections;
    QComboBox* m_round;
    QCheckBox* m_emptyRounds;
    QPushButton* m_update;
    QPushButton* m_close;
    QPushButton* m_help;
};

// Shows the dialog modal over the main window in the given mode (frmUpdateMovement::DoWhat);
// the Session menu's update-movement and close-rounds commands.
void ShowUpdateMovementDialog(int16_t doWhat);

} // namespace tally
