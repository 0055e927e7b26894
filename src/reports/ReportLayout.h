#pragma once

#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QVariant>
#include <vector>

namespace tally {

// The type a report parameter is declared with; a value of another type is refused.
enum class ParameterType { Text, Integer, Boolean };

struct ParameterDeclaration {
    QString name;
    ParameterType type = ParameterType::Text;
    QVariant defaultValue;
};

// A report layout file (".rpt"): JSON of our own that says what the report shows and how the
// page is laid out.
//
//   {"kind": "HandRecords", "rows": 5, "columns": 3,
//    "page": {"size": "A4", "orientation": "portrait"},
//    "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10},          (millimetres)
//    "fonts": {"title": {"family": "DejaVu Sans", "size": 12, "bold": true},
//              "header": {...}, "board": {...}, "hand": {...}, "analysis": {...}},
//    "parameters": [{"name": "Titel", "type": "text", "default": ""}, ...]}
struct ReportLayout {
    QString kind;
    int rows = 5;
    int columns = 3;
    QPageSize pageSize{QPageSize::A4};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{10, 10, 10, 10};
    QFont titleFont;
    QFont headerFont;
    QFont boardFont;
    QFont handFont;
    QFont analysisFont;
    std::vector<ParameterDeclaration> parameters;

    int boardsPerPage() const { return rows * columns; }

    // Reads a layout; a file that is no valid layout raises TmError (ReportError::EngineError)
    // naming the file and what is wrong with it.
    static ReportLayout read(const QString& path);
    static ReportLayout parse(const QByteArray& json, const QString& path);
};

} // namespace tally
