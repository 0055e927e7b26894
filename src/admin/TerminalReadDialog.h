#pragma once

// Reading the results stored in a terminal over the communication cable: every terminal
// connected while the dialog is open is read and its results stored as if they had come by
// radio, marked "(local data)" in the program log.

#include "platform/Installable.h"

#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;

namespace tally {

struct ReceivedResult;

// Where the results read from a terminal go: the result store of the intake and the main
// window's received-results list. Tests install a fake.
class TerminalResultSink : public Installable<TerminalResultSink> {
public:
    virtual ~TerminalResultSink() = default;
    // Stores the result and gives the ID of its new row; database errors reach the caller.
    virtual int32_t store(const ReceivedResult& result) = 0;
    virtual void show(int32_t id, const ReceivedResult& result) = 0;

    static TerminalResultSink& fallback();
};

// At most this many results and round marks are read from one terminal; a terminal that
// holds more has lost its end mark.
constexpr int kMaxTerminalRecords = 4000;

// True when the table exists in the session and, in program mode 1, belongs to this computer.
bool IsTableOfThisClient(const QString& sectionLetter, int table);

// The field list of a terminal's stored results: the section letter, the table, "**" and the
// round count for each round mark, five fields (board, pair, direction, contract, result) for
// each result, and "***". nullopt, after message 1023, when the cable stopped answering, the
// memory ended or the record limit was reached without an end mark.
std::optional<QStringList> FillReadBuffer(const QString& sectionLetter, int table,
                                          const QString& edition, uint8_t firmware);
// Stores the results of a field list; a failure stops the walk with the error box, and the
// results stored before stay.
void ProcesScores(const QStringList& fields, const QString& edition);

class frmReadTmaker : public QDialog {
    Q_OBJECT
public:
    explicit frmReadTmaker(QWidget* owner = nullptr);
    ~frmReadTmaker() override;

    // Reads the terminal on the cable; the main window calls it on the cable's line-change
    // event. An event that arrives while a read runs is ignored.
    void StartRead();

private:
    void askForTerminal();

    bool m_reading = false;
    QLabel* m_status;
    QPushButton* m_close;
    QPushButton* m_help;
};

} // namespace tally
