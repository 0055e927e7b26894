#pragma once

#include "platform/Error.h"
#include "reports/ReportLayout.h"

#include <QPageLayout>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace tally {

struct HandRecordContent;
struct PrintDestination;

// One declared parameter of an open report. A value given with addCurrentValue is used when
// the report is printed, previewed or exported; before that the layout's default stands.
class ReportParameter {
public:
    explicit ReportParameter(ParameterDeclaration declaration);

    const QString& name() const { return m_declaration.name; }
    ParameterType type() const { return m_declaration.type; }
    // A value of another type than the declared one raises the type-mismatch error (13).
    void addCurrentValue(const QVariant& value);
    QVariant value() const;
    void clear() { m_current.reset(); }

private:
    ParameterDeclaration m_declaration;
    std::optional<QVariant> m_current;
};

// The formats a report is exported to.
enum class ExportFormat { Pdf, Odt, Html, Xlsx, Text, Csv };

// A report opened from its layout: its parameters, paper orientation and printer. The data
// (Section, HandRecord, HandEvaluation) is read from the open session database each time the
// report is drawn or exported. Failures raise TmError.
class Report {
public:
    Report(ReportLayout layout, QString path);

    const ReportLayout& layout() const { return m_layout; }
    const QString& path() const { return m_path; }

    // Readies the report to take parameter values: every value set earlier is dropped.
    void prepare();

    // A parameter by name (letter case ignored); an undeclared name raises error 9 naming it.
    ReportParameter& parameterField(const QString& name);
    bool declares(const QString& name) const;
    // Sets a parameter where the layout declares it with a type that takes `value`, and says
    // whether it did; a layout that lacks it, or declares another type, is left as it was.
    bool offerValue(const QString& name, const QVariant& value);
    // The value of a declared parameter; an invalid QVariant for an undeclared one.
    QVariant valueOf(const QString& name) const;

    // 0 the layout's own orientation, 1 portrait, 2 landscape.
    void setPaperOrientation(int orientation);
    int paperOrientation() const { return m_paperOrientation; }

    // Later printing goes to that printer: driver "PDF" writes a PDF file to `port`; any other
    // driver prints to the system printer named `device`. An unknown printer is refused with
    // the printer error (482), as is any while the print system lists none in time.
    void selectPrinter(const QString& driver, const QString& device, const QString& port);
    // Prints without asking, except that with no printer selected and none installed a PDF file
    // is offered; `copies` copies, one when none is given. A printer that does not take the
    // document raises PrintJobFailed.
    void printOut(std::optional<int> copies = std::nullopt);
    // Writes the report to `path` through a temporary file renamed into place; a folder that
    // is missing or a file that cannot be written raises the path/file access error and leaves
    // no file.
    void exportTo(ExportFormat format, const QString& path) const;

    // The layout's paper, margins and orientation, the orientation as set here when it is set.
    QPageLayout pageLayout() const;

private:
    // Prints every page of `content`, as many times as the destination's copies ask.
    void print(const PrintDestination& destination, const HandRecordContent& content) const;
    // The declared parameter of that name (letter case ignored); nullptr when there is none.
    const ReportParameter* find(const QString& name) const;
    ReportParameter* find(const QString& name);

    ReportLayout m_layout;
    QString m_path;
    std::vector<ReportParameter> m_parameters;
    int m_paperOrientation = 0;
    QString m_printerDriver;
    QString m_printerDevice;
    QString m_printerPort;
};

// A document drawn whole for an installed printer that did not get printed: the print server
// refused it or did not take it in time. It is the print error, not a printer set up wrong.
class PrintJobFailed : public TmError {
public:
    explicit PrintJobFailed(const TmError& error) : TmError(error) {}
};

// Opens the layout at `path` as a report (ReportError::EngineError when it is no valid layout).
std::shared_ptr<Report> OpenReport(const QString& path);

} // namespace tally
