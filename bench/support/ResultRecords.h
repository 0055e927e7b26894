#pragma once

#include <QByteArray>

namespace bench {

// Packet-protocol results of section A as lines of tm-basesim's records file: `count` of them,
// the boards of a Mitchell movement of `tables` tables and `boardsPerRound` boards over and over.
QByteArray ResultRecordsFile(int count, int tables, int boardsPerRound);

} // namespace bench
