/*
 * Presents the session's player on the D-Bus session bus as an MPRIS media player. MprisService is
 * the registered object, and its two adaptors turn incoming calls into operations on the session.
 * In the other direction the session's stateChanged leads to notifyChanges, which compares a fresh
 * state() with the last one told and signals only the differences. Nothing is signalled until
 * registerOnSessionBus has succeeded.
 */
#include "app/mpris.h"

#include "base/paths.h"
#include "ui/bytes.h"
#include "session/session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

namespace pelmo {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Microseconds in a millisecond: the player counts in milliseconds, MPRIS in microseconds, so
// 180000 becomes 180000000 on the bus.
constexpr qlonglong kMicroseconds = 1000;

// A file URL from the path's own bytes: every byte that is not plainly
// safe in a URL is percent-encoded, so a name that is not UTF-8 survives.
QString fileUrl(const std::string& path)
{
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

QString text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace

MprisService::MprisService(Session& session, QString desktopEntry, QObject* parent)
    : QObject(parent), session_(session), desktopEntry_(std::move(desktopEntry))
{
    // The adaptors are owned by this object as its children, which is also how ExportAdaptors
    // finds them.
    new MprisRoot(this);
    player_ = new MprisPlayer(this);
    // The starting point for notifyChanges, which then tells only what differs from it.
    shown_ = state();
    connect(&session_, &Session::stateChanged, this, &MprisService::notifyChanges);
}

bool MprisService::registerOnSessionBus()
{
    // Only a bus the session has: asking for one where there is none would
    // make the bus library launch a daemon of its own.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"))))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The object is registered before the name, so that a client that sees the name appear finds
    // the object in place.
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    const QString name = QStringLiteral("org.mpris.MediaPlayer2.PelmoPlayer");
    // If the plain name is taken, by another running instance for example, the process id makes a
    // second one: process 4242 asks for the name ending in ".instance4242".
    registered_ = bus.registerService(name)
                  || bus.registerService(name + QStringLiteral(".instance%1").arg(::getpid()));
    return registered_;
}

MprisState MprisService::state()
{
    Player& player = session_.player();
    MprisState state;
    switch (player.playbackMode()) {
    case Mode::Playing:
        state.status = QStringLiteral("Playing");
        break;
    case Mode::Paused:
        state.status = QStringLiteral("Paused");
        break;
    // Every mode other than playing and paused is told as stopped.
    default:
        state.status = QStringLiteral("Stopped");
        break;
    }
    state.file = pathFromBytes(player.currentFile());
    state.length = player.currentFile().empty() ? 0 : player.trackLength();
    state.tags = player.trackTags();
    state.shuffle = player.randomOrder();
    state.canPlay = player.canPlay();
    state.canPause = player.canPause();
    state.canSeek = player.canSeek();
    state.canGoNext = player.canGoNext();
    state.canGoPrevious = player.canGoPrevious();
    state.volume = player.volume();
    return state;
}

// Built from what was last told (shown_ and track_), not from the player's current file, so
// notifyChanges must bring both up to date before it calls metadata().
QDBusObjectPath MprisService::trackId() const
{
    if (shown_.file.isEmpty())
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    return QDBusObjectPath(QStringLiteral("/io/github/pelmoplayer/PelmoPlayer/track/%1").arg(track_));
}

QVariantMap MprisService::metadata()
{
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    const std::string& file = session_.player().currentFile();
    // With no file the map holds the track id alone, which trackId gives as NoTrack once shown_
    // has no file either.
    if (file.empty())
        return map;
    // The tags where the file has them; else the title the window shows.
    const TrackTags tags = session_.player().trackTags();
    map.insert(QStringLiteral("xesam:title"), tags.title.empty() ? shownText(titleOf(file)) : text(tags.title));
    // MPRIS defines the artist as a list of strings, hence the list of one.
    if (!tags.artist.empty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{text(tags.artist)});
    if (!tags.album.empty())
        map.insert(QStringLiteral("xesam:album"), text(tags.album));
    map.insert(QStringLiteral("xesam:url"), fileUrl(file));
    map.insert(QStringLiteral("mpris:length"), qlonglong{session_.player().trackLength()} * kMicroseconds);
    return map;
}

void MprisService::notifyChanges()
{
    // While a file opens, what plays is half changed (its name, not yet its
    // length or its state): the change is told once, when it is open.
    if (!registered_ || session_.player().opening())
        return;
    // A seek made anywhere (the window's bar and keys too) is told, so that
    // a client's progress bar follows it.
    const std::uint64_t seeks = session_.player().seekCount();
    // Seeks are recognised by their count, not by the position, which moves on by itself during
    // playback.
    if (seeks != seeksShown_) {
        seeksShown_ = seeks;
        emit player_->Seeked(player_->position());
    }
    const MprisState now = state();
    if (now == shown_)
        return;
    QVariantMap changed;
    if (now.status != shown_.status)
        changed.insert(QStringLiteral("PlaybackStatus"), now.status);
    if (now.shuffle != shown_.shuffle)
        changed.insert(QStringLiteral("Shuffle"), now.shuffle);
    if (now.volume != shown_.volume)
        changed.insert(QStringLiteral("Volume"), now.volume);
    const std::pair<bool MprisState::*, const char*> flags[] = {
        {&MprisState::canPlay, "CanPlay"},
        {&MprisState::canPause, "CanPause"},
        {&MprisState::canSeek, "CanSeek"},
        {&MprisState::canGoNext, "CanGoNext"},
        {&MprisState::canGoPrevious, "CanGoPrevious"},
    };
    for (const auto& [flag, name] : flags)
        if (now.*flag != shown_.*flag)
            changed.insert(QString::fromLatin1(name), now.*flag);
    // A changed length counts as another track even when the file is the same, and gets a new id;
    // changed tags alone send new metadata under the old id.
    const bool otherTrack = now.file != shown_.file || now.length != shown_.length;
    if (otherTrack)
        ++track_;
    const bool metadataChanged = otherTrack || now.tags != shown_.tags;
    // Must come before metadata(), which reads shown_ through trackId(): going from no file to a
    // file, the old value would still give NoTrack.
    shown_ = now;
    if (metadataChanged)
        changed.insert(QStringLiteral("Metadata"), metadata());
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The last argument lists properties that changed without their value being sent; it is empty
    // because each value goes along in the map.
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

// org.mpris.MediaPlayer2

MprisRoot::MprisRoot(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

QStringList MprisRoot::supportedMimeTypes() const
{
    return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/x-wav"), QStringLiteral("audio/wav"),
            QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi"), QStringLiteral("audio/x-mpegurl"),
            QStringLiteral("application/vnd.apple.mpegurl"), QStringLiteral("application/x-pelmolist")};
}

void MprisRoot::Raise() { service_->session().raise(); }
void MprisRoot::Quit() { service_->session().quit(); }

// org.mpris.MediaPlayer2.Player

MprisPlayer::MprisPlayer(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

// Read afresh at each request. state() does not include the position, so ordinary progress sends
// no signal and only jumps are told, through Seeked.
qlonglong MprisPlayer::position() const
{
    return qlonglong{service_->session().player().trackPosition()} * kMicroseconds;
}

void MprisPlayer::Next() { service_->session().run(&Player::nextRemote); }
void MprisPlayer::Previous() { service_->session().run(&Player::previousRemote); }
void MprisPlayer::Stop() { service_->session().run(&Player::stop); }
void MprisPlayer::Play() { service_->session().run(&Player::playRemote); }

void MprisPlayer::Pause() { service_->session().run(&Player::pauseRemote); }
void MprisPlayer::PlayPause() { service_->session().run(&Player::playPauseRemote); }

void MprisPlayer::setVolume(double volume)
{
    service_->session().apply([volume](Player& player) { player.setVolume(volume); });
}

void MprisPlayer::setShuffle(bool on)
{
    service_->session().apply([on](Player& player) { player.setRandomOrder(on); });
}

void MprisPlayer::Seek(qlonglong offset)
{
    // The division drops fractions of a millisecond towards zero: -1500 becomes -1, and 999
    // becomes 0.
    service_->session().apply([offset](Player& player) { player.seekByRemote(offset / kMicroseconds); });
}

void MprisPlayer::SetPosition(const QDBusObjectPath& track, qlonglong position)
{
    const qlonglong length = qlonglong{service_->session().player().trackLength()} * kMicroseconds;
    // The id guards against a client that still means the track before this one. Such a call, or a
    // position outside the track, is ignored without an error; a position equal to the length is
    // accepted.
    if (track != service_->trackId() || position < 0 || position > length)
        return;
    // The range test above keeps the value within the track's length in milliseconds, so narrowing
    // it loses nothing.
    service_->session().seekTo(static_cast<std::int32_t>(position / kMicroseconds));
}

void MprisPlayer::OpenUri(const QString& uri)
{
    // What cannot be opened is the caller's error to hear; the window's
    // boxes are for what the person at the window did.
    const QUrl url(uri);
    if (!url.isLocalFile()) {
        // Sent through service_, the object registered on the bus, not through this adaptor. The
        // return after each error keeps the session from being asked to open anything.
        service_->sendErrorReply(QDBusError::NotSupported, QStringLiteral("Only local files can be opened: ") + uri);
        return;
    }
    const std::string path = bytesFromUrl(url);
    if (!fileExists(path)) {
        service_->sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such file: ") + uri);
        return;
    }
    service_->session().openUri(path);
}

} // namespace pelmo
