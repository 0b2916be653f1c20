#include "session/session.h"

#include "base/error.h"
#include "base/paths.h"
#include "storage/folder_listing.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace pelmo {

namespace {

constexpr int kTickMs = 500;

} // namespace

Session::Session(MediaPlayer& media, std::string stateFolder, QObject* parent)
    : QObject(parent), media_(media), stateFolder_(std::move(stateFolder))
{
    tick_ = new QTimer(this);
    tick_->setObjectName(QStringLiteral("Timer1"));
    tick_->setInterval(kTickMs);
    connect(tick_, &QTimer::timeout, this, &Session::onTick);
    writer_.setMaxThreadCount(1);
    worker_.setMaxThreadCount(1);
}

Session::~Session()
{
    detachView();
    worker_.waitForDone();
    writer_.waitForDone();
}

void Session::attachView(View& view)
{
    view_ = &view;
    player_.emplace(media_, view, stateFolder_);
    player_->setWorkRunner([this](Player::Work work, std::size_t size) { startWork(std::move(work), size); });
    autosave_ = AutosaveSchedule(player_->stateVersion());
    // What the device tells (an open done, the end of a track, the next one
    // heard) is acted on at once, not at the next tick; the tick runs on.
    media_.setEventListener([this] { QMetaObject::invokeMethod(this, &Session::onMediaEvents, Qt::QueuedConnection); });
    tick_->start();
}

void Session::detachView()
{
    media_.setEventListener({});
    media_.setNextFiles({});
    tick_->stop();
    question_.reset();
    waiting_.clear();
    tickWaited_ = newsWaited_ = false;
    // Work under way ends with nobody to take its step.
    workUnderWay_ = false;
    ++workSerial_;
}

bool Session::guarded(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        // QByteArray copies the text, so the message outlives the exception. An exception of
        // another type has no text and gives an empty message.
        emit failed(QByteArray(e.what()));
    } catch (...) {
        emit failed(QByteArray());
    }
    return false;
}

void Session::intent(std::function<void()> body)
{
    // An intent given by one that runs from the queue belongs to it: it
    // runs at once, or waits before those that came after it.
    if (running_) {
        if (holding())
            waiting_.insert(waiting_.begin() + static_cast<std::ptrdiff_t>(running_->givenWaiting++), std::move(body));
        else
            guarded(body);
        return;
    }
    if (holding() || !waiting_.empty()) {
        waiting_.push_back(std::move(body));
        return;
    }
    guarded(body);
    afterChange();
}

void Session::runWaiting()
{
    // What came while the question was open or the work under way, in the
    // order it came; what comes after one that asks or starts work again
    // waits again.
    while (!holding() && !waiting_.empty()) {
        const std::function<void()> next = std::move(waiting_.front());
        waiting_.pop_front();
        Running running;
        Running* outer = std::exchange(running_, &running);
        guarded(next);
        running_ = outer;
    }
}

void Session::afterChange()
{
    // What follows the playing track without a pause follows every change.
    guarded([this] { player_->queueNext(); });
    emit stateChanged();
}

void Session::run(Command command)
{
    intent([this, command] { (*player_.*command)(); });
}

void Session::apply(Change change)
{
    intent([this, change = std::move(change)] { change(*player_); });
}

void Session::seekTo(std::int32_t ms)
{
    intent([this, ms] { player_->seekTo(ms); });
}

void Session::openPaths(const std::vector<std::string>& paths)
{
    intent([this, paths] { openNamed(paths); });
}

void Session::openUri(const std::string& path)
{
    intent([this, path] {
        const Mode mode = player_->playbackMode();
        const bool stopped = !player_->opening() && mode != Mode::Playing && mode != Mode::Paused;
        const int before = player_->playlist().count();
        const std::uint64_t lists = listsTaken_;
        openNamed({path});
        // After what it opened, also after a list's question or a list read
        // on the work thread.
        intent([this, stopped, before, lists] {
            if (!stopped)
                return;
            if (listsTaken_ != lists) {
                player_->startFromCurrent();
            } else if (player_->playlist().count() > before) {
                player_->setPlayIndex(before);
                player_->playEntry();
            }
        });
    });
}

