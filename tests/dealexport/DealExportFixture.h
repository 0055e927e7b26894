#pragma once

// A session database with hand records, rounds and recorded play, and an exporter pointed at it.

#include "dealexport/genPBN.h"

#include <QString>
#include <QStringList>
#include <array>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

namespace tmtest {

// What the outside parser read from one file: its deals, contracts and events, in game order.
struct ParsedGames {
    QStringList deals, contracts, events;
};

class DealExportTest : public ::testing::Test {
protected:
    void SetUp() override;

    // One round of the section for each board range, at table 1.
    void rounds(int section, std::initializer_list<std::pair<int, int>> boards);
    // The dealer fixture's deals as boards first to last of the section.
    void deals(int section, int first, int last);
    // A HandEvaluation row: tricks of N, E, S, W, each NT S H D C.
    void evaluate(int section, int board, const std::array<int, 5>& northSouth,
                  const std::array<int, 5>& eastWest);
    void answerOk(int count = 1);
    // The messages shown so far, as "caption|text".
    QStringList shown() const;
    static QByteArray bytes(const QString& path);
    // Reads an exported file back, expecting the section's deals (a placeholder where the
    // session has no whole deal) and double-dummy tricks: the program's importer (PBN or DUP, by
    // extension) must store `boards` boards into a second session without a message, and the
    // outside parser, when installed, must read every game. Returns what the parser read.
    ParsedGames expectReadsBack(const QString& path, int section, int boards);

    tally::db::Database m_db;
    tally::genPBN m_exporter;
    QString m_folder;
    QStringList m_deals;
};

// The text with each "\n" made CR LF.
QByteArray CrLf(const char* text);

} // namespace tmtest
