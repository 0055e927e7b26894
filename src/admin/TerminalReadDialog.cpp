/*
 * Reads the results held by a terminal on the cable and stores them in the session. StartRead
 * checks the terminal and whether its table belongs here; FillReadBuffer then decodes the memory
 * into one flat list of text fields, and ProcesScores makes a result of every five. The list
 * starts with section and table, has a field such as "**2" at each round mark and ends with "***".
 * Decoding is complete before storing begins, so an interrupted read stores nothing. Results go
 * out through TerminalResultSink, whose fallback stores them and adds them to the list on screen.
 */
#include "admin/TerminalReadDialog.h"

#include "admin/TerminalCable.h"
#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/ScoreNotation.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/Detection.h"
#include "link/LinkPorts.h"
#include "link/WireEncodings.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/serial/SerialPort.h"
#include "session/IntakeViews.h"
#include "session/LiveSessionState.h"
#include "session/ReadPassServices.h"
#include "session/ReceivedResults.h"
#include "session/ResultsStamp.h"
#include "session/SectionTable.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace tally {

namespace {

// Both marks begin with "**". What follows in the end mark is "*", which converts to 0, so it does
// not pass for a round number.
const QString kEndMark = QStringLiteral("***");
const QString kRoundMark = QStringLiteral("**");
// Read as a result's first byte this would be board 0, so it cannot be mistaken for a result with
// a real board number.
constexpr uint8_t kRoundByte = 64;
const QString kCr = QStringLiteral("\r");

class IntakeSink final : public TerminalResultSink {
public:
    int32_t store(const ReceivedResult& result) override { return StoreReceivedResult(result); }
    void show(int32_t id, const ReceivedResult& result) override {
        ReceivedResultViews::current().addListRow(id, result);
    }
};

// The strain sits in bits 3 to 5. The leading space lets the text follow the level directly, as in
// "3 NT"; an empty text tells the caller that the byte is invalid.
QString strainText(uint8_t contract) {
    switch (contract & 0x38) {
    case 0:
        return QStringLiteral(" D");
    case 8:
        return QStringLiteral(" C");
    case 16:
        return QStringLiteral(" H");
    case 24:
        return QStringLiteral(" S");
    case 32:
        return QStringLiteral(" NT");
    default:
        return {}; // 40, 48, 56: no strain
    }
}

QString specialText(uint8_t result) {
    // From 33 up, bits 0 and 1 give the first percentage (1, 2, 3 for 40, 50, 60) and bits 2 and 3
    // the second (0, 1, 2 for the same). So 42 = 32 + 8 + 2 is "50%-60%".
    switch (result & 63) {
    case 0:
        return QStringLiteral("NP");
    case 32:
        return QStringLiteral("ARB");
    case 15:
        return QStringLiteral("PASS");
    case 33:
        return QStringLiteral("40%-40%");
    case 34:
        return QStringLiteral("50%-40%");
    case 35:
        return QStringLiteral("60%-40%");
    case 37:
        return QStringLiteral("40%-50%");
    case 38:
        return QStringLiteral("50%-50%");
    case 39:
        return QStringLiteral("60%-50%");
    case 41:
        return QStringLiteral("40%-60%");
    case 42:
        return QStringLiteral("50%-60%");
    case 43:
        return QStringLiteral("60%-60%");
    case 36:
    // These two have no first percentage; they give an empty contract and no message.
    case 40:
        return QString();
    default:
        // Must not get into the field list, where it would end the processing early; decodeResult
        // replaces it with "ARB".
        return kEndMark; // unknown: the caller reports it
    }
}

// The board is reported and the read goes on: "ARB" makes ProcesScores store the result as an
// arbitral score.
QString arbitralForInvalidData(int board) {
    MsgBox(GetText(1022) + QLatin1Char(' ') + QString::number(board), PromptButtons::Ok,
           PromptIcon::Critical);
    return QStringLiteral("ARB");
}

// The five fields of one result.
QStringList decodeResult(uint8_t h, uint8_t p, uint8_t c, uint8_t r, bool extended) {
    const int board = h & 63;
    // The top two bits of `h` extend the pair number past 255: h = 69 and p = 10 give board 5 and
    // pair 266.
    const int pair = (h / 64) * 256 + p;
    QString contract;
    QString result;
    QString direction;
    // A contract byte of 0 means there is no contract, and `r` then holds a special code.
    // Otherwise bits 0 to 2 are the level, 3 to 5 the strain, 6 doubled and 7 redoubled: 0x63 is
    // "3 NT x".
    if (c != 0) {
        const QString strain = strainText(c);
        if (strain.isEmpty()) {
            contract = arbitralForInvalidData(board);
            direction = (r & 0x80) ? QStringLiteral("NS") : QStringLiteral("EW");
        } else {
            contract = QString::number(c & 7) + strain;
            // Tested before the doubled bit, so a byte with both bits set reads as redoubled.
            if (c & 0x80)
                contract += QStringLiteral(" xx");
            else if (c & 0x40)
                contract += QStringLiteral(" x");
            // The low four bits count the tricks and bit 4 is the sign: 0x12 gives "+2", 0x03
            // gives "-3" and a count of 0 gives "=".
            if ((r & 15) == 0)
                result = QStringLiteral("=");
            else
                result = ((r & 16) ? QStringLiteral("+") : QStringLiteral("-")) +
                         QString::number(r & 15);
            // Edition "a" keeps the declarer's seat in the top two bits, so 0x80 is "S". Other
            // editions tell only the side, by bit 7.
            if (extended) {
                static const char* const kSeats[] = {"N", "E", "S", "W"};
                direction = QString::fromLatin1(kSeats[(r & 0xC0) >> 6]);
            } else {
                direction = (r & 0x80) ? QStringLiteral("NS") : QStringLiteral("EW");
            }
        }
    } else {
        contract = specialText(r);
        if (contract == kEndMark)
            contract = arbitralForInvalidData(board);
        direction = (r & 0x80) ? QStringLiteral("NS") : QStringLiteral("EW");
    }
    // ProcesScores picks these fields by position, so their number and order must match there.
    return {QString::number(board), QString::number(pair), direction, contract, result};
}

bool readInterrupted() {
    MsgBox(GetText(1023), PromptButtons::Ok, PromptIcon::Critical);
    return false;
}

// The next stored byte; false when the cable gave no answer or memory ended.
bool nextByte(uint32_t& address, uint8_t& value) {
    // The address is wider than the terminal's 16 bits so that it can reach 0x10000 and mark the
    // end of memory; a 16-bit counter would wrap to 0 and read on.
    if (address > 0xFFFF)
        return false;
    value = ReadTerminalByte();
    ++address;
    // Looked at right after the read, before another exchange overwrites the flag.
    return !CableState().exchangeFailed;
}

struct RoundRow {
    int16_t nsPair = 0;
    int16_t ewPair = 0;
    int16_t round = 0;
};

// The terminal stores only one pair with a result, so the round and the opponents come from the
// session's round data. Board limits are inclusive, the pair may sit on either side, and the
// earliest round wins if several fit.
RoundRow findRoundRow(SectionId section, int16_t table, int16_t board, int16_t pair) {
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "NSPair", "EWPair", "Round" FROM "RoundData"
                          WHERE "Section"=? AND "Table"=? AND "LowBoard"<=? AND "HighBoard">=?
                          AND ("NSPair"=? OR "EWPair"=?) ORDER BY "Round")"),
        {section.value, table, board, board, pair, pair});
    if (rows.eof())
        throw TmError(ErrorNumber::NoCurrentRecord,
                      QStringLiteral("No round of table %1 holds board %2 for pair %3")
                          .arg(table)
                          .arg(board)
                          .arg(pair));
    return {rows[0].toInt16(), rows[1].toInt16(), rows[2].toInt16()};
}

