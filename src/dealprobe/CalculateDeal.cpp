/*
 * Finds the hand records without an evaluation, solves them double-dummy and stores tricks and
 * points as HandEvaluation rows. EvaluateHands first reads the deals into memory, then opens the
 * evaluation cursor and passes each deal to a Run. The Run drops deals that already have a row or
 * can take one from a twin, queues the rest and sends them to the solver in batches, whose results
 * come back through a callback that stores them. The cursor belongs to the CalculateDeal object
 * and must be open while deals are added or solved.
 */
#include "dealprobe/CalculateDeal.h"

#include "dealprobe/BoardHands.h"
#include "dealprobe/LibddsSolver.h"
#include "platform/Clock.h"
#include "platform/Error.h"

#include <limits>
#include <vector>

namespace tally {

namespace {

struct DealRow {
    int16_t section = 0;
    int16_t board = 0;
    QStringList holdings; // upper case, null as empty: as the database compares them
    // Indexed by seat * 4 + suit, like `holdings`: South's diamonds (seat 2, suit 2) are at 10.
    DealHoldings masks{};
};

// The section is left out on purpose, so the same deal in two sections counts as equal.
bool sameHoldings(const DealRow& a, const DealRow& b) {
    return a.board == b.board && a.holdings == b.holdings;
}

} // namespace

// One run of EvaluateHands: the deals waiting for the solver and the count handed to it.
class CalculateDeal::Run {
public:
    // The solver is made before a deal is read, so a factory that returns null ends the run with
    // nothing changed.
    Run(CalculateDeal& owner, db::Database& database)
        : m_owner(owner), m_database(database), m_solver(owner.m_createSolver()) {
        if (!m_solver)
            throw TmError(ErrorNumber::CannotCreateObject,
                          QStringLiteral("The double-dummy solver cannot be created."),
                          QStringLiteral("EvaluateHands"));
    }

    void add(DealRow deal) {
        // A deal waits behind an earlier one of this run that may give it its values: its twin
        // in another section, or a second row of the same deal.
        for (const DealRow& waiting : m_waiting) {
            if (sameHoldings(waiting, deal) ||
                (waiting.section == deal.section && waiting.board == deal.board)) {
                // Has to precede the two checks below, which look for stored rows. With board 5
                // alike in sections 1 and 2, adding section 2's deal first solves section 1's,
                // whose row can then serve for both.
                solveWaiting();
                break;
            }
        }
        if (CheckHandAlreadyEvaluated(m_owner.m_evaluations, deal.section, deal.board))
            return;
        if (CheckHandIsPresentAndEvaluated(m_database, deal.section, deal.board))
            return;
        m_waiting.push_back(std::move(deal));
        // Deals are added one at a time, so the size cannot jump past the limit and a test for
        // equality is enough.
        if (m_waiting.size() == IDoubleDummySolver::kMaxBatch)
            solveWaiting();
    }

    void solveWaiting() {
        if (m_waiting.empty())
            return;
        const std::vector<DealRow> batch = std::move(m_waiting);
        // A moved-from vector has no promised content. Clearing it before the solver runs also
        // means that an exception does not leave these deals queued.
        m_waiting.clear();
        std::vector<DealHoldings> deals;
        for (const DealRow& deal : batch)
            deals.push_back(deal.masks);
        // `deals` has the order of `batch`, so the index the solver reports finds the section and
        // board to store under.
        m_solver->solveBatch(
            deals, [&](size_t index, const SolvedDeal& result) { solved(batch[index], result); },
            m_owner.m_yield);
    }

    int16_t count() const { return m_count; }

private:
    // Runs once for each result the solver reports. The deal is counted and announced before its
    // code is checked, so a failed solve still counts but gets no row, and a later run will select
    // it again.
    void solved(const DealRow& deal, const SolvedDeal& result) {
        // Tested before the increment: after 32767 deals the next one raises an error instead of
        // overflowing the counter.
        if (m_count == std::numeric_limits<int16_t>::max())
            throw TmError(ErrorNumber::Overflow,
                          QStringLiteral("More than 32767 deals to evaluate."),
                          QStringLiteral("EvaluateHands"));
        ++m_count;
        if (m_owner.m_progress)
            m_owner.m_progress(m_count);
        if (m_owner.m_yield)
            m_owner.m_yield();
        if (result.code != kSolverSuccess)
            return;
        store(deal, result.tricks);
    }

