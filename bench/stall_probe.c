/* How long a window does not answer, seen from outside over X11.
 *
 *   stall_probe WINDOW
 *
 * Sends the window a _NET_WM_PING every 10 ms and times each reply (a Qt
 * window answers it on its event loop's thread). Commands on standard input:
 *   mark     start a measurement now
 *   wait MS  end it once MS ms have passed since the last reply gap above
 *            20 ms, the last change of the window's pixels and of its
 *            title, whichever is latest (at most 60 s after the mark)
 * and for each `wait` it prints one line:
 *   stall=MS title=MS pixels=MS
 * stall: the longest time between two replies (or from the mark to the
 * first reply) within the measurement; title: the first change of the
 * window's name after the mark; pixels: the last change of its pixels;
 * -1 for none. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static Display* display;
static Window window;
static Atom protocols, ping;

static void send_ping(unsigned long serial)
{
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)ping;
    e.xclient.data.l[1] = (long)serial;
    e.xclient.data.l[2] = (long)window;
    XSendEvent(display, window, False, NoEventMask, &e);
    XFlush(display);
}

/* The window's pixels are watched on a thread with a connection of its own,
 * so that a picture taken never delays the reading of a reply. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static double pixelsChangedAt = -1; /* guarded by lock */

/* A cheap fingerprint of the window's pixels. */
static unsigned long long pixels_hash(Display* d)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a))
        return 0;
    XImage* image = XGetImage(d, window, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    unsigned long long h = 1469598103934665603ULL;
    const size_t size = (size_t)image->bytes_per_line * (size_t)image->height;
    const unsigned char* p = (const unsigned char*)image->data;
    for (size_t i = 0; i + 8 <= size; i += 8) {
        unsigned long long v;
        memcpy(&v, p + i, 8);
        h = (h ^ v) * 1099511628211ULL;
    }
    XDestroyImage(image);
    return h;
}

static void* watch_pixels(void* unused)
{
    (void)unused;
    Display* d = XOpenDisplay(NULL);
    if (!d)
        return NULL;
    unsigned long long shown = pixels_hash(d);
    for (;;) {
        const unsigned long long h = pixels_hash(d);
        if (h != shown) {
            shown = h;
            pthread_mutex_lock(&lock);
            pixelsChangedAt = now_ms();
            pthread_mutex_unlock(&lock);
        }
        usleep(10000);
    }
    return NULL;
}

static double last_pixels_change(void)
{
    pthread_mutex_lock(&lock);
    const double at = pixelsChangedAt;
    pthread_mutex_unlock(&lock);
    return at;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: stall_probe WINDOW\n");
        return 2;
    }
    display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    window = (Window)strtoul(argv[1], NULL, 0);
    protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    ping = XInternAtom(display, "_NET_WM_PING", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    /* The reply goes to the root window. */
    XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask | SubstructureNotifyMask);
    XSelectInput(display, window, PropertyChangeMask);
    setvbuf(stdout, NULL, _IOLBF, 0);
    /* STALL_PROBE_VERBOSE=1: every reply gap above 12 ms on standard error. */
    const int verbose = getenv("STALL_PROBE_VERBOSE") != NULL;

    unsigned long serial = 1;
    double lastPing = 0, lastReply = now_ms();
    double mark = -1, stall = 0, title = -1, pixelsAt = -1, lastEvent = 0;
    double waitFor = -1;
    pthread_t watcher;
    pthread_create(&watcher, NULL, watch_pixels, NULL);
    char line[256];
    size_t used = 0;

    for (;;) {
        const double t = now_ms();
        if (t - lastPing >= 10) {
            send_ping(serial++);
            lastPing = t;
        }
        if (mark >= 0) {
            const double changed = last_pixels_change();
            if (changed > mark && changed - mark != pixelsAt) {
                pixelsAt = changed - mark;
                if (changed > lastEvent)
                    lastEvent = changed;
            }
        }
        if (mark >= 0 && waitFor >= 0) {
            const double quiet = now_ms() - lastEvent;
            const double since = now_ms() - mark;
            const double pending = now_ms() - lastReply;
            if ((quiet >= waitFor && pending < 20) || since > 60000) {
                if (pending > stall)
                    stall = pending;
                printf("stall=%.1f title=%.1f pixels=%.1f\n", stall, title, pixelsAt);
                mark = -1;
                waitFor = -1;
            }
        }
        struct pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {0, POLLIN, 0}};
        int timeout = (int)(10 - (now_ms() - lastPing));
        poll(fds, 2, timeout < 1 ? 1 : timeout);
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            const double at = now_ms();
            if (e.type == ClientMessage && e.xclient.message_type == protocols && (Atom)e.xclient.data.l[0] == ping) {
                if (mark >= 0 && at - lastReply > stall)
                    stall = at - lastReply;
                if (verbose && mark >= 0 && at - lastReply > 12)
                    fprintf(stderr, "gap %.1f ms ending at %.1f\n", at - lastReply, at);
                if (at - lastReply > 20)
                    lastEvent = at;
                lastReply = at;
            } else if (e.type == PropertyNotify && (e.xproperty.atom == XA_WM_NAME || e.xproperty.atom == netName)) {
                if (mark >= 0 && title < 0) {
                    title = at - mark;
                    lastEvent = at;
                }
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(0, line + used, sizeof line - 1 - used);
            if (n <= 0)
                return 0;
            used += (size_t)n;
            line[used] = '\0';
            char* end;
            while ((end = strchr(line, '\n'))) {
                *end = '\0';
                if (strcmp(line, "mark") == 0) {
                    mark = now_ms();
                    printf("marked\n");
                    /* Replies before the mark do not count; the gap from the mark does. */
                    lastReply = mark;
                    stall = 0;
                    title = pixelsAt = -1;
                    lastEvent = mark;
                } else if (strncmp(line, "wait ", 5) == 0) {
                    waitFor = atof(line + 5);
                }
                used -= (size_t)(end + 1 - line);
                memmove(line, end + 1, used + 1);
            }
        }
    }
}
