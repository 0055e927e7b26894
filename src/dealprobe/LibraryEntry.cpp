// The entry point through which the program's library factory creates this library's class.

#include "dealprobe/CalculateDeal.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) void* tally_create_object(const char* className) {
    if (!className || std::strcmp(className, "Dealprobe.CalculateDeal") != 0)
        return nullptr;
    tally::DealEvaluator* const evaluator = new tally::CalculateDeal();
    return evaluator;
}