void Session::openNamed(const std::vector<std::string>& paths)
{
    const auto list =
        std::find_if(paths.begin(), paths.end(), [](const std::string& p) { return isHandedOverListName(p); });
    std::optional<EntryBatch> entries;
    if (list != paths.end())
    if (list != paths.end())
        guarded([&] {
            player_->readHandedOverList(*list, [this](std::shared_ptr<Playlist> entries, bool mayAsk) {
                takeHandedOverList(std::move(entries), mayAsk);
            });
        });
    // Each runs after the one before it, also after the list's question or
    // its read on the work thread; each fails on its own.
    for (const std::string& path : paths) {
        if (isHandedOverListName(path))
            continue;
        if (isFolder(path))
            intent([this, path] { player_->addFolderByPath(path); });
        else
            intent([this, path] { player_->addFileByPath(path); });
    }
}

void Session::quit()
{
    cancelAsking();
    intent([this] {
        player_->prepareQuit();
        emit quitRequested();
    });
}

void Session::restoreState()
{
    guarded([this] { player_->restoreState(); });
    // Restarts the schedule from the version the restore left, in place of the one attachView()
    // took.
    autosave_ = AutosaveSchedule(player_->stateVersion());
    afterChange();
}

bool Session::saveStateAtClose()
{
    settleWork();
    // The commands that waited for it run if the window stays open.
    if (!waiting_.empty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!player_)
                    return;
                runWaiting();
                afterChange();
            },
            Qt::QueuedConnection);
    writer_.waitForDone();
    return guarded([this] { player_->saveState(); });
}

void Session::saveStateAtSessionEnd()
{
    if (!player_)
        return;
    // The work under way ends here, then an open question is answered No;
    // what waited for them runs, and is in the list written now. Work that
    // starts meanwhile runs at once, and nothing more is asked.
    closing_ = true;
    settleWork();
    cancelAsking();
    runWaiting();
    writer_.waitForDone();
    try {
        player_->saveState();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "PelmoPlayer: %s\n", errorBoxText(e.what()).c_str());
    }
}

void Session::onTick()
{
    if (!player_)
        return;
    if (workUnderWay_) {
        tickWaited_ = true;
        return;
    }
    guarded([this] { player_->tick(); });
    afterChange();
    autosave();
}

void Session::onMediaEvents()
{
    if (!player_)
        return;
    if (workUnderWay_) {
        newsWaited_ = true;
        return;
    }
    guarded([this] { player_->mediaEvents(); });
    afterChange();
}

void Session::autosave()
{
    const std::uint64_t version = player_->stateVersion();
    if (!autosave_.due(version, AutosaveSchedule::Clock::now()))
        return;
    // Marked as settled before the write is tried, so a failing write is not started again at each
    // tick for the same version.
    autosave_.settled(version);
    std::vector<Player::FileWrite> writes;
    if (!guarded([&] { writes = player_->takeChangedState(); }))
        return;
    // Written in the background of the user's work: a failure is told once
    // on standard error, and tried again after the next change.
    for (Player::FileWrite& write : writes) {
        // The changed state was taken on this thread and is moved into the task, so the task does
        // not reach into player_ while the user goes on working.
        writer_.start([this, write = std::move(write)] {
            std::string failure;
            try {
                write.write();
            } catch (const std::exception& e) {
                failure = e.what();
            }
            // Posted back so that player_ and the reported flag are touched on the session's
            // thread alone and need no lock.
            QMetaObject::invokeMethod(
                this,
                [this, path = write.path, failure] {
                    if (failure.empty()) {
                        autosaveFailureReported_ = false;
                        return;
                    }
                    // One line per run of failures: fail, fail, success, fail prints twice, as the
                    // success clears the flag.
                    if (!autosaveFailureReported_)
                        std::fprintf(stderr, "PelmoPlayer: %s\n", errorBoxText(failure).c_str());
                    autosaveFailureReported_ = true;
                    if (player_)
                        player_->stateWriteFailed(path);
                },
                Qt::QueuedConnection);
        });
    }
}

} // namespace pelmo
