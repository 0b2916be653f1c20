/* Tells when top-level windows are mapped: once the root window's
 * substructure is watched it prints "ready", then one line per MapNotify
 * of a child of the root, "<window id> <CLOCK_MONOTONIC nanoseconds>",
 * flushed at once. The benchmark starts a program after "ready" and takes
 * the first line as the moment its window appeared. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <time.h>

int main(void)
{
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fputs("map_probe: no display\n", stderr);
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    puts("ready");
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify || event.xmap.event != DefaultRootWindow(display))
            continue;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        printf("%lu %lld\n", (unsigned long)event.xmap.window, (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        fflush(stdout);
    }
}
