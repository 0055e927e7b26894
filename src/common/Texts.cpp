#include "common/Texts.h"

#include <QHash>

namespace tally {

// The English texts the common services need before the full text table is in place.
QString GetText(int id) {
    static const QHash<int, QString> english = {
        {1044, QStringLiteral("Error:")},
        {1045, QStringLiteral("Description:")},
        {1046,
         QStringLiteral("There is a problem reading from or writing data to the serial port.")},
        {1050,
         QStringLiteral("There is a printer problem. Check your printer settings and try again.")},
        {1051, QStringLiteral("There is no default printer selected in Windows control panel.")},
        {1052, QStringLiteral("An error has occurred. Please contact your Tallymaker supplier.")},
        {1053, QStringLiteral("Form:")},
        {1054, QStringLiteral("Source:")},
        {1055, QStringLiteral("Press Yes to continue. Press No to exit the program.")},
    };
    return english.value(id, QStringLiteral("???"));
}

} // namespace tally
