#include "app/mpris.h"

#include "base/paths.h"
#include "ui/bytes.h"
#include "session/session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

namespace pelmo {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

constexpr qlonglong kMicroseconds = 1000;

} // namespace

MprisService::MprisService(Session& session, QString desktopEntry, QObject* parent)
    : QObject(parent), session_(session), desktopEntry_(std::move(desktopEntry))
{
    new MprisRoot(this);
    new MprisPlayer(this);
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
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    const QString name = QStringLiteral("org.mpris.MediaPlayer2.PelmoPlayer");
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
    default:
        state.status = QStringLiteral("Stopped");
        break;
    }
    state.file = pathFromBytes(player.currentFile());
    state.length = player.currentFile().empty() ? 0 : player.trackLength();
    return state;
}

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
    if (file.empty())
        return map;
    map.insert(QStringLiteral("xesam:title"), shownText(titleOf(file)));
    map.insert(QStringLiteral("xesam:url"),
               QString::fromLatin1(QUrl::fromLocalFile(pathFromBytes(file)).toEncoded()));
    map.insert(QStringLiteral("mpris:length"), qlonglong{session_.player().trackLength()} * kMicroseconds);
    return map;
}

void MprisService::notifyChanges()
{
    if (!registered_)
        return;
    const MprisState now = state();
    if (now == shown_)
        return;
    QVariantMap changed;
    if (now.status != shown_.status)
        changed.insert(QStringLiteral("PlaybackStatus"), now.status);
    if (now.file != shown_.file || now.length != shown_.length) {
        ++track_;
        shown_ = now;
        changed.insert(QStringLiteral("Metadata"), metadata());
    }
    shown_ = now;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

// org.mpris.MediaPlayer2

MprisRoot::MprisRoot(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

QStringList MprisRoot::supportedMimeTypes() const
{
    return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/x-wav"), QStringLiteral("audio/wav"),
            QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi")};
}

void MprisRoot::Raise() { service_->session().raise(); }
void MprisRoot::Quit() { service_->session().quit(); }

// org.mpris.MediaPlayer2.Player

MprisPlayer::MprisPlayer(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

qlonglong MprisPlayer::position() const
{
    return qlonglong{service_->session().player().trackPosition()} * kMicroseconds;
}

void MprisPlayer::Next() { service_->session().run(&Player::next); }
void MprisPlayer::Previous() { service_->session().run(&Player::previous); }
void MprisPlayer::Stop() { service_->session().run(&Player::stop); }
void MprisPlayer::Play() { service_->session().run(&Player::play); }

void MprisPlayer::Pause()
{
    // The pause button toggles; this only pauses.
    if (service_->session().player().playbackMode() == Mode::Playing)
        service_->session().run(&Player::pause);
}

void MprisPlayer::PlayPause()
{
    const Mode mode = service_->session().player().playbackMode();
    service_->session().run(mode == Mode::Playing || mode == Mode::Paused ? &Player::pause : &Player::play);
}

void MprisPlayer::Seek(qlonglong offset)
{
    const qlonglong target = position() + offset;
    service_->session().seekTo(static_cast<std::int32_t>(std::max<qlonglong>(target, 0) / kMicroseconds));
    emit Seeked(position());
}

void MprisPlayer::SetPosition(const QDBusObjectPath& track, qlonglong position)
{
    if (track != service_->trackId() || position < 0)
        return;
    service_->session().seekTo(static_cast<std::int32_t>(position / kMicroseconds));
    emit Seeked(this->position());
}

void MprisPlayer::OpenUri(const QString& uri)
{
    const QUrl url(uri);
    if (url.isLocalFile())
        service_->session().openPaths({bytesFromUrl(url)});
}

} // namespace pelmo
