/* framewatch: times how long it takes until given screen points show given
 * colours.
 *
 *   framewatch [-t TIMEOUT_MS] [-e TOLERANCE] [-p PIDFILE] [-s SEENFILE] [-c X,Y]
 *              X,Y,RRGGBB... [-- COMMAND ARGS...]
 *
 * With a command, the clock starts when the command is forked and executed;
 * the command is left running once its frame is seen (its pid goes to
 * PIDFILE as soon as it exists, and after the time on stdout), so that the
 * caller can go on measuring it; its output goes to our stderr.  With -c, the pointer is moved to X,Y, the
 * clock starts and a left click is sent through XTest.  With neither, the
 * clock starts at once.  The points are polled with 1x1 XGetImage about
 * every millisecond until every one is within TOLERANCE of its colour on each
 * channel.  With -s, the CLOCK_MONOTONIC time (ms) at which the frame was
 * seen goes to SEENFILE.
 *
 * Prints "<milliseconds>[ <pid>]" on success.  Exit status: 0 seen, 2 usage,
 * 3 timeout, 4 the command ended first, 5 the points matched before the
 * command or the click (the measurement would mean nothing), 6 no display. */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxPoints = 16 };

struct point {
    int x, y;
    int rgb[3];
};

struct options {
    long timeoutMs;
    int tolerance;
    const char* pidFile;
    const char* seenFile;
    int click, clickX, clickY;
    struct point points[kMaxPoints];
    int pointCount;
    char** command; /* null when none */
};

/* How a pixel value of the root window's visual splits into channels. */
struct channel_layout {
    unsigned long mask[3];
    int shift[3];
};

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void sleep_ms(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) == -1 && errno == EINTR) {
    }
}

static int usage(void) {
    fprintf(stderr,
            "usage: framewatch [-t TIMEOUT_MS] [-e TOLERANCE] [-p PIDFILE] [-c X,Y]\n"
            "                  X,Y,RRGGBB... [-- COMMAND ARGS...]\n");
    return 2;
}

static int parse_point(const char* text, struct point* p) {
    unsigned rgb;
    char tail;
    if (sscanf(text, "%d,%d,%6x%c", &p->x, &p->y, &rgb, &tail) != 3) return 0;
    p->rgb[0] = (rgb >> 16) & 0xff;
    p->rgb[1] = (rgb >> 8) & 0xff;
    p->rgb[2] = rgb & 0xff;
    return 1;
}

/* Options come before the points; "--" ends the points. */
static int parse_args(int argc, char** argv, struct options* o) {
    memset(o, 0, sizeof *o);
    o->timeoutMs = 10000;
    o->tolerance = 16;
    int opt;
    while ((opt = getopt(argc, argv, "+t:e:p:s:c:")) != -1) {
        switch (opt) {
            case 't': o->timeoutMs = atol(optarg); break;
            case 'e': o->tolerance = atoi(optarg); break;
            case 'p': o->pidFile = optarg; break;
            case 's': o->seenFile = optarg; break;
            case 'c':
                if (sscanf(optarg, "%d,%d", &o->clickX, &o->clickY) != 2) return 0;
                o->click = 1;
                break;
            default: return 0;
        }
    }
    for (int i = optind; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            if (i + 1 < argc) o->command = argv + i + 1;
            break;
        }
        if (o->pointCount == kMaxPoints || !parse_point(argv[i], &o->points[o->pointCount]))
            return 0;
        ++o->pointCount;
    }
    return o->pointCount > 0 && o->timeoutMs > 0 && !(o->click && o->command);
}

static struct channel_layout layout_of(Display* dpy) {
    Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
    struct channel_layout l = {{v->red_mask, v->green_mask, v->blue_mask}, {0, 0, 0}};
    for (int c = 0; c < 3; ++c)
        while (l.mask[c] && !((l.mask[c] >> l.shift[c]) & 1)) ++l.shift[c];
    return l;
}

static int pixel_matches(Display* dpy, const struct channel_layout* l, const struct point* p,
                         int tolerance) {
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), p->x, p->y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0;
    unsigned long pixel = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    for (int c = 0; c < 3; ++c) {
        int value = (int)((pixel & l->mask[c]) >> l->shift[c]);
        if (abs(value - p->rgb[c]) > tolerance) return 0;
    }
    return 1;
}

static int all_match(Display* dpy, const struct channel_layout* l, const struct options* o) {
    for (int i = 0; i < o->pointCount; ++i)
        if (!pixel_matches(dpy, l, &o->points[i], o->tolerance)) return 0;
    return 1;
}

static void write_pid_file(const char* path, pid_t pid) {
    if (!path) return;
    FILE* f = fopen(path, "w");
    if (!f) return;
    fprintf(f, "%d\n", (int)pid);
    fclose(f);
}

static pid_t start_command(char** command) {
    pid_t pid = fork();
    if (pid == 0) {
        /* Our stdout carries the result alone, and a caller that reads it
         * to its end must not wait for the command as well. */
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execvp(command[0], command);
        perror(command[0]);
        _exit(127);
    }
    return pid;
}

static void send_click(Display* dpy) {
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
}

static void move_pointer(Display* dpy, int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XSync(dpy, False);
}

static int child_ended(pid_t child) {
    int status;
    return child > 0 && waitpid(child, &status, WNOHANG) == child;
}

/* Polls until the points match; returns 0, 3 on timeout or 4 when the
 * command ended first. */
static int watch(Display* dpy, const struct channel_layout* l, const struct options* o,
                 pid_t child, double start) {
    while (!all_match(dpy, l, o)) {
        if (child_ended(child)) return 4;
        if (now_ms() - start > o->timeoutMs) return 3;
        sleep_ms(1);
    }
    return 0;
}

int main(int argc, char** argv) {
    struct options o;
    if (!parse_args(argc, argv, &o)) return usage();
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "framewatch: cannot open display\n");
        return 6;
    }
    const struct channel_layout l = layout_of(dpy);
    if ((o.command || o.click) && all_match(dpy, &l, &o)) {
        fprintf(stderr, "framewatch: the points show their colours already\n");
        return 5;
    }
    if (o.click) move_pointer(dpy, o.clickX, o.clickY);
    const double start = now_ms();
    pid_t child = 0;
    if (o.command) {
        child = start_command(o.command);
        write_pid_file(o.pidFile, child);
    }
    if (o.click) send_click(dpy);
    const int result = watch(dpy, &l, &o, child, start);
    const double seen = now_ms();
    const double elapsed = seen - start;
    if (result == 0 && o.seenFile) {
        FILE* f = fopen(o.seenFile, "w");
        if (f) {
            fprintf(f, "%.3f\n", seen);
            fclose(f);
        }
    }
    if (result == 3) {
        fprintf(stderr, "framewatch: timeout after %ld ms\n", o.timeoutMs);
        if (child > 0) kill(child, SIGTERM);
    } else if (result == 4) {
        fprintf(stderr, "framewatch: the command ended before its frame\n");
    } else if (child > 0) {
        printf("%.1f %d\n", elapsed, (int)child);
    } else {
        printf("%.1f\n", elapsed);
    }
    XCloseDisplay(dpy);
    return result;
}
