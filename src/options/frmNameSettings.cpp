/*
 * Builds a small dialog with four option buttons for the name source and a check box for the
 * leading zero, and hides itself on Close. It neither loads nor saves: the owner reaches the two
 * controls through the accessors, so their state lasts as long as the dialog object.
 */
#include "options/frmNameSettings.h"

#include "common/Texts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tally {

frmNameSettings::frmNameSettings(QWidget* owner)
    : QDialog(owner), m_source(new QButtonGroup(this)), m_leadingZero(new QCheckBox(this)) {
    setObjectName(QStringLiteral("frmNameSettings"));
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraNameSource"));
    TagCaption(frame, 1579);
    auto* frameLayout = new QVBoxLayout(frame);
    const int captions[] = {1580, 1581, 1582, 1605};
    // The index becomes the button's id in m_source and picks its caption: button 3 is
    // optNameSource_3 with text 1605. The order of captions is therefore the order of the ids a
    // caller reads back.
    for (int index = 0; index < 4; ++index) {
        auto* button = new QRadioButton(frame);
        button->setObjectName(QStringLiteral("optNameSource_%1").arg(index));
        TagCaption(button, captions[index]);
        m_source->addButton(button, index);
        frameLayout->addWidget(button);
    }
    m_leadingZero->setObjectName(QStringLiteral("chkLeadingZero"));
    TagCaption(m_leadingZero, 1610);
    auto* close = new QPushButton(this);
    close->setObjectName(QStringLiteral("cmdClose"));
    TagCaption(close, 3);
    auto* help = new QPushButton(this);
    help->setObjectName(QStringLiteral("cmdHelp"));
    TagCaption(help, 1);
    help->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(m_leadingZero);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(help);
    layout->addLayout(buttons);

    LocalizeControls(this);
    setWindowTitle(GetText(1578));
    // The close box rejects, which hides the dialog as Close does; nothing is destroyed.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

} // namespace tally
