#pragma once
// One program per state folder. The first start holds a lock file in the
// state folder and listens on a local socket; a later start for the same
// folder hands its files to it and ends, never touching the state files, so
// two closes cannot undo each other's edits. A lock left by a crashed
// program names a process that is gone and is taken over; its socket, too.

#include <QLockFile>
#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QLocalServer;

namespace pelmo {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    using Files = std::vector<std::string>;

    explicit SingleInstance(const std::string& stateFolder, QObject* parent = nullptr);

    // True when this program now holds the state folder, or no lock can be
    // made there at all (then it runs alone, as before).
    [[nodiscard]] bool claim();
    // Gives `files` to the program that holds the folder and waits for it to
    // take them (a few seconds at most). False when it did not answer.
    [[nodiscard]] bool handOver(const Files& files);
    // Takes hand-overs from now on; each reaches `apply` in the event loop.
    void listen(std::function<void(const Files&)> apply);

private:
    QLockFile lock_;
    QString serverName_;
    QLocalServer* server_ = nullptr;
};

} // namespace pelmo
