#pragma once
// The player on the session bus as MPRIS2 (org.mpris.MediaPlayer2), so that
// media keys and the desktop's media controls reach it. Every method hands
// the session the intent of the window's own button or menu item and
// replies at once; a failure is shown by the window afterwards. Without a
// session bus nothing is registered.

#include "media/media_player.h"

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace pelmo {

class Session;

// What the desktop is told changed, compared at every step the window shows.
struct MprisState {
    QString status;
    QString file;
    qlonglong length = 0;
    TrackTags tags;
    bool shuffle = false;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;
    bool canGoNext = false;
    bool canGoPrevious = false;
    double volume = 1.0;
    bool operator==(const MprisState&) const = default;
};

class MprisPlayer;

// The object on the bus; its adaptors answer a call's errors through it.
class MprisService final : public QObject, public QDBusContext {
    Q_OBJECT
public:
    MprisService(Session& session, QString desktopEntry, QObject* parent = nullptr);
    // Registers the name (with ".instance<pid>" when another player of ours
    // has it); false without a session bus.
    bool registerOnSessionBus();

    Session& session() { return session_; }
    [[nodiscard]] const QString& desktopEntry() const { return desktopEntry_; }
    [[nodiscard]] MprisState state();
    [[nodiscard]] QVariantMap metadata();
    [[nodiscard]] QDBusObjectPath trackId() const;

private:
    void notifyChanges();

    Session& session_;
    QString desktopEntry_;
    MprisPlayer* player_ = nullptr;
    MprisState shown_;
    std::uint64_t seeksShown_ = 0;
    int track_ = 0;
    bool registered_ = false;
};

class MprisRoot final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRoot(MprisService* service);
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("PelmoPlayer"); }
    QString desktopEntry() const { return service_->desktopEntry(); }
    QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList supportedMimeTypes() const;

public slots:
    void Raise();
    void Quit();

private:
    MprisService* service_;
};

class MprisPlayer final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    // The sound stream's own volume, as the desktop's mixer shows it.
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayer(MprisService* service);
    QString playbackStatus() const { return service_->state().status; }
    double rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap metadata() const { return service_->metadata(); }
    double volume() const { return service_->state().volume; }
    void setVolume(double volume);
    bool shuffle() const { return service_->state().shuffle; }
    void setShuffle(bool on);
    qlonglong position() const;
    bool canGoNext() const { return service_->state().canGoNext; }
    bool canGoPrevious() const { return service_->state().canGoPrevious; }
    bool canPlay() const { return service_->state().canPlay; }
    bool canPause() const { return service_->state().canPause; }
    bool canSeek() const { return service_->state().canSeek; }
    bool canControl() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    void OpenUri(const QString& uri);

signals:
    void Seeked(qlonglong position);

private:
    MprisService* service_;
};

} // namespace pelmo
