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

/* A cheap fingerprint of the window's pixels. */
static unsigned long long pixels_hash(void)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a))
        return 0;
    XImage* image = XGetImage(display, window, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    unsigned long long h = 1469598103934665603ULL;
    const size_t size = (size_t)image->bytes_per_line * (size_t)image->height;
    const unsigned char* p = (const unsigned char*)image->data;
    for (size_t i = 0; i < size; i += 8) {
        unsigned long long v;
        memcpy(&v, p + i, i + 8 <= size ? 8 : size - i);
        h = (h ^ v) * 1099511628211ULL;
    }
    XDestroyImage(image);
    return h;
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

    unsigned long serial = 1;
    double lastPing = 0, lastReply = now_ms();
    double mark = -1, stall = 0, title = -1, pixelsAt = -1, lastEvent = 0;
    double waitFor = -1;
    unsigned long long shown = pixels_hash();
    double lastShot = now_ms();
    char line[256];
    size_t used = 0;

    for (;;) {
        const double t = now_ms();
        if (t - lastPing >= 10) {
            send_ping(serial++);
            lastPing = t;
        }
        if (mark >= 0 && t - lastShot >= 10) {
            const unsigned long long h = pixels_hash();
            lastShot = now_ms();
            if (h != shown) {
                shown = h;
                pixelsAt = lastShot - mark;
                lastEvent = lastShot;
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
                    shown = pixels_hash();
                    mark = now_ms();
                    lastShot = mark;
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