    void store(const DealRow& deal, const TrickTable& tricks) {
        // Removes an existing row for this section and board, so that the new one replaces it.
        m_database.execute(
            QStringLiteral(R"(DELETE FROM "HandEvaluation" WHERE "Section"=? AND "Board"=?)"),
            {deal.section, deal.board});
        db::Recordset& rows = m_owner.m_evaluations;
        rows.addNew();
        rows.set(QStringLiteral("Section"), deal.section);
        rows.set(QStringLiteral("Board"), deal.board);
        // The solver's table is indexed by strain first, while TrickField takes the seat first.
        for (int strain = 0; strain < 5; ++strain)
            for (int seat = 0; seat < 4; ++seat)
                rows.set(TrickField(seat, strain), tricks[strain][seat]);
        int16_t points[4] = {0, 0, 0, 0};
        for (int seat = 0; seat < 4; ++seat)
            for (int suit = 0; suit < 4; ++suit)
                points[seat] += CountHCP(static_cast<int16_t>(deal.masks[seat * 4 + suit]));
        // Points of a deal with a missing honour would mislead: all four are 0 then.
        const bool complete = points[0] + points[1] + points[2] + points[3] == 40;
        static const char* const kPointFields[] = {"NorthHcp", "EastHcp", "SouthHcp", "WestHcp"};
        for (int seat = 0; seat < 4; ++seat) {
            try {
                rows.set(QLatin1String(kPointFields[seat]), complete ? points[seat] : 0);
            } catch (const TmError&) {
                // A point field that cannot be set leaves the row without it.
            }
        }
        rows.update();
    }

    CalculateDeal& m_owner;
    db::Database& m_database;
    std::unique_ptr<IDoubleDummySolver> m_solver;
    // Between calls to add, no two waiting deals share section and board or are twins, because a
    // match empties the queue first.
    std::vector<DealRow> m_waiting;
    int16_t m_count = 0;
};

CalculateDeal::CalculateDeal(SolverFactory createSolver) : m_createSolver(std::move(createSolver)) {
    if (!m_createSolver)
        m_createSolver = [] { return std::make_unique<LibddsSolver>(); };
}

CalculateDeal::~CalculateDeal() = default;

void CalculateDeal::setProgressHandler(std::function<void(int16_t)> handler) {
    m_progress = std::move(handler);
}

void CalculateDeal::setYieldHandler(std::function<void()> handler) {
    m_yield = std::move(handler);
}

void CalculateDeal::prepare() {
    // Making a solver starts its set-up (the libdds one on a thread of its own).
    m_createSolver();
}

int32_t CalculateDeal::EvaluateHands(db::Database& database, int16_t& boardsEvaluated,
                                     QString& evaluationTime, int16_t section, int16_t board) {
    Run run(*this, database);
    const QTime start = Clock::current().now().time();

    // A given section, or section and board, narrows the run to them.
    QString sql = QStringLiteral(
        R"(SELECT hr.* FROM "HandRecord" hr LEFT JOIN "HandEvaluation" he )"
        R"(ON hr."Board"=he."Board" AND hr."Section"=he."Section" WHERE he."Section" IS NULL)");
    db::Params params;
    // A negative section means all sections, and `board` is then ignored; it narrows the run only
    // together with a section.
    if (section >= 0) {
        sql += QStringLiteral(R"( AND hr."Section"=?)");
        params << section;
        if (board >= 0) {
            sql += QStringLiteral(R"( AND hr."Board"=?)");
            params << board;
        }
    }
    std::vector<DealRow> deals;
    {
        // The enclosing scope closes this reader before HandEvaluation is opened for writing.
        db::Recordset rows = database.openForwardOnly(sql, params);
        // One object can serve all rows because each deal overwrites all sixteen masks, so none
        // carries over from the deal before.
        BoardHands hands;
        for (; !rows.eof(); rows.moveNext()) {
            DealRow deal;
            deal.section = rows[QStringLiteral("Section")].toInt16();
            deal.board = rows[QStringLiteral("Board")].toInt16();
            for (int seat = 0; seat < 4; ++seat) {
                for (int suit = 0; suit < 4; ++suit) {
                    QString text = CheckDBNull(rows[HoldingFields().at(seat * 4 + suit)].variant());
                    hands.AddSuit(seat, suit, text);
                    deal.holdings << text.toUpper();
                }
            }
            const BinaryHandArray masks = hands.BinaryHands();
            for (int seat = 0; seat < 4; ++seat)
                for (int suit = 0; suit < 4; ++suit)
                    deal.masks[seat * 4 + suit] = masks[seat][suit];
            deals.push_back(std::move(deal));
        }
    }
    m_evaluations = database.openDynaset(db::TableRows{QStringLiteral("HandEvaluation")});
    // The destructor resets the cursor on an exception from the solver or a handler too, not just
    // on a normal return.
    struct CloseCursor {
        db::Recordset& cursor;
        ~CloseCursor() { cursor = db::Recordset(); }
    } closeCursor{m_evaluations};

    for (DealRow& deal : deals)
        run.add(std::move(deal));
    // Solves what is left in a batch that never filled up; it must come before the count and stop
    // time are taken.
    run.solveWaiting();

    const QTime stop = Clock::current().now().time();
    // Counts the deals given to the solver, so those that took a twin's values are not included.
    boardsEvaluated = run.count();
    evaluationTime = ElapsedTime(start, stop);
    return 0;
}

} // namespace tally
