#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QTemporaryDir;

namespace tally {

// A new folder of this process's own, "<parent>/<prefix><pid>-XXXXXX" (mode 0700), removed with
// what is in it as this goes: for a library that insists on writing a file by name, or a copy
// looked at on the side. The process number in its name tells what a process killed meanwhile
// left (removeStale) from what a running one uses.
class ScratchFolder {
public:
    ScratchFolder(const QString& parent, const QString& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool isValid() const;
    // Why there is no folder, naming the parent.
    QString errorString() const;
    QString filePath(const QString& name) const;

    // Removes the folders of `parent` named after `prefix` whose process has ended. Only a real
    // folder (not a link) of this user, holding nothing but plain files of this user whose names
    // `isOwnFile` takes, goes; whatever else lies there, under whatever name, is left as it is,
    // and no link is followed at any depth. A living process's folder stays.
    static void removeStale(const QString& parent, const QString& prefix,
                            const std::function<bool(const QByteArray& name)>& isOwnFile);

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_parent;
};

} // namespace tally
