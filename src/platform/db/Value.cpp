/*
 * Converts one database value to the type a caller asks for. The number and date conversions share
 * one helper that settles NULL, text and bytes before any rounding or range check. Text has its
 * own path, which the case-insensitive comparison builds on.
 */
#include "platform/db/Value.h"

#include "platform/Error.h"
#include "platform/VbHelpers.h"

namespace tally::db {

namespace {

double numberOf(const QVariant& value) {
    if (value.isNull())
        return 0;
    switch (value.typeId()) {
    case QMetaType::QString:
        return NumberFromText(value.toString());
    case QMetaType::QByteArray:
        throw TmError(ErrorNumber::TypeMismatch,
                      QStringLiteral("Type mismatch: bytes read as a number"));
    default:
        return value.toDouble();
    }
}

} // namespace

int16_t Value::toInt16() const {
    return ToInt16(numberOf(m_value));
}

int32_t Value::toInt32() const {
    return ToInt32(numberOf(m_value));
}

double Value::toDouble() const {
    return numberOf(m_value);
}

bool Value::toBool() const {
    if (m_value.isNull())
        return false;
    // The words are tested first because the numeric path expects a text to be a number; a text
    // such as "0" or "-1" falls through to it.
    if (m_value.typeId() == QMetaType::QString) {
        const QString text = m_value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return numberOf(m_value) != 0;
}

QString Value::toText() const {
    if (m_value.isNull())
        return {};
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 reads as "0.3".
    if (m_value.typeId() == QMetaType::Double)
        return QString::number(m_value.toDouble(), 'g', 15);
    if (m_value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(m_value.toByteArray());
    return m_value.toString();
}

QDateTime Value::toDateTime() const {
    if (m_value.isNull())
        return {};
    return FromDateSerial(numberOf(m_value));
}

bool Value::equalsText(const QString& text) const {
    // NULL equals no text, not even the empty one, although toText() gives empty text for it.
    return !m_value.isNull() && sameTextIgnoringCase(toText(), text);
}

bool sameTextIgnoringCase(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    // For example 'A' (65) becomes 'a' (97), while 'É' stays as it is.
    const auto folded = [](char16_t c) -> char16_t { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (folded(a[i].unicode()) != folded(b[i].unicode()))
            return false;
    return true;
}

} // namespace tally::db
