// The entry point through which the program's library factory creates this library's class.

#include "dealexport/genPBN.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) void* tally_create_object(const char* className) {
    if (!className || std::strcmp(className, "Dealexport.genPBN") != 0)
        return nullptr;
    tally::DealFileExporter* const exporter = new tally::genPBN();
    return exporter;
}
