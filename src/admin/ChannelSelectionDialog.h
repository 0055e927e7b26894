#pragma once

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace tally {

// The channels of a region's plan: shown as 0 to count - 1, held by the base station as
// offset + the shown number.
struct ChannelPlan {
    int count = 0;
    int offset = 0;
};
// The plan of a region (1 to 5) at the base station's protocol level; none for region 0, an
// unknown region, and Japan below protocol level 1.
std::optional<ChannelPlan> ChannelPlanOf(int region, int protocolLevel);

// Sets the base station's channel within its current region. Each time the dialog becomes the
// active window it reads the current channel again.
class frmChannelSelection : public QDialog {
    Q_OBJECT
public:
    explicit frmChannelSelection(QWidget* owner = nullptr);

    void readCurrentChannel();
    void setChannel();

protected:
    bool event(QEvent* event) override;

private:
    QLabel* m_channel;
    QComboBox* m_channels;
    QPushButton* m_set;
    QPushButton* m_ok;
};

} // namespace tally
