/*
 * Builds the start-up window as a single column of labels. The label for the search progress
 * starts empty and is handed out through serverDetectLabel() to be filled later.
 */
#include "shell/SplashWindow.h"

#include "common/TextHelpers.h"
#include "common/Texts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tally {

namespace {

const QString kLegalNotice =
    QStringLiteral("Copyright \u00A9 the developers of Tallymaker Control. All rights reserved.");

// The parent owns the label and deletes it, so the caller keeps only a plain pointer.
QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* created = new QLabel(text, parent);
    created->setObjectName(QLatin1String(name));
    return created;
}

} // namespace

frmSplash::frmSplash(bool concurrentInstance)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label(this, "Label1", GetText(1436)));
    layout->addWidget(label(this, "lblVersion", QLatin1Char('v') + GetAppVersion(true)));
    layout->addWidget(label(this, "lblCopyright", kLegalNotice));
    QLabel* instance = label(this, "lblTallymakerProInstance",
                             QStringLiteral("Loading concurrent Tallymaker Pro system "
                                            "configuration"));
    // An explicit hide survives the later show() of the window, so this line appears only when
    // concurrentInstance is true.
    instance->setVisible(concurrentInstance);
    layout->addWidget(instance);
    m_serverDetect = label(this, "lblServerDetect", QString());
    layout->addWidget(m_serverDetect);
    resize(420, 180);
}

} // namespace tally
