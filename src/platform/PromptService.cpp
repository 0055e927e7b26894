#include "platform/PromptService.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace tally {

namespace {

struct ButtonSpec {
    QMessageBox::StandardButton button;
    PromptResult result;
};

std::vector<ButtonSpec> buttonsOf(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return {{QMessageBox::Ok, PromptResult::Ok}};
    case PromptButtons::OkCancel:
        return {{QMessageBox::Ok, PromptResult::Ok}, {QMessageBox::Cancel, PromptResult::Cancel}};
    case PromptButtons::AbortRetryIgnore:
        return {{QMessageBox::Abort, PromptResult::Abort},
                {QMessageBox::Retry, PromptResult::Retry},
                {QMessageBox::Ignore, PromptResult::Ignore}};
    case PromptButtons::YesNoCancel:
        return {{QMessageBox::Yes, PromptResult::Yes},
                {QMessageBox::No, PromptResult::No},
                {QMessageBox::Cancel, PromptResult::Cancel}};
    case PromptButtons::YesNo:
        return {{QMessageBox::Yes, PromptResult::Yes}, {QMessageBox::No, PromptResult::No}};
    case PromptButtons::RetryCancel:
        return {{QMessageBox::Retry, PromptResult::Retry},
                {QMessageBox::Cancel, PromptResult::Cancel}};
    }
    return {{QMessageBox::Ok, PromptResult::Ok}};
}

QMessageBox::Icon iconOf(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Critical:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::Exclamation:
        return QMessageBox::Warning;
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The message texts use carriage returns as line breaks.
QString displayText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

PromptService& PromptService::fallback() {
    static DialogPromptService dialogs;
    return dialogs;
}

PromptResult DialogPromptService::message(const MessageRequest& request) {
    QMessageBox box(iconOf(request.icon),
                    request.caption.isEmpty() ? kProgramTitle : request.caption,
                    displayText(request.text), QMessageBox::NoButton, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    const auto specs = buttonsOf(request.buttons);
    QMessageBox::StandardButtons set;
    for (const auto& spec : specs)
        set |= spec.button;
    box.setStandardButtons(set);
    const auto index = static_cast<size_t>(request.defaultButton - 1);
    if (index < specs.size())
        box.setDefaultButton(specs[index].button);
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto& spec : specs)
        if (spec.button == clicked)
            return spec.result;
    // Closed by the window's close button: the cancelling choice where there is one.
    return specs.size() > 1 ? specs.back().result : specs.front().result;
}

std::optional<QString> DialogPromptService::input(const InputRequest& request) {
    bool ok = false;
    const QString text = QInputDialog::getText(
        QApplication::activeWindow(), request.caption.isEmpty() ? kProgramTitle : request.caption,
        displayText(request.prompt), QLineEdit::Normal, request.defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

QString DialogPromptService::toQtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
    return out.join(QStringLiteral(";;"));
}

QString DialogPromptService::openFile(const FileRequest& request) {
    const QString start =
        request.fileName.isEmpty() ? request.folder : request.folder + '/' + request.fileName;
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), request.caption, start,
                                        toQtFilter(request.filter));
}

QString DialogPromptService::saveFile(const FileRequest& request) {
    const QString start =
        request.fileName.isEmpty() ? request.folder : request.folder + '/' + request.fileName;
    QFileDialog::Options options;
    if (!request.confirmOverwrite)
        options |= QFileDialog::DontConfirmOverwrite;
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), request.caption, start,
                                        toQtFilter(request.filter), nullptr, options);
}

PromptResult MsgBox(const QString& text, PromptButtons buttons, PromptIcon icon,
                    const QString& caption, int defaultButton) {
    return PromptService::current().message({text, caption, buttons, icon, defaultButton});
}

} // namespace tally
