#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace tally {

struct GateFailure;

// A new folder of this process's own, "<parent>/<prefix><pid>-XXXXXX" (mode 0700), removed with
// what is in it as this goes: for a library that insists on writing a file by name, or a copy
// looked at on the side. The process number in its name tells what a process killed meanwhile
// left (removeStale) from what a running one uses. Everything it does to its folder goes through
// descriptors of the folder and of its parent, held from the start: a folder swapped meanwhile
// for a link, or for someone else's folder, is never emptied nor removed.
class ScratchFolder {
public:
    // In the program's private runtime folder (PrivateRunFolder), the one place of the program
    // where no one else can write: never in the temporary folder, which others may share. The
    // folders of this prefix that processes killed meanwhile left there go first.
    explicit ScratchFolder(const QString& prefix);
    ScratchFolder(const QString& parent, const QString& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool isValid() const;
    // Why there is no folder, naming the parent.
    QString errorString() const;
    QString path() const;
    QString filePath(const QString& name) const;

    // Writes `bytes` to the new file `name` in the folder (mode 0600), or reads the file back.
    std::optional<GateFailure> write(const QString& name, const QByteArray& bytes) const;
    std::optional<GateFailure> read(const QString& name, QByteArray& bytes) const;

    // Removes the folders of `parent` named after `prefix` whose process has ended. Only a real
    // folder (not a link) of this user, holding nothing but plain files of this user whose names
    // `isOwnFile` takes, goes; whatever else lies there, under whatever name, is left as it is,
    // and no link is followed at any depth. A living process's folder stays.
    static void removeStale(const QString& parent, const QString& prefix,
                            const std::function<bool(const QByteArray& name)>& isOwnFile);

private:
    void make(const QString& parent, const QString& prefix);

    QString m_parent;
    QByteArray m_name; // the folder's name in its parent
    int m_parentHandle = -1;
    int m_handle = -1;
    QString m_error;
};

} // namespace tally
