#pragma once

#include <QChar>
#include <QString>

namespace tally {

// A number by a picture such as "#0", "#0.0" or "#00.00": at least as many integer digits as
// the picture has zeros before its point, exactly as many decimals as it has characters after
// it. The value is rounded on its decimal form (15 significant digits), halves away from zero,
// so 2.675 gives "2.68" and not the "2.67" of its binary neighbour. A negative value that does
// not round to zero gets a leading "-". The separator defaults to the user's own.
QString FormatNumberPicture(double value, const QString& picture, QChar decimalSeparator);
QString FormatNumberPicture(double value, const QString& picture);

} // namespace tally