// The letters a terminal holds are those of its section's number on the radio link, so they
// lead to the section through that number: the section that holds it, never another lettered
// alike.
SectionId sectionOfLetters(const QString& letters) {
    return GetSectionIndex(SectionCode(static_cast<int16_t>(SectionNumberFromLetters(letters))));
}

} // namespace

TerminalResultSink& TerminalResultSink::fallback() {
    static IntakeSink sink;
    return sink;
}

bool IsTableOfThisClient(const QString& sectionLetter, int table) {
    const SectionId section = sectionOfLetters(sectionLetter);
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "ComputerID" FROM "Tables" WHERE "Section"=? AND "Table"=?)"),
        {section.value, table});
    // A table the session does not hold is refused in every mode. Program mode 0 takes any table
    // it does hold; other modes only those assigned to this computer.
    if (rows.eof())
        return false;
    return GetProgramMode() == 0 || rows[0].toInt16() == OpenSession.ThisClientID;
}

std::optional<QStringList> FillReadBuffer(const QString& sectionLetter, int table,
                                          const QString& edition, uint8_t firmware) {
    try {
        QStringList fields{sectionLetter, QString::number(table)};
        const bool extended = edition == QLatin1String("a");
        // Firmware 0x20 packs the channel into the section byte, so its results start at 0x0F03.
        // Later firmware has the channel at that address and the results one byte further.
        uint32_t address = firmware == 0x20 ? 0x0F03 : 0x0F04;
        SetTerminalAddress(static_cast<uint16_t>(address));
        int rounds = 0;
        // The count takes in round marks as well as results, so memory without an end byte cannot
        // keep the loop going; running out counts as an interrupted read.
        for (int records = 0; records < kMaxTerminalRecords; ++records) {
            uint8_t h = 0;
            if (!nextByte(address, h))
                break;
            // The normal end of the results, and the only way to a filled list.
            if (h == 0 || h >= 128) {
                fields << kEndMark;
                return fields;
            }
            if (h == kRoundByte) {
                // Counts from 1, as ProcesScores accepts a round mark only with a number above 0.
                fields << kRoundMark + QString::number(++rounds);
                continue;
            }
            uint8_t p = 0;
            uint8_t c = 0;
            uint8_t r = 0;
            // A result takes four bytes, and a gap in any of them gives up the whole read.
            if (!nextByte(address, p) || !nextByte(address, c) || !nextByte(address, r))
                break;
            // The bytes 0x05, 0x0C, 0x63, 0x92 become "5", "12", "NS", "3 NT x", "+2"; with
            // edition "a" the direction is "S".
            fields << decodeResult(h, p, c, r, extended);
        }
    } catch (const TmError& error) {
        // A read that went wrong half-way stores nothing: the terminal is read again whole.
        ShowErrorMessage(error, QStringLiteral("FillReadBuffer"));
    }
    // Reached by a missing answer, by too many records and by a caught error alike.
    readInterrupted();
    return std::nullopt;
}

