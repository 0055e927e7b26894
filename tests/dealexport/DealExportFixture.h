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

    tally::db::Database m_db;
    tally::genPBN m_exporter;
    QString m_folder;
    QStringList m_deals;
};

// The text with each "\n" made CR LF.
QByteArray CrLf(const char* text);

} // namespace tmtest
