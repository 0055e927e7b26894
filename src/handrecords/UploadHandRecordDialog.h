#pragma once

// Sends the deals of the sections the director picks to the base station.

#include <QDialog>
#include <functional>

class QListWidget;

namespace tally {

class frmUploadHandRecord : public QDialog {
    Q_OBJECT
public:
    // `send` gets the picked sections, each followed by ",".
    explicit frmUploadHandRecord(std::function<void(const QString&)> send = {},
                                 QWidget* owner = nullptr);

    void upload();

private:
    std::function<void(const QString&)> m_send;
    QListWidget* m_sections;
};

} // namespace tally