void ProcesScores(const QStringList& fields, const QString& edition) {
    // Section and table lead the list; without both there is nothing to look results up by.
    if (fields.size() < 2)
        return;
    const SectionId section = sectionOfLetters(fields[0]);
    const auto table = static_cast<int16_t>(fields[1].toInt());
    const bool extended = edition == QLatin1String("a");
    qsizetype position = 2;
    try {
        while (position < fields.size() && fields[position] != kEndMark) {
            const QString& field = fields[position];
            // Round marks are only stepped over: the round that is stored comes from findRoundRow.
            if (field.startsWith(kRoundMark) && field.mid(2).toInt() > 0) {
                ++position;
                continue;
            }
            // Checked before the five fields are taken, so that a short list ends in the error
            // message below and not in a read past its end.
            if (position + 5 > fields.size())
                throw TmError(ErrorNumber::NoCurrentRecord,
                              QStringLiteral("The result's fields end early"));
            const auto board = static_cast<int16_t>(fields[position].toInt());
            const auto pair = static_cast<int16_t>(fields[position + 1].toInt());
            QString direction = fields[position + 2];
            QString contract = fields[position + 3];
            QString result = fields[position + 4];
            const RoundRow row = findRoundRow(section, table, board, pair);
            QString remark;
            // The pair should sit on the side the terminal gave: pair 12 sent as "NS" while the
            // round has it as EWPair gets this remark. The result is stored all the same. Edition
            // "a" sends a seat, which is not compared.
            if (!extended && ((direction == QLatin1String("NS") && pair != row.nsPair) ||
                              (direction == QLatin1String("EW") && pair != row.ewPair)))
                remark = QStringLiteral("Wrong direction");
            const bool percentage = contract.contains(QLatin1Char('%'));
            // Special results carry their meaning in the remark and leave contract and result
            // empty. Their side is worked out from the round's pairs, and the new remark replaces
            // one about direction. "PASS" is not among them and stays in the contract.
            if (percentage || contract == QLatin1String("ARB") || contract == QLatin1String("NP")) {
                remark = percentage                        ? contract
                         : contract == QLatin1String("NP") ? QStringLiteral("Not played")
                                                           : QStringLiteral("Arbitral score");
                contract.clear();
                result.clear();
                direction = pair == row.nsPair ? QStringLiteral("NS") : QStringLiteral("EW");
            }
            // Read once for both date and time, so the two cannot fall on different sides of
            // midnight.
            const QDateTime now = Clock::current().now();
            ReceivedResult stored;
            stored.Section = section;
            stored.Table = table;
            stored.Round = row.round;
            stored.Board = board;
            stored.PairNS = row.nsPair;
            stored.PairEW = row.ewPair;
            stored.Contract = contract;
            stored.Result = result;
            stored.Declarer = pair;
            stored.Direction = direction;
            stored.Remarks = remark;
            stored.DateLog = now.date();
            stored.TimeLog = now.time();
            // Stored before it is shown, because the row on screen needs the id that storing
            // gives.
            const int32_t id = TerminalResultSink::current().store(stored);
            QString line = ResultLogText(stored);
            if (!remark.isEmpty())
                line += QStringLiteral(" (") + SpecialResultToLocal(remark) + QLatin1Char(')');
            WriteProgramLog(line + QLatin1Char(' ') + GetText(722));
            TerminalResultSink::current().show(id, stored);
            // Moves past the five fields of this result to the next result, round mark or end
            // mark.
            position += 5;
        }
    } catch (const TmError& error) {
        // An error ends the loop, but results stored before it remain. The position and field in
        // the message show how far the processing got.
        const QString value = position < fields.size() ? fields[position] : QString();
        ShowErrorMessage(error.number(),
                         error.description() + kCr + QStringLiteral("cnt=") +
                             QString::number(position) + kCr + QStringLiteral("val=") + value +
                             kCr + QStringLiteral("L=") + QString::number(section.value),
                         QStringLiteral("ProcesScores"), {});
    }
}

