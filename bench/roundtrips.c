/* roundtrips: an LD_PRELOAD library for the benchmark that logs every time
 * its process waits for the X server, and the first time it puts an image
 * on a window through XCB.
 *
 *   ROUNDTRIP_LOG=FILE LD_PRELOAD=roundtrips.so COMMAND...
 *
 * A round trip is a wait for a reply: a poll() on a socket that does not
 * find it ready at once, made inside xcb_connect (the connection set-up),
 * xcb_wait_for_reply(64) or xcb_request_check, for a request sent after the
 * previous round trip ended. A wait for a request sent before then is the
 * same round trip still going on (the replies of a batch come in one after
 * the other on a busy server) and is not counted again. Each round trip
 * logs "roundtrip <monotonic ms> <request waited for> <last request sent>"
 * when its wait returns. Any other blocking
 * poll() on a socket is a wait for events (the window manager's answers to
 * a map, say): "event <monotonic ms>". The first xcb_put_image or
 * xcb_shm_put_image writes "put <monotonic ms>". Xlib waits through these
 * XCB calls too, so a program on Xlib (feh) is counted the same way; its
 * first frame's time comes from framewatch. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <sys/uio.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

static int log_fd = -2;
static int put_logged = 0;
static __thread int in_reply_wait = 0;   /* inside one of the reply waits */
static __thread int waited = 0;          /* it blocked in poll() */
static uint64_t sent = 0;                /* the last request sent so far */
static uint64_t boundary = 0;            /* the last one sent when the last round trip ended */

static void note_sent(uint64_t sequence) {
    if (sequence > sent) sent = sequence;
}

static uint64_t log_request = 0;
static void log_line(const char* what) {
    if (log_fd == -2) {
        const char* path = getenv("ROUNDTRIP_LOG");
        log_fd = path ? open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600) : -1;
    }
    if (log_fd < 0) return;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    char line[64];
    const int n = snprintf(line, sizeof line, "%s %.3f %llu %llu\n", what, t.tv_sec * 1e3 + t.tv_nsec / 1e6,
                           (unsigned long long)log_request, (unsigned long long)sent);
    if (write(log_fd, line, (size_t)n) < 0) log_fd = -1;
}

static int watches_socket(const struct pollfd* fds, nfds_t n) {
    for (nfds_t i = 0; i < n; ++i) {
        struct stat st;
        if ((fds[i].events & POLLIN) && fstat(fds[i].fd, &st) == 0 && S_ISSOCK(st.st_mode)) return 1;
    }
    return 0;
}

int poll(struct pollfd* fds, nfds_t n, int timeout) {
    static int (*real)(struct pollfd*, nfds_t, int);
    if (!real) real = (int (*)(struct pollfd*, nfds_t, int))dlsym(RTLD_NEXT, "poll");
    if (timeout == 0 || !watches_socket(fds, n)) return real(fds, n, timeout);
    const int ready = real(fds, n, 0);
    if (ready != 0) return ready;
    const int result = real(fds, n, timeout);
    if (in_reply_wait) waited = 1;
    else log_line("event");
    return result;
}

/* Around a call that may wait for the reply to `request`: one line if it
 * blocked and the request is not part of a round trip counted already. */
#define REPLY_WAIT(request, call)                          \
    do {                                                   \
        const int outer = in_reply_wait;                   \
        if (!outer) waited = 0;                            \
        in_reply_wait = 1;                                 \
        call;                                              \
        in_reply_wait = outer;                             \
        log_request = (request);                           \
        if (!outer && waited && (request) > boundary) {    \
            log_line("roundtrip");                         \
            boundary = sent;                               \
        }                                                  \
    } while (0)

/* Where requests leave: XCB's own requests, and Xlib's, which it writes
 * itself once it has taken the socket. */
unsigned int xcb_send_request(xcb_connection_t* c, int flags, struct iovec* vector, const xcb_protocol_request_t* r) {
    static unsigned int (*real)(xcb_connection_t*, int, struct iovec*, const xcb_protocol_request_t*);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "xcb_send_request");
    const unsigned int sequence = real(c, flags, vector, r);
    note_sent(sequence);
    return sequence;
}

uint64_t xcb_send_request64(xcb_connection_t* c, int flags, struct iovec* vector, const xcb_protocol_request_t* r) {
    static uint64_t (*real)(xcb_connection_t*, int, struct iovec*, const xcb_protocol_request_t*);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "xcb_send_request64");
    const uint64_t sequence = real(c, flags, vector, r);
    note_sent(sequence);
    return sequence;
}

int xcb_take_socket(xcb_connection_t* c, void (*return_socket)(void*), void* closure, int flags, uint64_t* at) {
    static int (*real)(xcb_connection_t*, void (*)(void*), void*, int, uint64_t*);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "xcb_take_socket");
    const int ok = real(c, return_socket, closure, flags, at);
    if (ok) note_sent(*at);
    return ok;
}

int xcb_writev(xcb_connection_t* c, struct iovec* vector, int count, uint64_t requests) {
    static int (*real)(xcb_connection_t*, struct iovec*, int, uint64_t);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "xcb_writev");
    const int ok = real(c, vector, count, requests);
    if (ok) note_sent(sent + requests);
    return ok;
}

void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e) {
    static void* (*real)(xcb_connection_t*, unsigned int, xcb_generic_error_t**);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "xcb_wait_for_reply");
    void* r;
    REPLY_WAIT((uint64_t)request, r = real(c, request, e));
    return r;
}

void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e) {
    static void* (*real)(xcb_connection_t*, uint64_t, xcb_generic_error_t**);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "xcb_wait_for_reply64");
    void* r;
    REPLY_WAIT((uint64_t)request, r = real(c, request, e));
    return r;
}

xcb_generic_error_t* xcb_request_check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    static xcb_generic_error_t* (*real)(xcb_connection_t*, xcb_void_cookie_t);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "xcb_request_check");
    xcb_generic_error_t* r;
    REPLY_WAIT((uint64_t)cookie.sequence, r = real(c, cookie));
    return r;
}

xcb_connection_t* xcb_connect(const char* display, int* screen) {
    static xcb_connection_t* (*real)(const char*, int*);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "xcb_connect");
    xcb_connection_t* r;
    REPLY_WAIT(sent + 1, r = real(display, screen));
    return r;
}

static void first_put(void) {
    if (!put_logged) log_line("put");
    put_logged = 1;
}

xcb_void_cookie_t xcb_put_image(xcb_connection_t* c, uint8_t format, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                uint16_t width, uint16_t height, int16_t dst_x, int16_t dst_y, uint8_t left_pad,
                                uint8_t depth, uint32_t data_len, const uint8_t* data) {
    static xcb_void_cookie_t (*real)(xcb_connection_t*, uint8_t, xcb_drawable_t, xcb_gcontext_t, uint16_t,
                                     uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint32_t, const uint8_t*);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "xcb_put_image");
    first_put();
    return real(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data);
}

xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                    uint16_t total_width, uint16_t total_height, uint16_t src_x, uint16_t src_y,
                                    uint16_t src_width, uint16_t src_height, int16_t dst_x, int16_t dst_y,
                                    uint8_t depth, uint8_t format, uint8_t send_event, xcb_shm_seg_t shmseg,
                                    uint32_t offset) {
    static xcb_void_cookie_t (*real)(xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t, uint16_t, uint16_t,
                                     uint16_t, uint16_t, uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t,
                                     uint8_t, xcb_shm_seg_t, uint32_t);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "xcb_shm_put_image");
    first_put();
    return real(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height, dst_x, dst_y,
                depth, format, send_event, shmseg, offset);
}
