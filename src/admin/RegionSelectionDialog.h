#pragma once

#include "link/ServerServices.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace tally {

// Sets the base station's region, with the channel back to the first of the region's plan.
// Closed without a region while the base station has none, it ends the program; closed after
// North America was set, it offers the American notation.
class frmRegionSelection : public QDialog {
    Q_OBJECT
public:
    explicit frmRegionSelection(QWidget* owner = nullptr);

    void setRegion();

protected:
    void done(int result) override;

private:
    void askForAmericanNotation();

    QLabel* m_region;
    QComboBox* m_regions;
    QPushButton* m_set;
    QPushButton* m_ok;
    bool m_noRegionAtOpen = false;
    // The region set last in this showing; 0 while none was set.
    int m_regionSet = 0;
};

// The region dialog, modal over the main window, for the link's channel conversion.
class RegionSelectionWindow final : public RegionSelectionDialog {
public:
    bool show() override;
};

} // namespace tally
