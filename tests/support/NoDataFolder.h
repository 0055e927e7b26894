#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace tmtest {

// A way the program has no data folder of the user's alone: none can be made, or others may
// write in it.
struct NoDataFolder {
    const char* name;
    // Shapes the folders below the test's temporary root and gives the program's data home.
    std::function<QString()> shape;
};

// Each way: the data home is a file, a file stands in the data folder's place, no one may write
// in the data home (for root, which may write in a folder of mode 0555, /proc), and a data
// folder others may write in.
const std::vector<NoDataFolder>& NoDataFolders();

} // namespace tmtest