frmReadTmaker::frmReadTmaker(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmReadTmaker"));
    MarkAsBaseStationWindow(*this);
    setWindowTitle(RemoveAccelerator(GetText(210)));
    auto* grid = new QGridLayout(this);
    auto* frame = new QGroupBox(GetText(1409), this);
    auto* frameGrid = new QGridLayout(frame);
    m_status = new QLabel(GetText(1410), frame);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    frameGrid->addWidget(m_status, 0, 0);
    m_close = new QPushButton(GetText(3), this);
    m_close->setObjectName(QStringLiteral("cmdHoofdmenu"));
    m_help = new QPushButton(GetText(7), this);
    m_help->setObjectName(QStringLiteral("cmdHelp"));
    grid->addWidget(frame, 0, 0, 1, 2);
    grid->addWidget(m_help, 1, 0);
    grid->addWidget(m_close, 1, 1);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    // Drops bytes that came in before the dialog opened, so that none is left to be taken for the
    // reply to a first exchange.
    if (LinkPorts::cable().isOpen())
        LinkPorts::cable().clearInput();
}

frmReadTmaker::~frmReadTmaker() {
    CloseCablePort();
}

void frmReadTmaker::askForTerminal() {
    m_status->setText(GetText(1410));
}

void frmReadTmaker::StartRead() {
    // A line event that comes while a read is under way, for instance behind a message box, is
    // ignored.
    if (m_reading)
        return;
    if (!IsTerminalConnected(true)) {
        askForTerminal();
        return;
    }
    m_reading = true;
    // Each return after m_reading is set has to go through this; otherwise later terminals would
    // be ignored.
    const auto done = [this] { m_reading = false; };
    uint8_t firmware = 0;
    if (!CheckCableTerminal(m_status, firmware))
        return done();
    // Must precede ReadTerminalEdition, which finds the edition letter through this pointer.
    ReadTerminalVersionPointer();
    const QString edition = ReadTerminalEdition();
    QString section;
    int channel = 0;
    // Firmware 0 makes the call read the section alone and leave the channel at 0, as it is not
    // used here.
    ReadTerminalSectionAndChannel(0, section, channel);
    const int table = ReadTerminalTable();
    SetLabelCaption(m_status, m_status->text() + GetText(1411) + QLatin1Char(' ') + section +
                                  QStringLiteral(", ") + GetText(1412) + QLatin1Char(' ') +
                                  QString::number(table) + kCr);
    // Settled before the results are read, so that nothing of a table belonging to another
    // computer gets into the session.
    if (!IsTableOfThisClient(section, table)) {
        MsgBox(GetText(1020), PromptButtons::Ok, PromptIcon::Exclamation);
        askForTerminal();
        return done();
    }
    const auto fields = FillReadBuffer(section, table, edition, firmware);
    if (!fields) {
        askForTerminal();
        return done();
    }
    ProcesScores(*fields, edition);
    // ProcesScores handles its own errors, so the grids and the stamp are brought up to date even
    // when only part of the results was stored.
    ReadPassViews::current().formatMonitorGrids();
    UpdateResultsStamp();
    SetLabelCaption(m_status, m_status->text() + kCr + GetText(1413));
    done();
}

} // namespace tally
