#pragma once

#include "reports/CRReportInfo.h"

#include <QDialog>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tally {

class CRPrinterExporter;
class CRTeamsSessionHandler;
class ReportOptionsControl;
class TmError;
enum class ExportChoice;

// The print and export dialog: the director chooses a layout and prints, previews or exports
// it through the printer and exporter. It remembers the layout per report section and
// subsection, and the export format, across runs.
class frmCRExportPrint : public QDialog {
    Q_OBJECT
public:
    explicit frmCRExportPrint(QWidget* parent = nullptr);
    ~frmCRExportPrint() override;

    // Must come first: the layout list is filled with the remembered choice for these names.
    void SetReports(const QString& sSectionName, const QString& sSubSectionName);
    // Adds the option panel of that class name for the creator, below the dialog's controls.
    void SetUserControl(const QString& sClassString, CRTeamsSessionHandler& CHandler);
    void setPrinterExporter(std::shared_ptr<CRPrinterExporter> printerExporter);
    CRPrinterExporter* PrinterExporter() const { return m_printerExporter.get(); }
    ReportOptionsControl* CrystalReportOptionsControl() const { return m_optionsControl; }
    const CRReportInfo* currentLayout() const { return m_currentLayout.get(); }

    void cmdAfdrukken_Click();
    void cmdExport_Click();

protected:
    void done(int result) override;

private:
    void load();
    // Removes the report data source "TCSDSN" that loading made.
    void removeDataSource();
    void layoutChosen(int index);
    void propertyChanged(const QString& name);
    void chooseExporter(ExportChoice choice);
    ExportChoice checkedChoice() const;
    void setBusy(bool busy);
    // A missing layout as a critical box with its description, anything else in the error box.
    void reportFailure(const TmError& error, const QString& source);

    QLabel* Label2;
    QComboBox* cboLayout;
    QGroupBox* frmExportPrint;
    QRadioButton* optAdobe;
    QRadioButton* optWord;
    QRadioButton* optHTML;
    QRadioButton* optExcel;
    QRadioButton* optOverig;
    QCheckBox* chkAfdrukvoorbeeld;
    QCheckBox* chkPrinterDialoog;
    QPushButton* cmdAfdrukken;
    QPushButton* cmdExport;
    QPushButton* cmdSluiten;
    QPushButton* cmdHelp;

    QString m_sectionName;
    QString m_subSectionName;
    CRReportInfoCollection m_catalogue;
    QStringList m_fileNames;
    CRReportInfoCollection::Entry m_currentLayout;
    std::shared_ptr<CRPrinterExporter> m_printerExporter;
    ReportOptionsControl* m_optionsControl = nullptr;
    bool m_loaded = false;
    bool m_unloaded = false;
    bool m_dataSourceMade = false;
};

} // namespace tally
