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

} // namespace tally
