#pragma once

// The outside PBN parser (the npm package "pbn", installed by scripts/setup into build/tools),
// run from node on an exported file.

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace tmtest {

inline const char* const kPbnParserMissing =
    "PBN parser not installed: run scripts/setup with access to the npm registry";

bool PbnParserInstalled();

// The tags the parser read from the file, in file order; nullopt with the parser's message in
// `error` when it refused the file. A PBN file is given the "% PBN" first line the parser wants.
std::optional<std::vector<QJsonObject>> ParsePbnTags(const QString& path, QString* error);

} // namespace tmtest
