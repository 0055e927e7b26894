/*
 * Keeps window placements and sizes in the settings and moves controls along when a form is
 * resized. SaveForm and RestoreForm handle state and position as one text, while SaveFormSize and
 * RestoreFormSize keep width and height under keys of their own. For resizing, InitResizableForm
 * first writes the designed geometry into the tag property of the form and its tagged controls,
 * and ResizeControls later works from those tags. Stored sizes are in twips and are converted to
 * pixels only when applied to a widget.
 */
#include "common/WindowPlacement.h"

#include "common/DialogHelpers.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/SettingsStore.h"
#include "platform/Twips.h"
#include "platform/VbHelpers.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace tally {

namespace {

// These numbers are the first field of a stored placement, so their values must stay as they are.
constexpr int kNormal = 0;
constexpr int kMinimized = 1;
constexpr int kMaximized = 2;

QString widthKey(const QWidget* form) {
    return QStringLiteral("WindowSizeWidth_") + form->objectName();
}

// The height key carries a double quote before the name; stored settings rely on it.
QString heightKey(const QWidget* form) {
    return QStringLiteral("WindowSizeHeight_\"") + form->objectName();
}

// The stored placement as five fields (state first); a four-field value is an old one
// without the state. Anything after a fifth ";" stays in the fifth field.
QStringList storedPlacement(const QWidget* form) {
    const QString value =
        SettingsStore::get(kSettingsApp, kPlacementSection, form->objectName(), kDefaultPlacement);
    QStringList fields = value.split(QLatin1Char(';'));
    // takeAt closes the gap, so index 5 is always the next surplus field: "0;10;20;300;400;x" ends
    // with the fifth field "400;x".
    while (fields.size() > 5)
        fields[4] += QLatin1Char(';') + fields.takeAt(5);
    // "10;20;300;400" becomes "0;10;20;300;400". Shorter values also get the state in front and
    // are then filled with empty fields, so callers can index 0 to 4 without a check.
    if (fields.size() < 5)
        fields.prepend(QString::number(kNormal));
    while (fields.size() < 5)
        fields << QString();
    return fields;
}

int wholeNumber(const QString& text) {
    return ToInt32(NumberFromText(text));
}

// The number recorded at a fixed place of a layout tag (1-based position, five characters).
int tagNumber(const QString& tag, int position) {
    // The form tag "X04800Y03600" gives 4800 at position 2 and 3600 at position 8.
    return ToInt32(Val(tag.mid(position - 1, 5)));
}

QString fiveDigits(int value) {
    // tagNumber counts on this width: 450 is written as "00450". A value that needs more than five
    // characters would shift every field after it.
    return QStringLiteral("%1").arg(value, 5, 10, QLatin1Char('0'));
}

QString tagOf(const QWidget* widget) {
    return widget->property(kTagProperty).toString();
}

int stateOf(const QWidget* form) {
    // Tested first because a window can carry both flags; a minimized window that was maximized
    // counts as minimized.
    if (form->windowState() & Qt::WindowMinimized)
        return kMinimized;
    if (form->windowState() & Qt::WindowMaximized)
        return kMaximized;
    return kNormal;
}

void setState(QWidget* form, int state) {
    switch (state) {
    case kNormal:
        // Only the two size flags change, so other state flags such as full screen survive.
        form->setWindowState(form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        break;
    case kMinimized:
        form->setWindowState((form->windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
        break;
    case kMaximized:
        form->setWindowState((form->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        break;
    default:
        throw TmError(ErrorNumber::InvalidPropertyValue, QStringLiteral("Invalid property value"));
    }
}

void setWidthTwips(QWidget* form, int twips) {
    form->resize(TwipsToPixels(twips), form->height());
}

void setHeightTwips(QWidget* form, int twips) {
    form->resize(form->width(), TwipsToPixels(twips));
}

void showPlacementError(const char* procedure) {
    MsgBox(QStringLiteral("ErrorIn: basGeneral.") + QLatin1String(procedure));
}

QList<QWidget*> controlsOf(QWidget* form) {
    // The search is recursive, so controls inside frames and other containers are included; their
    // geometry is relative to their own parent.
    return form->findChildren<QWidget*>();
}

} // namespace

int FormWidthTwips(const QWidget* form) {
    return PixelsToTwips(form->width());
}

int FormHeightTwips(const QWidget* form) {
    return PixelsToTwips(form->height());
}

bool HasMinimizedSwitch(const QStringList& arguments) {
    // The switch must match exactly, as an argument of its own and in lower case.
    return arguments.contains(QStringLiteral("/m"));
}

void RestoreForm(QWidget* form, bool restoreAfterMinimized) {
    // The first argument is the program itself and is left out.
    RestoreForm(form, restoreAfterMinimized, QCoreApplication::arguments().mid(1));
}

void RestoreForm(QWidget* form, bool restoreAfterMinimized, const QStringList& arguments) {
    try {
        QStringList fields = storedPlacement(form);
        // Replaces the state for this call only; the stored placement is not changed.
        if (HasMinimizedSwitch(arguments) && !restoreAfterMinimized)
            fields[0] = QString::number(kMinimized);
        const int state = wholeNumber(fields[0]);
        // A state outside 0 to 2 raises TmError, which ends in the message below before any
        // geometry is touched.
        setState(form, state);
        if (state != kNormal)
            return; // the normal placement stays as designed
        // Top is stored before left, while setGeometry wants left first. All four numbers are
        // converted before the window moves, so a bad one does not leave it half placed.
        const int top = wholeNumber(fields[1]);
        const int left = wholeNumber(fields[2]);
        const int width = wholeNumber(fields[3]);
        const int height = wholeNumber(fields[4]);
        form->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                          TwipsToPixels(height));
    } catch (const TmError&) {
        showPlacementError("RestoreForm");
    }
}

void SaveForm(QWidget* form) {
    try {
        const QStringList stored = storedPlacement(form);
        const int state = stateOf(form);
        QStringList value{QString::number(state)};
        if (state == kMinimized) {
            // A minimized window keeps the four stored numbers and renews only the state, so the
            // last real placement is not lost.
            value << stored.mid(1);
        } else {
            value << QString::number(PixelsToTwips(form->geometry().y()))
                  << QString::number(PixelsToTwips(form->geometry().x()))
                  << QString::number(FormWidthTwips(form))
                  << QString::number(FormHeightTwips(form));
        }
        SettingsStore::save(kSettingsApp, kPlacementSection, form->objectName(),
                            value.join(QLatin1Char(';')));
    } catch (const TmError&) {
        showPlacementError("SaveForm");
    }
}

void InitResizableForm(QWidget* form) {
    // Must run before the stored size is restored: the tags have to hold the designed size, which
    // ResizeControls uses both as its base and as the minimum.
    StoreControlLayout(form);
    RestoreFormSize(form);
    if (const QWidget* main = FindMainForm())
        form->setWindowIcon(main->windowIcon());
}

void StoreControlLayout(QWidget* form) {
    for (QWidget* control : controlsOf(form)) {
        const QString tag = tagOf(control);
        // A control without a tag takes no part in resizing and is left without a layout.
        if (tag.isEmpty())
            continue;
        const QRect g = control->geometry();
        // The fields are appended to the tag, so the tag must be a single character for the fixed
        // positions to fit. Tag "1" becomes "1X00120Y00240W01200H00300", with numbers at 3, 9, 15
        // and 21. Run this once per form, since a second run appends again.
        control->setProperty(kTagProperty,
                             tag + QLatin1Char('X') + fiveDigits(PixelsToTwips(g.x())) +
                                 QLatin1Char('Y') + fiveDigits(PixelsToTwips(g.y())) +
                                 QLatin1Char('W') + fiveDigits(PixelsToTwips(g.width())) +
                                 QLatin1Char('H') + fiveDigits(PixelsToTwips(g.height())));
    }
    // In the form's own tag X holds the width and Y the height, and no anchor precedes them, so
    // the numbers start at 2 and 8.
    form->setProperty(kTagProperty, QLatin1Char('X') + fiveDigits(FormWidthTwips(form)) +
                                        QLatin1Char('Y') + fiveDigits(FormHeightTwips(form)));
}

void RestoreFormSize(QWidget* form) {
    const int width = wholeNumber(
        SettingsStore::get(kSettingsApp, kPlacementSection, widthKey(form), QStringLiteral("0")));
    const int height = wholeNumber(
        SettingsStore::get(kSettingsApp, kPlacementSection, heightKey(form), QStringLiteral("0")));
    // The default "0" means no size was saved, and the form then keeps its present one.
    if (width < 1)
        return;
    setWidthTwips(form, width);
    setHeightTwips(form, height);
}

void EnforceMinimumFormSize(QWidget* form, int& widthTwips, int& heightTwips, int minWidthTwips,
                            int minHeightTwips) {
    // Width and height are checked separately. The caller's values are raised along with the form,
    // so that ResizeControls calculates with the size the form really gets.
    if (widthTwips < minWidthTwips) {
        setWidthTwips(form, minWidthTwips);
        widthTwips = minWidthTwips;
    }
    if (heightTwips < minHeightTwips) {
        setHeightTwips(form, minHeightTwips);
        heightTwips = minHeightTwips;
    }
}

void ResizeControls(QWidget* form, int heightTwips, int widthTwips) {
    const QString formTag = tagOf(form);
    const int designedWidth = tagNumber(formTag, 2);
    const int designedHeight = tagNumber(formTag, 8);
    EnforceMinimumFormSize(form, widthTwips, heightTwips, designedWidth, designedHeight);
    // Never negative after the minimum was enforced. A form designed 4800 wide and now 6000 gives
    // dW 1200, so a control with anchor 2 and left 120 goes to 1320.
    const int dW = widthTwips - designedWidth;
    const int dH = heightTwips - designedHeight;
    for (QWidget* control : controlsOf(form)) {
        const QString tag = tagOf(control);
        // An empty tag gives the null character, which lies below "1" and is skipped with the
        // other tags that are no anchor.
        const QChar anchor = tag.isEmpty() ? QChar() : tag.at(0);
        if (anchor < QLatin1Char('1') || anchor > QLatin1Char('4'))
            continue;
        const int left = tagNumber(tag, 3);
        const int top = tagNumber(tag, 9);
        const int width = tagNumber(tag, 15);
        const int height = tagNumber(tag, 21);
        QRect g = control->geometry();
        // Anchor 1 follows the bottom edge, 2 the right edge, 3 both, and 4 stays in place and
        // grows. Positions come from the designed numbers and not from the current geometry, so
        // rounding does not add up over many resizes.
        if (anchor == QLatin1Char('1') || anchor == QLatin1Char('3'))
            g.moveTop(TwipsToPixels(top + dH));
        if (anchor == QLatin1Char('2') || anchor == QLatin1Char('3'))
            g.moveLeft(TwipsToPixels(left + dW));
        if (anchor == QLatin1Char('4'))
            g.setSize(QSize(TwipsToPixels(width + dW), TwipsToPixels(height + dH)));
        control->setGeometry(g);
    }
}

void SaveFormSize(QWidget* form, int widthTwips, int heightTwips) {
    // Uses the same two keys that RestoreFormSize reads; the placement SaveForm writes is a
    // separate setting.
    RememberSetting(kPlacementSection, widthKey(form), QString::number(widthTwips),
                    QStringLiteral("SaveFormSize"));
    RememberSetting(kPlacementSection, heightKey(form), QString::number(heightTwips),
                    QStringLiteral("SaveFormSize"));
}

} // namespace tally
