/*
 * Creates the deal file exporter by class name, handing on the factory's error text.
 */
#include "database/DealExportLibrary.h"

#include "platform/LibraryFactory.h"

namespace tally {

std::unique_ptr<DealFileExporter> CreateDealFileExporter(QString* error) {
    return CreateLibraryObject<DealFileExporter>(kDealFileExporterClass, error);
}

} // namespace tally
