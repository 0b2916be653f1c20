#pragma once
// One program per state folder. The first start holds a lock and listens on
// a local socket, both in a folder only its user can reach (the runtime
// folder, or its own folder in /tmp), named after the state folder; a later
// start for the same folder hands its files to it and ends, never touching
// the state files, so two closes cannot undo each other's edits. The lock
// goes with the process that held it, also when it crashed; so does the
// socket (the next holder replaces it).
//
// A start needs no window system up to here: a terminal without a display
// can hand its files to the player on the desktop.

#include <QObject>

#include <functional>
#include <string>
#include <vector>

namespace pelmo {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    using Files = std::vector<std::string>;

    enum class Claim {
        // This program now holds the state folder.
        Held,
        // Another start of this user holds it: hand the files over.
        Running,
        // No private folder for the lock, or the state folder is held by a
        // program this one cannot reach (another user's): problem() says.
        Failed,
    };

    explicit SingleInstance(const std::string& stateFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    [[nodiscard]] Claim claim();
    // Gives `files` to the program that holds the folder and waits for it to
    // take them (a few seconds at most). False when it did not answer, or
    // the socket is not one of this user's programs: problem() says.
    [[nodiscard]] bool handOver(const Files& files);
    // Takes hand-overs from now on; each reaches `apply` in the event loop.
    // Connections from other users are refused.
    void listen(std::function<void(const Files&)> apply);

    // Lets the folder go (as the end of the program does): the socket and
    // the lock files are removed, and a later start holds the folder.
    void release();

    // Why the last claim or hand-over failed, for the user.
    [[nodiscard]] const std::string& problem() const { return problem_; }

    // The folder that holds the locks and sockets of this user's programs:
    // $XDG_RUNTIME_DIR when it is a folder this user owns and nobody else may
    // enter, else PelmoPlayer-<uid> in the temporary folder, made or checked
    // likewise. Empty, with `problem` set, when there is none.
    [[nodiscard]] static std::string privateFolder(std::string& problem);

private:
    std::string stateFolder_;
    std::string folder_;
    std::string name_;
    int lockFd_ = -1;
    // Also in the state folder, where it can be made: a program of another
    // user (or of another runtime folder) on the same files keeps this one out.
    int stateLockFd_ = -1;
    // The listening socket and the connections of senders open now.
    QObject* server_ = nullptr;
    std::string problem_;
};

} // namespace pelmo
