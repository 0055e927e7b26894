/*
 * Creates the deal evaluator by class name, handing on the factory's error text.
 */
#include "database/DealEvaluationLibrary.h"

#include "platform/LibraryFactory.h"

namespace tally {

std::unique_ptr<DealEvaluator> CreateDealEvaluator(QString* error) {
    return CreateLibraryObject<DealEvaluator>(kDealEvaluatorClass, error);
}

} // namespace tally
