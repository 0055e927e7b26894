#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace tally {

// INI text as Qt's settings format reads and writes it, made and read in memory: the format's
// own reader and writer insist on a file name (and would follow a link there into whatever it
// names), and its writer syncs the file and a lock file beside it on the calling thread. The
// settings files the program shares with other programs (the scoring program reads one) keep
// the format's encoding of sections, keys and values, so each reads what the other wrote.

// What a settings text holds, keyed "Section/Key" as the format's reader gives them.
struct IniReading {
    QVariantMap values;
    bool unreadable = false; // the text is no settings text: `values` is empty
    QString failure;         // why the text could not be read at all; empty when it was
};
IniReading ReadIniText(const QByteArray& text);

// The text of `values` ("Section/Key" to value), as the format's writer writes a new file that
// holds them: sections and keys in the order of their names, top-level keys under [General].
QByteArray WriteIniText(const QVariantMap& values);

// The text of `values` made from `text`, a settings text kept by hand or by another program, in
// place: its comment lines, blank lines and the lines of the keys whose values stay are kept as
// they are; a changed key's line is written anew where it stood, a removed key's line goes, and
// a new key joins the end of its section (a new section, at the end). A text whose lines do not
// read back as `values` this way is written anew (WriteIniText).
QByteArray EditIniText(const QByteArray& text, const QVariantMap& values);

} // namespace tally
