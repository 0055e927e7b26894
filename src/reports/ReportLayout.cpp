/*
 * Reads a report layout from JSON into a ReportLayout, with defaults for much of what the file
 * leaves out. read() loads the file, and parse() checks and converts the bytes section by section:
 * kind, grid, page, margins, fonts, parameters. A check that fails goes through invalid(), which
 * throws, so a caller gets either a complete layout or an error naming the path.
 */
#include "reports/ReportLayout.h"

#include "platform/HeldFiles.h"
#include "reports/ReportErrors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tally {

namespace {

// Marked noreturn because callers rely on it not coming back: the code after a check takes the
// value as valid, and typeOf() ends in this call without a return.
[[noreturn]] void invalid(const QString& path, const QString& what) {
    throw TmError(ReportError::EngineError,
                  QStringLiteral("Invalid report layout %1: %2").arg(path, what),
                  QStringLiteral("ReportLayout"));
}

// A missing font entry becomes an empty object, and each of its keys falls back on its own: a
// title font given just as size 14 is DejaVu Sans, 14 points, bold.
QFont fontOf(const QJsonObject& fonts, const QString& name, double defaultSize, bool bold) {
    const QJsonObject spec = fonts.value(name).toObject();
    QFont font(spec.value(QStringLiteral("family")).toString(QStringLiteral("DejaVu Sans")));
    font.setPointSizeF(spec.value(QStringLiteral("size")).toDouble(defaultSize));
    font.setBold(spec.value(QStringLiteral("bold")).toBool(bold));
    return font;
}

// A default left out is undefined and gives empty text, 0 or false. A JSON null is not undefined,
// so it is refused like a value of the wrong type.
QVariant defaultFor(const QString& path, const QString& name, ParameterType type,
                    const QJsonValue& value) {
    switch (type) {
    case ParameterType::Text:
        if (!value.isUndefined() && !value.isString())
            invalid(path, QStringLiteral("the default of \"%1\" is no text").arg(name));
        return value.toString();
    case ParameterType::Integer:
        if (!value.isUndefined() && !value.isDouble())
            invalid(path, QStringLiteral("the default of \"%1\" is no number").arg(name));
        return QVariant::fromValue<int>(value.toInt());
    case ParameterType::Boolean:
        if (!value.isUndefined() && !value.isBool())
            invalid(path, QStringLiteral("the default of \"%1\" is no Boolean").arg(name));
        return value.toBool();
    }
    return {};
}

ParameterType typeOf(const QString& path, const QString& name, const QString& type) {
    if (type == QLatin1String("text"))
        return ParameterType::Text;
    if (type == QLatin1String("integer"))
        return ParameterType::Integer;
    if (type == QLatin1String("boolean"))
        return ParameterType::Boolean;
    invalid(path, QStringLiteral("parameter \"%1\" has the unknown type \"%2\"").arg(name, type));
}

} // namespace

ReportLayout ReportLayout::read(const QString& path) {
    // Has to come before the open: on POSIX systems, closing any descriptor of a file drops the
    // record locks the process holds on it.
    if (IsHeldByThisProcess(path))
        invalid(path, HeldFileReason());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        invalid(path, file.errorString());
    return parse(file.readAll(), path);
}

// The path serves here just to name the layout in errors; no file is read.
ReportLayout ReportLayout::parse(const QByteArray& json, const QString& path) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        invalid(path, QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        invalid(path, QStringLiteral("no JSON object"));
    const QJsonObject root = document.object();

    ReportLayout layout;
    layout.kind = root.value(QStringLiteral("kind")).toString();
    if (layout.kind != QLatin1String("HandRecords"))
        invalid(path, QStringLiteral("unknown kind \"%1\"").arg(layout.kind));
    layout.rows = root.value(QStringLiteral("rows")).toInt(5);
    layout.columns = root.value(QStringLiteral("columns")).toInt(3);
    // The defaults of 5 and 3 also lie within these limits; 20 rows pass, 21 do not.
    if (layout.rows < 1 || layout.rows > 20 || layout.columns < 1 || layout.columns > 10)
        invalid(path, QStringLiteral("rows or columns out of range"));

    const QJsonObject page = root.value(QStringLiteral("page")).toObject();
    const QString size = page.value(QStringLiteral("size")).toString(QStringLiteral("A4"));
    if (size == QLatin1String("A4"))
        layout.pageSize = QPageSize(QPageSize::A4);
    else if (size == QLatin1String("Letter"))
        layout.pageSize = QPageSize(QPageSize::Letter);
    else
        invalid(path, QStringLiteral("unknown page size \"%1\"").arg(size));
    // Portrait unless the word is exactly "landscape"; unlike the page size, another word raises
    // no error.
    layout.orientation =
        page.value(QStringLiteral("orientation")).toString() == QLatin1String("landscape")
            ? QPageLayout::Landscape
            : QPageLayout::Portrait;

    const QJsonObject margins = root.value(QStringLiteral("margins")).toObject();
    // Report::pageLayout() takes these as millimetres. Each side has its own default of 10.
    layout.margins = QMarginsF(margins.value(QStringLiteral("left")).toDouble(10),
                               margins.value(QStringLiteral("top")).toDouble(10),
                               margins.value(QStringLiteral("right")).toDouble(10),
                               margins.value(QStringLiteral("bottom")).toDouble(10));

    const QJsonObject fonts = root.value(QStringLiteral("fonts")).toObject();
    layout.titleFont = fontOf(fonts, QStringLiteral("title"), 12, true);
    layout.headerFont = fontOf(fonts, QStringLiteral("header"), 9, false);
    layout.boardFont = fontOf(fonts, QStringLiteral("board"), 7, true);
    layout.handFont = fontOf(fonts, QStringLiteral("hand"), 7, false);
    layout.analysisFont = fontOf(fonts, QStringLiteral("analysis"), 5.5, false);

    const QJsonValue parameters = root.value(QStringLiteral("parameters"));
    if (!parameters.isUndefined() && !parameters.isArray())
        invalid(path, QStringLiteral("\"parameters\" is no list"));
    for (const QJsonValue& entry : parameters.toArray()) {
        // An entry that is no object turns into an empty one here, so the name check below refuses
        // it.
        const QJsonObject object = entry.toObject();
        const QString name = object.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            invalid(path, QStringLiteral("a parameter without a name"));
        // Report::find() ignores letter case and returns the first match, so of "Title" and
        // "title" the second could not be reached.
        for (const ParameterDeclaration& declared : layout.parameters)
            if (declared.name.compare(name, Qt::CaseInsensitive) == 0)
                invalid(path, QStringLiteral("parameter \"%1\" declared twice").arg(name));
        const ParameterType type =
            typeOf(path, name, object.value(QStringLiteral("type")).toString());
        layout.parameters.push_back(
            {name, type, defaultFor(path, name, type, object.value(QStringLiteral("default")))});
    }
    return layout;
}

} // namespace tally
