/*
 * Turns one stored result into the texts of its row in the results list. A constant table pairs
 * each column's field, caption and width ids with a function from the row's values to the cell's
 * text, and ResultRowTexts walks that table in order. Values stay in stored notation until these
 * functions convert them. A column's place in the array is its number, so the entries must keep
 * the order of ResultColumn.
 */
#include "common/ResultColumns.h"

#include "common/ScoreNotation.h"
#include "common/Texts.h"
#include "platform/LocaleFormats.h"

namespace tally {

namespace {

// Zero is a value and shows as "0"; only an unset number gives the empty cell.
QString number(const std::optional<int16_t>& value) {
    return value ? QString::number(*value) : QString();
}

// The word is fetched at each call, so it follows the current language.
QString yesNo(bool value) {
    return GetText(value ? 2420 : 2421);
}

} // namespace

// Captions are texts 2426 on, designed widths texts 2450 on. The list leaves the cells of the
// four further processed ticks empty.
const std::array<ResultColumnSpec, kResultColumns> kResultColumnSpecs = {{
    {"ID", 2426, 2450, true, [](const ResultRowValues& r) { return QString::number(r.id); }},
    {"Section", 2427, 2451, true, [](const ResultRowValues& r) { return r.section; }},
    {"Table", 2428, 2452, true, [](const ResultRowValues& r) { return number(r.table); }},
    {"Round", 2429, 2453, true, [](const ResultRowValues& r) { return number(r.round); }},
    {"Board", 2430, 2454, true, [](const ResultRowValues& r) { return number(r.board); }},
    {"PairNS", 2431, 2455, true, [](const ResultRowValues& r) { return number(r.pairNS); }},
    {"PairEW", 2432, 2456, true, [](const ResultRowValues& r) { return number(r.pairEW); }},
    {"Declarer", 2433, 2457, true, [](const ResultRowValues& r) { return number(r.declarer); }},
    {"NS/EW", 2434, 2458, true,
     [](const ResultRowValues& r) { return DirectionToLocal(r.direction); }},
    {"Contract", 2435, 2459, true,
     [](const ResultRowValues& r) { return ContractToLocal(r.contract); }},
    {"Result", 2436, 2460, true,
     [](const ResultRowValues& r) { return ResultToDisplayNotation(r.result, r.contract); }},
    {"LeadCard", 2437, 2461, true,
     [](const ResultRowValues& r) { return CardToLocal(r.leadCard); }},
    {"Remarks", 2438, 2462, true,
     [](const ResultRowValues& r) { return SpecialResultToLocal(r.remarks); }},
    {"DateLog", 2439, 2463, true,
     [](const ResultRowValues& r) { return r.date ? ShortDateText(*r.date) : QString(); }},
    {"TimeLog", 2440, 2464, true,
     [](const ResultRowValues& r) { return r.time ? TimeText(*r.time) : QString(); }},
    {"Processed", 2441, 2465, true, [](const ResultRowValues& r) { return yesNo(r.processed); }},
    {"Erased", 2442, 2466, true, [](const ResultRowValues& r) { return yesNo(r.erased); }},
    {"Processed1", 2443, 2467, false, nullptr},
    {"Processed2", 2444, 2468, false, nullptr},
    {"Processed3", 2445, 2469, false, nullptr},
    {"Processed4", 2446, 2470, false, nullptr},
}};

QStringList ResultRowTexts(const ResultRowValues& row) {
    // Cuts the columns without a show function off the end: the last four have none, so the count
    // goes from 21 to 17 and the row ends with Erased.
    int filled = kResultColumns;
    while (filled > 0 && !kResultColumnSpecs[size_t(filled - 1)].show)
        --filled;
    QStringList texts;
    texts.reserve(filled);
    for (int column = 0; column < filled; ++column) {
        const ResultColumnSpec& spec = kResultColumnSpecs[size_t(column)];
        // A column without a function that stands before a filled one still gets an empty text, so
        // that the later texts keep their places.
        texts << (spec.show ? spec.show(row) : QString());
    }
    return texts;
}

} // namespace tally
