/* Measures from outside how long the program's main thread stops answering while the mouse
 * button is held still at the start of a brush stroke and after the stroke's mouse-up, in the
 * real program under an X server and a window manager; built and run by real-window-stalls.sh
 * (see there for what it needs). Changes nothing in the program.
 *
 *   window-stall-probe photo FILE WIDTH HEIGHT
 *       writes a photo-like PNG (smooth gradients with per-pixel noise, as the benchmarks'
 *       photo layer) of that size.
 *   window-stall-probe shot FILE [X Y WIDTH HEIGHT]
 *       writes what the screen shows (that rectangle of it, in root coordinates) as a PNG: where a
 *       menu's items, a dialog's fields or a panel's rows lie, for the script's steps.
 *   window-stall-probe quiet WINDOW
 *       waits (up to two minutes) until the window answers every ping for half a second within
 *       30 ms: the program has opened and painted what it was given.
 *   window-stall-probe strokes WINDOW X Y WIDTH HEIGHT COUNT [tabs X Y WIDTH HEIGHT]
 *       draws COUNT brush strokes with xdotool, each a wave across the rectangle (in window
 *       coordinates): the mouse-down at the wave's start, the button held still there for half a
 *       second, the drag and the mouse-up. Throughout the hold, and for a second after the
 *       mouse-up, it sends the window _NET_WM_PING client messages one after another and times
 *       each reply: Qt answers them on the main thread, so the longest round trip is the longest
 *       time the main thread was busy. With "tabs", Ctrl+Tab before each stroke brings the next
 *       of two tabs forward, a second is left for it (the switch's own longest stall and the
 *       window's title are printed beside), and the stroke goes to that tab: the strokes take
 *       the first rectangle and the second in turn, as the tabs come forward. Prints each
 *       stroke's longest stall while held and after the mouse-up, then the median and the worst
 *       of each, in milliseconds.
 *   window-stall-probe moves WINDOW PID X Y WIDTH COUNT
 *       COUNT drags with the tool the window has (an opened photo arrives with Move Selected
 *       Pixels, which then moves the whole layer), each along the row Y from X to X + WIDTH, every
 *       other one back: the mouse-down held still for half a second, 30 moves over 0.3 s, the
 *       mouse-up. Times the longest stall while held, during the moves and for a second after the
 *       mouse-up, and how long the program's main thread (PID's own thread) ran during the moves
 *       (from /proc/PID/task/PID/schedstat). During the moves a ping goes every 2 ms at most, so
 *       that answering them takes little of the time counted.
 *   window-stall-probe nudges WINDOW COUNT
 *       COUNT presses of the arrow keys, five Right then five Left in turn, a second apart:
 *       times the longest stall of the second after each.
 *   window-stall-probe steps WINDOW LAYER_WIDTH LAYER_HEIGHT X Y WIDTH HEIGHT COUNT LABEL UNDO PREPARE INPUT
 *       COUNT steps of one input on the photo shown at the rectangle (window coordinates), sent
 *       through XTest, each once the window has come to rest: PREPARE (untimed, "-" for nothing),
 *       then INPUT, timed from the moment it is sent. An input is "click:FX,FY" (a click of the
 *       left button at that fraction of the photo's rectangle; the step's number moves it, see
 *       stepPoint), "click@X,Y" (at a point of the window), "key:ctrl+shift+i" (keys by their
 *       X names, with modifiers) or several of them joined by spaces. Times, from the input, the
 *       repaint (the screen read back every millisecond around the point the step looks at, until
 *       it changes) and the longest the window took to answer a ping, pinged one after another
 *       until a second after the repaint; with INPUT prefixed by "same:" no repaint is waited for
 *       (a click that changes nothing) and the pings go on for a second after the input. With
 *       UNDO "undo", Ctrl+Z follows each step, timed the same way. Prints each step, how much of
 *       the photo's rectangle on screen it changed, the median and the worst, and a warm memcpy of
 *       one layer (LAYER_WIDTH × LAYER_HEIGHT × 4 bytes) timed before and after the steps, with
 *       each median as a multiple of it.
 *   window-stall-probe close WINDOW drag|invert X Y WIDTH FIGURES
 *       The edit, then at once Ctrl+W: "drag" presses at (X, Y) (window coordinates), moves 30
 *       times over 0.3 s along the row to X + WIDTH and lets go (with Move Selected Pixels and
 *       nothing selected, the whole layer moves); "invert" presses Ctrl+Shift+I. Ctrl+W follows
 *       the release or the keys without a pause. Times, from Ctrl+W's press, the question showing
 *       (a window the window manager takes on, in its _NET_CLIENT_LIST, mapped: looked for every
 *       millisecond) and the longest the window took to answer a ping, pinged one after another
 *       from the key until the question shows (the ping under way then waited for). Prints them
 *       with the question's window and title, and appends "TO_QUESTION SILENCE" (ms) to FIGURES.
 *       Leaves the question up.
 *   window-stall-probe burst WINDOW X Y WIDTH HEIGHT COUNT GAP_MS FIGURES
 *       COUNT presses of Ctrl+Shift+I, GAP_MS apart (each the whole chord pressed and let go), then,
 *       GAP_MS after the last, a short stroke on the photo shown at the rectangle (window
 *       coordinates) with the tool the window has: pressed at 30 % of its width and half its
 *       height, 12 moves 8 ms apart over a twentieth of its width, the release. Times, from the
 *       press, the stroke's repaint (the 9 × 9 pixels around the press read back every millisecond
 *       until 3 of them are darker than any of the photo's, inverted or not: the brush paints
 *       black, and wide enough to cover screen pixels whole), and the longest the window took to
 *       answer a ping, pinged one after another from the first press of the keys until a second
 *       after the repaint (also split at the stroke's press). Prints them with how much of the
 *       photo on screen changed from before the burst (an even burst leaves the stroke alone), and
 *       appends "TO_REPAINT SILENCE" (ms) to FIGURES.
 *   window-stall-probe command WINDOW X Y WIDTH HEIGHT HISTORY LABEL LOOK PREPARE INPUT UNDO CLEANUP BASELINE FIGURES
 *       One command on the photo shown at the rectangle (window coordinates), once the window has
 *       come to rest: PREPARE's inputs (untimed, each once the window is at rest again; "-" for
 *       none), then INPUT, timed as "steps" times it, the repaint looked for where LOOK says (see
 *       lookPlace) and counted however little it changes there ("same:" before INPUT: none waited
 *       for). Besides the inputs of "steps", "move@X,Y" moves the pointer and "type:WORD" types.
 *       With UNDO "undo", Ctrl+Z follows, timed the same way, unless the history panel (HISTORY,
 *       "X,Y,WIDTH,HEIGHT" in window coordinates, or "-") shows no new step: then the command
 *       changed nothing, and an undo would take back the step before it. Then CLEANUP's inputs
 *       (untimed, as PREPARE's) and, unless the step leaves its change for the next (no undo, no
 *       cleanup), the photo on screen compared with BASELINE, a grab of it the first command
 *       kept: more than 1 % of it changed is said. Prints the figures and appends "TO_REPAINT
 *       SILENCE UNDO_TO_REPAINT UNDO_SILENCE LABEL" (ms; -1 when none was waited for, -2 when no
 *       change came where looked) to FIGURES.
 *   window-stall-probe memcpy WIDTH HEIGHT
 *       prints the milliseconds of a warm memcpy of one layer of that size (WIDTH × HEIGHT × 4 bytes,
 *       the median of 9), the yardstick the script's figures are put beside.
 *   window-stall-probe look WINDOW X Y WIDTH HEIGHT FILE
 *       keeps what the window shows in that rectangle (window coordinates) in FILE, for "save".
 *   window-stall-probe save WINDOW PACKAGE X Y WIDTH HEIGHT LOOK FIGURES
 *       Ctrl+Shift+I, then at once Ctrl+S, in the window of a project opened from the package
 *       folder PACKAGE. Times, from Ctrl+S's press, the package replaced (its path's inode
 *       changed, looked at every millisecond), the window saying it saved (the rectangle X Y
 *       WIDTH HEIGHT, window coordinates, showing as LOOK keeps it) and the longest the window
 *       took to answer a ping, pinged one after another from Ctrl+S until a second after both.
 *       Checks, untimed, that the layer saved (the first of the package's project.json) is the
 *       inverse of the one the package held before. Prints them and appends "TO_REPLACED TO_SAID
 *       SILENCE" (ms) to FIGURES.
 */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <math.h>
#include <png.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static void sleepMs(double ms)
{
    struct timespec t = {(time_t)(ms / 1000), (long)(fmod(ms, 1000) * 1e6)};
    nanosleep(&t, NULL);
}

static int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

static int writePhoto(const char* path, int width, int height)
{
    FILE* file = fopen(path, "wb");
    if (!file)
        return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        return 1;
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    unsigned char* row = malloc((size_t)width * 3);
    uint32_t noise = 0x9e3779b9u;
    const int w = width > 1 ? width - 1 : 1, h = height > 1 ? height - 1 : 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            row[3 * x] = (unsigned char)clampByte(40 + 170 * x / w + (int)(noise & 15) - 8);
            row[3 * x + 1] = (unsigned char)clampByte(60 + 140 * y / h + (int)((noise >> 4) & 15) - 8);
            row[3 * x + 2] = (unsigned char)clampByte(200 - 150 * (x + y) / (w + h) + (int)((noise >> 8) & 15) - 8);
        }
        png_write_row(png, row);
    }
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    free(row);
    return fclose(file) != 0;
}

/* Sends the window a _NET_WM_PING with this serial; its answer comes to the root window. */
static void sendPing(Display* display, Window window, Atom protocols, Atom ping, long serial)
{
    XEvent message;
    memset(&message, 0, sizeof message);
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = protocols;
    message.xclient.format = 32;
    message.xclient.data.l[0] = (long)ping;
    message.xclient.data.l[1] = serial;
    message.xclient.data.l[2] = (long)window;
    XSendEvent(display, window, False, NoEventMask, &message);
    XFlush(display);
}

/* Takes the events that came; answers whether the answer to the ping of this serial was among them. */
static int pingAnswered(Display* display, Atom ping, long serial)
{
    int answered = 0;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && (Atom)event.xclient.data.l[0] == ping && event.xclient.data.l[1] == serial)
            answered = 1;
    }
    return answered;
}

/* Round trips of pings sent one after another, until `spanMs` after the child `after` ended (from
 * the start when it is 0): the input it sends is under way while the window is pinged, so a stall
 * it sets off is timed from its start. With a `gapMs`, a ping goes at the earliest that long after
 * the one before was sent: answering pings takes the main thread's time too, and a window that is
 * idle answers thousands a second. Answers the longest, or -1 when the window stops answering or
 * the child fails. */
static double longestPing(Display* display, Window window, Atom protocols, Atom ping, pid_t after, double spanMs,
                          int* count, double gapMs)
{
    double end = after ? -1 : nowMs() + spanMs;
    double longest = 0;
    *count = 0;
    for (long serial = 1; end < 0 || nowMs() < end; ++serial) {
        const double sent = nowMs();
        sendPing(display, window, protocols, ping, serial);
        for (;;) {
            if (pingAnswered(display, ping, serial))
                goto answered;
            struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
            if (poll(&fd, 1, 5000) <= 0) {
                fprintf(stderr, "no answer to a ping for 5 s\n");
                return -1;
            }
        }
    answered:;
        const double trip = nowMs() - sent;
        if (trip < gapMs)
            sleepMs(gapMs - trip);
        if (trip > longest)
            longest = trip;
        ++*count;
        int status = 0;
        if (end < 0 && waitpid(after, &status, WNOHANG) == after) {
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                fprintf(stderr, "xdotool failed\n");
                return -1;
            }
            end = nowMs() + spanMs;
        }
    }
    return longest;
}

/* Starts `xdotool ARGS…` (split at spaces) without waiting for it; 0 when it cannot start. */
static pid_t startXdotool(const char* args)
{
    char copy[4096];
    snprintf(copy, sizeof copy, "xdotool %s", args);
    char* argv[256];
    int argc = 0;
    for (char* word = strtok(copy, " "); word && argc < 255; word = strtok(NULL, " "))
        argv[argc++] = word;
    argv[argc] = NULL;
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    return child > 0 ? child : 0;
}

/* A connection to the display that can ping windows; null display when there is none. */
struct Pinger {
    Display* display;
    Atom protocols;
    Atom ping;
    int rootX, rootY; /* the window's corner on the screen, when opened at a window */
};

static struct Pinger openPinger(void)
{
    struct Pinger pinger = {XOpenDisplay(NULL), 0, 0, 0, 0};
    if (!pinger.display)
        return pinger;
    pinger.protocols = XInternAtom(pinger.display, "WM_PROTOCOLS", False);
    pinger.ping = XInternAtom(pinger.display, "_NET_WM_PING", False);
    /* The answers go to the root window. */
    XSelectInput(pinger.display, DefaultRootWindow(pinger.display), StructureNotifyMask | SubstructureNotifyMask);
    return pinger;
}

/* A pinger that also knows where the window's corner lies on the screen. */
static struct Pinger openPingerAt(Window window)
{
    struct Pinger pinger = openPinger();
    if (pinger.display) {
        Window child;
        XTranslateCoordinates(pinger.display, window, DefaultRootWindow(pinger.display), 0, 0, &pinger.rootX,
                              &pinger.rootY, &child);
    }
    return pinger;
}

static int quiet(Window window)
{
    const struct Pinger pinger = openPinger();
    Display* display = pinger.display;
    if (!display)
        return 1;
    const Atom protocols = pinger.protocols, ping = pinger.ping;
    const double end = nowMs() + 120000;
    int status = 1;
    while (nowMs() < end) {
        int pings = 0;
        const double longest = longestPing(display, window, protocols, ping, 0, 500, &pings, 0);
        if (longest < 0)
            break;
        if (longest < 30) {
            status = 0;
            break;
        }
    }
    if (status != 0)
        fprintf(stderr, "the window did not come to rest\n");
    XCloseDisplay(display);
    return status;
}

static int compareDoubles(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static double median(double* values, int count)
{
    qsort(values, (size_t)count, sizeof(double), compareDoubles);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

static void printSummary(const char* what, double* stalls, int count, double limit)
{
    int over = 0;
    for (int s = 0; s < count; ++s)
        over += stalls[s] > limit;
    const double middle = median(stalls, count);
    printf("%s: median %.1f ms, max %.1f ms, %d of %d over %.0f ms\n", what, middle, stalls[count - 1], over, count,
           limit);
}

struct Rect {
    int left, top, width, height;
};

static int strokes(Window window, const struct Rect* rects, int count, int tabs)
{
    const struct Pinger pinger = openPingerAt(window);
    Display* display = pinger.display;
    if (!display)
        return 1;
    const Atom protocols = pinger.protocols, ping = pinger.ping;
    const int rootX = pinger.rootX, rootY = pinger.rootY;

    double* held = calloc((size_t)count, sizeof(double));
    double* afterUp = calloc((size_t)count, sizeof(double));
    for (int s = 0; s < count; ++s) {
        int pings = 0, heldPings = 0;
        char tab[300] = "";
        if (tabs) {
            const pid_t key = startXdotool("key ctrl+Tab");
            const double switched = key ? longestPing(display, window, protocols, ping, key, 1000, &pings, 0) : -1;
            if (switched < 0)
                return 1;
            char* title = NULL;
            XFetchName(display, window, &title);
            snprintf(tab, sizeof tab, " on %s (its switch %.1f ms)", title ? title : "?", switched);
            XFree(title);
        }
        /* A wave across the rectangle, two periods, its phase moving from stroke to stroke. */
        const struct Rect r = rects[tabs ? s % 2 : 0];
        int xs[61], ys[61];
        const int segments = 60;
        for (int i = 0; i <= segments; ++i) {
            const double t = (double)i / segments;
            xs[i] = rootX + r.left + (int)(t * r.width);
            ys[i] = rootY + r.top + (int)(r.height * (0.5 + 0.5 * sin(2 * M_PI * 2 * t + 0.7 * s)));
        }
        char press[64];
        snprintf(press, sizeof press, "mousemove %d %d mousedown 1", xs[0], ys[0]);
        const pid_t down = startXdotool(press);
        held[s] = down ? longestPing(display, window, protocols, ping, down, 500, &heldPings, 0) : -1;
        if (held[s] < 0)
            return 1;
        char command[4096];
        int used = snprintf(command, sizeof command, "xdotool");
        for (int i = 1; i <= segments; ++i)
            used += snprintf(command + used, sizeof command - (size_t)used, " mousemove %d %d sleep 0.008", xs[i], ys[i]);
        snprintf(command + used, sizeof command - (size_t)used, " mouseup 1");
        if (system(command) != 0)
            return 1;
        afterUp[s] = longestPing(display, window, protocols, ping, 0, 1000, &pings, 0);
        if (afterUp[s] < 0)
            return 1;
        printf("stroke %2d: longest stall held %7.1f ms (%d pings), after mouse-up %7.1f ms (%d pings)%s\n", s + 1,
               held[s], heldPings, afterUp[s], pings, tab);
        fflush(stdout);
        sleepMs(500);
    }
    printSummary("held", held, count, 60);
    printSummary("after mouse-up", afterUp, count, 100);
    free(held);
    free(afterUp);
    XCloseDisplay(display);
    return 0;
}

/* Nanoseconds the thread has run on a CPU, or -1 when the system does not say. */
static double threadRunMs(int pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task/%d/schedstat", pid, pid);
    FILE* file = fopen(path, "r");
    if (!file)
        return -1;
    unsigned long long ns = 0;
    const int read = fscanf(file, "%llu", &ns);
    fclose(file);
    return read == 1 ? ns / 1e6 : -1;
}

static int moves(Window window, int pid, int x, int y, int width, int count)
{
    const struct Pinger pinger = openPingerAt(window);
    Display* display = pinger.display;
    if (!display)
        return 1;
    double* held = calloc((size_t)count, sizeof(double));
    double* during = calloc((size_t)count, sizeof(double));
    double* busy = calloc((size_t)count, sizeof(double));
    double* afterUp = calloc((size_t)count, sizeof(double));
    for (int s = 0; s < count; ++s) {
        const int from = pinger.rootX + x + (s % 2 ? width : 0), to = pinger.rootX + x + (s % 2 ? 0 : width);
        int pings = 0, heldPings = 0, dragPings = 0;
        char command[4096];
        snprintf(command, sizeof command, "mousemove %d %d mousedown 1", from, pinger.rootY + y);
        const pid_t down = startXdotool(command);
        held[s] = down ? longestPing(display, window, pinger.protocols, pinger.ping, down, 500, &heldPings, 0) : -1;
        if (held[s] < 0)
            return 1;
        int used = 0;
        for (int i = 1; i <= 30; ++i)
            used += snprintf(command + used, sizeof command - (size_t)used, "%smousemove %d %d sleep 0.01",
                             i > 1 ? " " : "", from + (to - from) * i / 30, pinger.rootY + y);
        const double ranBefore = threadRunMs(pid);
        const pid_t drag = startXdotool(command);
        during[s] = drag ? longestPing(display, window, pinger.protocols, pinger.ping, drag, 0, &dragPings, 2) : -1;
        busy[s] = threadRunMs(pid) - ranBefore;
        if (during[s] < 0)
            return 1;
        const pid_t up = startXdotool("mouseup 1");
        afterUp[s] = up ? longestPing(display, window, pinger.protocols, pinger.ping, up, 1000, &pings, 0) : -1;
        if (afterUp[s] < 0)
            return 1;
        printf("drag %2d: longest stall held %7.1f ms (%d pings), moving %7.1f ms (%d pings, main thread ran "
               "%5.0f ms), after mouse-up %7.1f ms (%d pings)\n",
               s + 1, held[s], heldPings, during[s], dragPings, busy[s], afterUp[s], pings);
        fflush(stdout);
        sleepMs(500);
    }
    printSummary("held", held, count, 60);
    printSummary("moving", during, count, 60);
    printSummary("main thread ran during the moves", busy, count, 150);
    printSummary("after mouse-up", afterUp, count, 250);
    free(held);
    free(during);
    free(busy);
    free(afterUp);
    XCloseDisplay(display);
    return 0;
}

static int nudges(Window window, int count)
{
    const struct Pinger pinger = openPinger();
    Display* display = pinger.display;
    if (!display)
        return 1;
    const Atom protocols = pinger.protocols, ping = pinger.ping;
    double* stalls = calloc((size_t)count, sizeof(double));
    for (int s = 0; s < count; ++s) {
        int pings = 0;
        const pid_t key = startXdotool((s / 5) % 2 ? "key Left" : "key Right");
        stalls[s] = key ? longestPing(display, window, protocols, ping, key, 1000, &pings, 0) : -1;
        if (stalls[s] < 0)
            return 1;
        printf("nudge %2d: longest stall %7.1f ms (%d pings)\n", s + 1, stalls[s], pings);
        fflush(stdout);
    }
    printSummary("after a nudge", stalls, count, 250);
    free(stalls);
    XCloseDisplay(display);
    return 0;
}

/* A warm memcpy of `bytes` (both buffers written first, so that no page is mapped while it is
 * timed): the median of 9, in milliseconds; -1 when the memory cannot be had. */
static double memcpyMs(size_t bytes)
{
    char* from = malloc(bytes);
    char* to = malloc(bytes);
    double runs[9];
    if (!from || !to) {
        free(from);
        free(to);
        return -1;
    }
    memset(from, 1, bytes);
    memset(to, 2, bytes);
    for (int i = 0; i < 9; ++i) {
        const double start = nowMs();
        memcpy(to, from, bytes);
        __asm__ volatile("" : : "r"(to) : "memory");
        runs[i] = nowMs() - start;
    }
    free(from);
    free(to);
    return median(runs, 9);
}

/* The screen's pixels in the rectangle (root coordinates), as the X server has them. */
static XImage* grab(Display* display, int x, int y, int width, int height)
{
    return XGetImage(display, DefaultRootWindow(display), x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
}

/* Writes what the screen shows in the rectangle (root coordinates; the whole screen when its width is
 * 0) as a PNG: where a menu's items or a dialog's fields lie, looked at while making the script's
 * steps. Answers 0, or 1 when it cannot. */
static int writeScreen(const char* path, struct Rect r)
{
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    if (r.width <= 0 || r.height <= 0) {
        XWindowAttributes root;
        XGetWindowAttributes(display, DefaultRootWindow(display), &root);
        r = (struct Rect){0, 0, root.width, root.height};
    }
    XImage* image = grab(display, r.left, r.top, r.width, r.height);
    FILE* file = image ? fopen(path, "wb") : NULL;
    if (!file) {
        if (image)
            XDestroyImage(image);
        XCloseDisplay(display);
        return 1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    unsigned char* row = malloc((size_t)image->width * 3);
    if (setjmp(png_jmpbuf(png))) {
        fclose(file);
        return 1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)image->width, (png_uint_32)image->height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            row[3 * x] = (unsigned char)((p >> 16) & 255);
            row[3 * x + 1] = (unsigned char)((p >> 8) & 255);
            row[3 * x + 2] = (unsigned char)(p & 255);
        }
        png_write_row(png, row);
    }
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    free(row);
    XDestroyImage(image);
    XCloseDisplay(display);
    return fclose(file) != 0;
}

/* Differences over the channels above which a pixel of the screen counts as changed: what a fill or
 * a stroke changes stands out of the photo's noise; the effects' subtle changes (a sharpening, a
 * glow) need a closer look, which the screen allows, as a repaint of the same pixels draws them
 * the same. */
enum { plainChange = 24, subtleChange = 3 };

/* The steps by which two pixels of the screen differ, over their channels. */
static int pixelDifference(unsigned long p, unsigned long q)
{
    int difference = 0;
    for (int shift = 0; shift < 24; shift += 8)
        difference += abs((int)((p >> shift) & 255) - (int)((q >> shift) & 255));
    return difference;
}

/* How many pixels of two grabs of one rectangle differ by more than `least` steps over their
 * channels. */
static long changedPixels(XImage* a, XImage* b, int least)
{
    long changed = 0;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x)
            changed += pixelDifference(XGetPixel(a, x, y), XGetPixel(b, x, y)) > least;
    return changed;
}

struct Input {
    char kind;   /* 'c' a click of the left button at (x, y), 'k' keys, 'm' the pointer moved to (x, y),
                  * 't' the text in `keys` typed */
    int x, y;    /* root coordinates */
    int onPhoto; /* a click placed on the photo */
    char keys[64];
};

/* Reads one input (see "steps" above); step `s` moves a click on the photo by a twentieth of the
 * photo right and down per step, five places in turn. Answers 0 when the text is none. */
static int parseInput(const char* text, const struct Rect* photo, int rootX, int rootY, int s, struct Input* input)
{
    double fx, fy;
    int x, y;
    if (sscanf(text, "click:%lf,%lf", &fx, &fy) == 2) {
        input->kind = 'c';
        input->onPhoto = 1;
        input->x = rootX + photo->left + (int)(photo->width * (fx + 0.05 * (s % 5)));
        input->y = rootY + photo->top + (int)(photo->height * (fy + 0.05 * (s % 5)));
        return 1;
    }
    if (sscanf(text, "click@%d,%d", &x, &y) == 2) {
        input->kind = 'c';
        input->onPhoto = 0;
        input->x = rootX + x;
        input->y = rootY + y;
        return 1;
    }
    if (sscanf(text, "move@%d,%d", &x, &y) == 2) {
        input->kind = 'm';
        input->onPhoto = 0;
        input->x = rootX + x;
        input->y = rootY + y;
        return 1;
    }
    if ((strncmp(text, "key:", 4) == 0 || strncmp(text, "type:", 5) == 0)
        && strlen(strchr(text, ':') + 1) < sizeof input->keys) {
        input->kind = text[0] == 'k' ? 'k' : 't';
        input->onPhoto = 0;
        strcpy(input->keys, strchr(text, ':') + 1);
        return 1;
    }
    fprintf(stderr, "not an input: %s\n", text);
    return 0;
}

/* Brings the pointer to a click's place (nothing for keys), from a few pixels beside it: a menu
 * takes a click on an item only once the pointer has moved over it. */
static void pointAt(Display* display, const struct Input* input)
{
    if (input->kind == 'c') {
        XTestFakeMotionEvent(display, -1, input->x + 5, input->y + 3, CurrentTime);
        XFlush(display);
        sleepMs(30);
        XTestFakeMotionEvent(display, -1, input->x, input->y, CurrentTime);
        XFlush(display);
    }
}

/* Sends the input: the click (where the pointer is), the keys (pressed in order and let go in
 * reverse), the pointer's move or the text typed; answers 0, or 1 when a key has no code or the
 * typing failed. `actsAt` (when not null) is when the event that acts was sent: a click on the
 * photo acts as it is pressed (a tool), any other click as it is let go (a menu's item), keys as
 * they are pressed. */
static int sendInput(Display* display, const struct Input* input, double* actsAt)
{
    if (actsAt)
        *actsAt = nowMs();
    if (input->kind == 'm') {
        XTestFakeMotionEvent(display, -1, input->x, input->y, CurrentTime);
        XFlush(display);
        return 0;
    }
    if (input->kind == 't') {
        /* xdotool types any letter, whatever the keyboard map lacks; waited for. */
        char args[128];
        snprintf(args, sizeof args, "type --delay 20 %s", input->keys);
        const pid_t typing = startXdotool(args);
        int status = 0;
        return !typing || waitpid(typing, &status, 0) != typing || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    if (input->kind == 'c') {
        /* Pressed and let go 5 ms apart, as a hand's click (a menu takes a release that comes
         * with its press for the press's own). */
        if (actsAt)
            *actsAt = nowMs();
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        sleepMs(5);
        if (actsAt && !input->onPhoto)
            *actsAt = nowMs();
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        return 0;
    }
    if (actsAt)
        *actsAt = nowMs();
    char copy[64];
    snprintf(copy, sizeof copy, "%s", input->keys);
    KeyCode codes[8];
    int count = 0;
    char* rest = NULL;
    for (char* name = strtok_r(copy, "+", &rest); name && count < 8; name = strtok_r(NULL, "+", &rest)) {
        const char* known = strcmp(name, "ctrl") == 0 ? "Control_L"
            : strcmp(name, "shift") == 0              ? "Shift_L"
            : strcmp(name, "alt") == 0                ? "Alt_L"
                                                      : name;
        const KeySym symbol = XStringToKeysym(known);
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (!code) {
            fprintf(stderr, "no key %s\n", name);
            return 1;
        }
        codes[count++] = code;
    }
    for (int i = 0; i < count; ++i)
        XTestFakeKeyEvent(display, codes[i], True, CurrentTime);
    for (int i = count - 1; i >= 0; --i)
        XTestFakeKeyEvent(display, codes[i], False, CurrentTime);
    XFlush(display);
    return 0;
}

/* The 5 × 5 pixels around a point, where a step looks for its repaint. */
static struct Rect lookAround(int x, int y) { return (struct Rect){x - 2, y - 2, 5, 5}; }

/* Sends the input and times it from the event of it that acts (see sendInput): the repaint that
 * changes some of the pixels of `look` (root coordinates; 5 × 5 around a point, as lookAround
 * makes it, or a strip; read back every millisecond) by more than `least` (plainChange or
 * subtleChange), unless no repaint is waited for, and the longest round trip of pings sent one after another until a second after the
 * repaint (or after the input). Answers the longest ping and sets *repaintMs (-1 when none was
 * waited for, -2 when none came: the window answered every ping within 50 ms for three seconds on
 * end and the place looked at never changed, as when a small fill lands between the pixels of a
 * photo shown at a tenth of its size); answers -1 when the window did not answer a ping within a
 * minute. */
static double timeInput(const struct Pinger* pinger, Window window, const struct Input* input, struct Rect look,
                        int least, int waitRepaint, double* repaintMs, int* pings)
{
    Display* display = pinger->display;
    XImage* before = grab(display, look.left, look.top, look.width, look.height);
    if (!before)
        return -1;
    *repaintMs = -1;
    *pings = 0;
    double longest = 0, sentAt = 0, lastLook = 0, lastSlow = 0;
    long serial = 0;
    int outstanding = 0, failed = 0;
    double start = 0;
    if (sendInput(display, input, &start)) {
        XDestroyImage(before);
        return -1;
    }
    double end = start + (waitRepaint ? 60000 : 1000);
    lastSlow = start;
    for (;;) {
        double now = nowMs();
        if (!outstanding) {
            sendPing(display, window, pinger->protocols, pinger->ping, ++serial);
            sentAt = now;
            outstanding = 1;
        }
        if (pingAnswered(display, pinger->ping, serial)) {
            const double trip = nowMs() - sentAt;
            longest = trip > longest ? trip : longest;
            if (trip >= 50)
                lastSlow = nowMs();
            ++*pings;
            outstanding = 0;
        }
        now = nowMs();
        /* At rest with nothing changed where it looks: the step shows no change there, and its
         * stall is all there is to time. */
        if (waitRepaint && *repaintMs == -1 && !outstanding && now - lastSlow >= 3000) {
            *repaintMs = -2;
            end = now;
        }
        if (waitRepaint && *repaintMs == -1 && now - lastLook >= 1) {
            lastLook = now;
            XImage* seen = grab(display, look.left, look.top, look.width, look.height);
            /* A few pixels are enough: a small fill at a low match leaves holes where the photo's
             * noise lay beyond the match, and the screen shows one pixel of ten or more. */
            if (seen && changedPixels(before, seen, least) >= 3) {
                *repaintMs = now - start;
                end = now + 1000;
            }
            if (seen)
                XDestroyImage(seen);
        }
        if (now >= end && !outstanding)
            break;
        if (outstanding && now - sentAt > 60000) {
            fprintf(stderr, "no answer to a ping for a minute\n");
            failed = 1;
            break;
        }
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 1);
    }
    XDestroyImage(before);
    if (!failed && waitRepaint && *repaintMs == -1) {
        fprintf(stderr, "no repaint within a minute\n");
        failed = 1;
    }
    return failed ? -1 : longest;
}

/* Sends each of the inputs in the text (joined by spaces), a third of a second apart, or each once
 * the window before has come to rest when `restingWindow` is not None. */
static int sendAll(Display* display, const char* text, const struct Rect* photo, int rootX, int rootY, int s,
                   Window restingWindow)
{
    char copy[1024];
    snprintf(copy, sizeof copy, "%s", text);
    char* rest = NULL;
    for (char* part = strtok_r(copy, " ", &rest); part; part = strtok_r(NULL, " ", &rest)) {
        struct Input input;
        if (!parseInput(part, photo, rootX, rootY, s, &input))
            return 1;
        pointAt(display, &input);
        sleepMs(100);
        if (sendInput(display, &input, NULL))
            return 1;
        if (restingWindow == None)
            sleepMs(300);
        else if (quiet(restingWindow))
            return 1;
    }
    return 0;
}

static void printTimes(const char* what, double* times, int count, double limit, double memcpy)
{
    printSummary(what, times, count, limit);
    printf("  %s: median %.1f x, max %.1f x a memcpy of the layer\n", what, median(times, count) / memcpy,
           times[count - 1] / memcpy);
}

/* Moves the repaints that were seen to the front; answers how many there are. */
static int keepSeen(double* repaints, int count)
{
    int seen = 0;
    for (int s = 0; s < count; ++s)
        if (repaints[s] >= 0)
            repaints[seen++] = repaints[s];
    return seen;
}

static int steps(Window window, int layerWidth, int layerHeight, struct Rect photo, int count, const char* label,
                 int undo, const char* prepare, const char* inputText)
{
    const struct Pinger pinger = openPingerAt(window);
    Display* display = pinger.display;
    if (!display || count < 1)
        return 1;
    const int same = strncmp(inputText, "same:", 5) == 0;
    if (same)
        inputText += 5;
    /* The stall allowed at this size: 250 ms for a 48-megapixel layer, 100 ms below. */
    const double stallLimit = (double)layerWidth * layerHeight >= 40e6 ? 250 : 100;
    const size_t layerBytes = (size_t)layerWidth * (size_t)layerHeight * 4;
    const double memcpyBefore = memcpyMs(layerBytes);
    double* repaints = calloc((size_t)count, sizeof(double));
    double* stalls = calloc((size_t)count, sizeof(double));
    double* undoRepaints = calloc((size_t)count, sizeof(double));
    double* undoStalls = calloc((size_t)count, sizeof(double));
    for (int s = 0; s < count; ++s) {
        if (quiet(window))
            return 1;
        if (strcmp(prepare, "-") != 0 && sendAll(display, prepare, &photo, pinger.rootX, pinger.rootY, s, None))
            return 1;
        struct Input input;
        if (!parseInput(inputText, &photo, pinger.rootX, pinger.rootY, s, &input))
            return 1;
        /* A click on the photo is looked at where it lands; anything else (a menu's item, keys) at
         * 30 % of the photo's width, half its height, a place that a flip too changes. */
        const int lookX = input.onPhoto ? input.x : pinger.rootX + photo.left + photo.width * 3 / 10;
        const int lookY = input.onPhoto ? input.y : pinger.rootY + photo.top + photo.height / 2;
        pointAt(display, &input);
        sleepMs(100);
        XImage* shownBefore = grab(display, pinger.rootX + photo.left, pinger.rootY + photo.top, photo.width, photo.height);
        int pings = 0;
        stalls[s] = timeInput(&pinger, window, &input, lookAround(lookX, lookY), plainChange, !same, &repaints[s], &pings);
        if (stalls[s] < 0 || !shownBefore)
            return 1;
        XImage* shownAfter = grab(display, pinger.rootX + photo.left, pinger.rootY + photo.top, photo.width, photo.height);
        const double changed = shownAfter ? 100.0 * changedPixels(shownBefore, shownAfter, plainChange) / ((double)photo.width * photo.height) : -1;
        XDestroyImage(shownBefore);
        if (shownAfter)
            XDestroyImage(shownAfter);
        if (same || repaints[s] == -2)
            printf("%s %2d: %slongest stall %7.1f ms (%d pings), %5.1f %% of the photo on screen changed\n", label,
                   s + 1, same ? "" : "no change where looked, ", stalls[s], pings, changed);
        else
            printf("%s %2d: to the repaint %7.1f ms, longest stall %7.1f ms (%d pings), %5.1f %% of the photo on "
                   "screen changed\n",
                   label, s + 1, repaints[s], stalls[s], pings, changed);
        fflush(stdout);
        if (undo) {
            if (quiet(window))
                return 1;
            struct Input key = {'k', 0, 0, 0, "ctrl+z"};
            undoStalls[s] = timeInput(&pinger, window, &key, lookAround(lookX, lookY), plainChange, 1, &undoRepaints[s], &pings);
            if (undoStalls[s] < 0)
                return 1;
            if (undoRepaints[s] == -2)
                printf("  undone: no change where looked, longest stall %7.1f ms (%d pings)\n", undoStalls[s], pings);
            else
                printf("  undone: to the repaint %7.1f ms, longest stall %7.1f ms (%d pings)\n", undoRepaints[s],
                       undoStalls[s], pings);
            fflush(stdout);
        }
    }
    const double memcpyAfter = memcpyMs(layerBytes);
    /* The floor: the lesser of the two, as the load of the machine only ever adds to it. */
    const double floor = memcpyBefore < memcpyAfter ? memcpyBefore : memcpyAfter;
    printf("memcpy of one layer (%d x %d x 4 bytes, warm, the median of 9): %.2f ms before the steps, %.2f ms after\n",
           layerWidth, layerHeight, memcpyBefore, memcpyAfter);
    char what[300];
    /* The repaints summed up are those seen; a step that showed no change has its stall alone. */
    const int seen = keepSeen(repaints, count);
    if (!same && seen) {
        snprintf(what, sizeof what, "%s, to the repaint (%d of %d seen)", label, seen, count);
        printTimes(what, repaints, seen, 10 * floor, floor);
    }
    snprintf(what, sizeof what, "%s, longest stall", label);
    printTimes(what, stalls, count, stallLimit, floor);
    if (undo) {
        const int undoSeen = keepSeen(undoRepaints, count);
        if (undoSeen) {
            snprintf(what, sizeof what, "undo, to the repaint (%d of %d seen)", undoSeen, count);
            printTimes(what, undoRepaints, undoSeen, stallLimit, floor);
        }
        printTimes("undo, longest stall", undoStalls, count, stallLimit, floor);
    }
    free(repaints);
    free(stalls);
    free(undoRepaints);
    free(undoStalls);
    XCloseDisplay(display);
    return 0;
}

/* X errors of windows that go away while looked at (a passing window of the program) are no fault
 * of the measurement: they are ignored, and the call that met one answers as if nothing were there. */
static int ignoreErrors(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

/* The windows the window manager manages (the root window's _NET_CLIENT_LIST, which openbox keeps),
 * at most `max`; answers how many. */
static int managedWindows(Display* display, Window* out, int max)
{
    const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, DefaultRootWindow(display), list, 0, max, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) != Success
        || !data)
        return 0;
    const int n = (int)count < max ? (int)count : max;
    for (int i = 0; i < n; ++i)
        out[i] = (Window)((unsigned long*)data)[i];
    XFree(data);
    return n;
}

/* A window the manager has taken on since `known` was listed and that is shown now; None when
 * there is none. */
static Window newShownWindow(Display* display, const Window* known, int knownCount)
{
    Window now[256];
    const int count = managedWindows(display, now, 256);
    for (int i = 0; i < count; ++i) {
        int seen = 0;
        for (int k = 0; k < knownCount && !seen; ++k)
            seen = now[i] == known[k];
        XWindowAttributes attributes;
        if (!seen && XGetWindowAttributes(display, now[i], &attributes) && attributes.map_state == IsViewable)
            return now[i];
    }
    return None;
}

/* The window's title as the program sets it (_NET_WM_NAME, in UTF-8), into `out`. */
static void windowTitle(Display* display, Window window, char* out, size_t size)
{
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success
        && data) {
        snprintf(out, size, "%.*s", (int)count, (const char*)data);
        XFree(data);
    }
}

/* Appends a line of figures to the file the script sums them up from; 1 when it cannot. */
static int appendFigures(const char* path, const char* line)
{
    FILE* file = fopen(path, "a");
    if (!file)
        return 1;
    fputs(line, file);
    return fclose(file) != 0;
}

/* See "close" above. */
static int closeAfterEdit(Window window, const char* edit, int x, int y, int width, const char* figures)
{
    const struct Pinger pinger = openPingerAt(window);
    Display* display = pinger.display;
    if (!display)
        return 1;
    XSetErrorHandler(ignoreErrors);
    Window known[256];
    const int knownCount = managedWindows(display, known, 256);
    double editAt = 0;
    if (strcmp(edit, "drag") == 0) {
        /* As a drag of the move probe, shorter held: the press, 30 moves over 0.3 s, the release. */
        const int fromX = pinger.rootX + x, atY = pinger.rootY + y;
        XTestFakeMotionEvent(display, -1, fromX, atY, CurrentTime);
        XFlush(display);
        sleepMs(100);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        sleepMs(100);
        for (int i = 1; i <= 30; ++i) {
            XTestFakeMotionEvent(display, -1, fromX + width * i / 30, atY, CurrentTime);
            XFlush(display);
            sleepMs(10);
        }
        editAt = nowMs();
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    } else if (strcmp(edit, "invert") == 0) {
        const struct Input invert = {'k', 0, 0, 0, "ctrl+shift+i"};
        if (sendInput(display, &invert, &editAt))
            return 1;
    } else {
        fprintf(stderr, "not an edit: %s\n", edit);
        return 1;
    }
    const struct Input close = {'k', 0, 0, 0, "ctrl+w"};
    double keyAt = 0;
    if (sendInput(display, &close, &keyAt))
        return 1;
    /* Pings one after another from the key until the question is shown and the ping then under
     * way is answered; the window list looked at every millisecond meanwhile. */
    double longest = 0, sentAt = 0, shownAt = -1;
    long serial = 0;
    int outstanding = 0, pings = 0;
    Window question = None;
    for (;;) {
        if (!outstanding && shownAt < 0) {
            sendPing(display, window, pinger.protocols, pinger.ping, ++serial);
            sentAt = nowMs();
            outstanding = 1;
        }
        if (outstanding && pingAnswered(display, pinger.ping, serial)) {
            const double trip = nowMs() - sentAt;
            longest = trip > longest ? trip : longest;
            ++pings;
            outstanding = 0;
        }
        if (question == None && (question = newShownWindow(display, known, knownCount)) != None)
            shownAt = nowMs();
        if (shownAt >= 0 && !outstanding)
            break;
        if (nowMs() - keyAt > 120000) {
            fprintf(stderr, "no question within two minutes of Ctrl+W\n");
            return 1;
        }
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 1);
    }
    char title[256] = "?";
    windowTitle(display, question, title, sizeof title);
    printf("%s, Ctrl+W %.1f ms after it: to the question %7.1f ms, longest silence %7.1f ms (%d pings); the "
           "question's window 0x%lx \"%s\"\n",
           edit, keyAt - editAt, shownAt - keyAt, longest, pings, (unsigned long)question, title);
    char line[128];
    snprintf(line, sizeof line, "%.1f %.1f\n", shownAt - keyAt, longest);
    XCloseDisplay(display);
    return appendFigures(figures, line);
}

/* How many of the grab's pixels are darker than any of the photo's, inverted or not (their
 * channels add up to less than 100; the photo's to 126 at the least): the black of a stroke. */
static int darkPixels(XImage* image)
{
    int dark = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            dark += (int)((p >> 16) & 255) + (int)((p >> 8) & 255) + (int)(p & 255) < 100;
        }
    return dark;
}

/* See "burst" above. */
static int burst(Window window, struct Rect photo, int count, double gapMs, const char* figures)
{
    const struct Pinger pinger = openPingerAt(window);
    Display* display = pinger.display;
    if (!display || count < 0)
        return 1;
    const int left = pinger.rootX + photo.left, top = pinger.rootY + photo.top;
    /* The stroke: pressed at 30 % of the photo's width, half its height, then 12 moves 8 ms apart
     * rightwards over a twentieth of its width, and the release. */
    const int pressX = left + photo.width * 3 / 10, pressY = top + photo.height / 2, strokeMoves = 12;
    XTestFakeMotionEvent(display, -1, pressX, pressY, CurrentTime);
    XFlush(display);
    sleepMs(100);
    XImage* shownBefore = grab(display, left, top, photo.width, photo.height);
    XImage* pressedBefore = grab(display, pressX - 4, pressY - 4, 9, 9);
    if (!shownBefore || !pressedBefore)
        return 1;
    if (darkPixels(pressedBefore) >= 3) {
        fprintf(stderr, "the place of the stroke is dark already\n");
        return 1;
    }
    const struct Input invert = {'k', 0, 0, 0, "ctrl+shift+i"};
    const double start = nowMs();
    double pressAt = -1, lastInvertAt = -1, repaintAt = -1, lastLook = 0, sentAt = 0;
    double longestBurst = 0, longestStroke = 0;
    long serial = 0;
    int sent = 0, moves = 0, released = 0, outstanding = 0, pingInStroke = 0, pings = 0;
    for (;;) {
        double now = nowMs();
        if (sent < count && now >= start + sent * gapMs) {
            if (sendInput(display, &invert, &lastInvertAt))
                return 1;
            ++sent;
        } else if (sent == count && pressAt < 0 && now >= start + count * gapMs) {
            pressAt = nowMs();
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XFlush(display);
        } else if (pressAt >= 0 && moves < strokeMoves && now >= pressAt + 8 * (moves + 1)) {
            ++moves;
            XTestFakeMotionEvent(display, -1, pressX + photo.width * moves / (20 * strokeMoves), pressY, CurrentTime);
            XFlush(display);
        } else if (moves == strokeMoves && !released) {
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XFlush(display);
            released = 1;
        }
        if (!outstanding) {
            sendPing(display, window, pinger.protocols, pinger.ping, ++serial);
            sentAt = nowMs();
            pingInStroke = pressAt >= 0;
            outstanding = 1;
        }
        if (pingAnswered(display, pinger.ping, serial)) {
            const double trip = nowMs() - sentAt;
            if (pingInStroke)
                longestStroke = trip > longestStroke ? trip : longestStroke;
            else
                longestBurst = trip > longestBurst ? trip : longestBurst;
            ++pings;
            outstanding = 0;
        }
        now = nowMs();
        if (pressAt >= 0 && repaintAt < 0 && now - lastLook >= 1) {
            lastLook = now;
            XImage* seen = grab(display, pressX - 4, pressY - 4, 9, 9);
            if (seen && darkPixels(seen) >= 3)
                repaintAt = now;
            if (seen)
                XDestroyImage(seen);
        }
        if (repaintAt >= 0 && released && !outstanding && now >= repaintAt + 1000)
            break;
        if ((pressAt >= 0 && repaintAt < 0 && now - pressAt > 60000) || (outstanding && now - sentAt > 60000)) {
            fprintf(stderr, repaintAt < 0 ? "the stroke did not show within a minute\n"
                                          : "no answer to a ping for a minute\n");
            return 1;
        }
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 1);
    }
    XImage* shownAfter = grab(display, left, top, photo.width, photo.height);
    const double changed = shownAfter ? 100.0 * changedPixels(shownBefore, shownAfter, plainChange) / ((double)photo.width * photo.height) : -1;
    XDestroyImage(shownBefore);
    XDestroyImage(pressedBefore);
    if (shownAfter)
        XDestroyImage(shownAfter);
    const double longest = longestBurst > longestStroke ? longestBurst : longestStroke;
    printf("%d inverts %.0f ms apart, the stroke pressed %.1f ms after the last: press to its repaint %7.1f ms, "
           "longest silence %7.1f ms (in the burst %.1f, from the press %.1f; %d pings), %.1f %% of the photo on "
           "screen changed\n",
           count, gapMs, pressAt - lastInvertAt, repaintAt - pressAt, longest, longestBurst, longestStroke, pings,
           changed);
    char line[128];
    snprintf(line, sizeof line, "%.1f %.1f\n", repaintAt - pressAt, longest);
    XCloseDisplay(display);
    return appendFigures(figures, line);
}

/* A grab of the screen kept in a file, to compare a later grab with: "WIDTH HEIGHT\n", then each
 * pixel's value (as XGetPixel answers it) as 4 bytes. */
static int writeLook(const char* path, XImage* image)
{
    FILE* file = fopen(path, "wb");
    if (!file)
        return 1;
    fprintf(file, "%d %d\n", image->width, image->height);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const uint32_t p = (uint32_t)XGetPixel(image, x, y);
            fwrite(&p, sizeof p, 1, file);
        }
    return fclose(file) != 0;
}

/* How many pixels of the grab differ from the kept one by more than `least` steps over their
 * channels; -1 when the file cannot be read or holds a grab of another size. */
static long changedFromLook(const char* path, XImage* image, int least)
{
    FILE* file = fopen(path, "rb");
    int width = 0, height = 0;
    if (!file)
        return -1;
    if (fscanf(file, "%d %d", &width, &height) != 2 || fgetc(file) != '\n' || width != image->width
        || height != image->height) {
        fclose(file);
        return -1;
    }
    long changed = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t p = 0;
            if (fread(&p, sizeof p, 1, file) != 1) {
                fclose(file);
                return -1;
            }
            changed += pixelDifference(p, XGetPixel(image, x, y)) > least;
        }
    fclose(file);
    return changed;
}

/* See "look" above. */
static int keepLook(Window window, struct Rect r, const char* path)
{
    const struct Pinger pinger = openPingerAt(window);
    if (!pinger.display)
        return 1;
    XImage* image = grab(pinger.display, pinger.rootX + r.left, pinger.rootY + r.top, r.width, r.height);
    const int failed = !image || writeLook(path, image);
    if (image)
        XDestroyImage(image);
    XCloseDisplay(pinger.display);
    return failed;
}

/* Where a command's repaint is looked for: "FX,FY" the 5 × 5 pixels around that point of the
 * photo (fractions of its rectangle), "FX,FY,FW,FH" that part of it (5 pixels at the least each
 * way); "-" around the click for a click on the photo, else a strip 5 pixels high across three
 * quarters of the photo at 85 % of its height, which the dialogs of the commands and the panels
 * leave clear at every size the script opens (an effect can leave any one place as it was).
 * Answers 0 when the text is none of them. */
static int lookPlace(const char* text, const struct Pinger* pinger, const struct Rect* photo, const struct Input* input,
                     struct Rect* look)
{
    double fx = 0.15, fy = 0.85, fw = 0.75, fh = 0;
    const int read = strcmp(text, "-") == 0 ? 0 : sscanf(text, "%lf,%lf,%lf,%lf", &fx, &fy, &fw, &fh);
    if (read != 0 && read != 2 && read != 4) {
        fprintf(stderr, "not a place to look: %s\n", text);
        return 0;
    }
    const int left = pinger->rootX + photo->left, top = pinger->rootY + photo->top;
    if (read == 4 || (read == 0 && !input->onPhoto))
        *look = (struct Rect){left + (int)(photo->width * fx), top + (int)(photo->height * fy),
                              (int)(photo->width * fw) > 5 ? (int)(photo->width * fw) : 5,
                              (int)(photo->height * fh) > 5 ? (int)(photo->height * fh) : 5};
    else if (read == 0)
        *look = lookAround(input->x, input->y);
    else
        *look = lookAround(left + (int)(photo->width * fx), top + (int)(photo->height * fy));
    return 1;
}

/* One timed input's figures, printed: to the repaint (or why there is none) and the longest
 * silence, with the share of the photo on screen it changed when that is known (not below 0). */
static void printTimed(const char* what, double repaint, double silence, int pings, double changed)
{
    char shown[64] = "";
    if (changed >= 0)
        snprintf(shown, sizeof shown, ", %5.1f %% of the photo on screen changed", changed);
    if (repaint == -1)
        printf("%s: longest silence %7.1f ms (%d pings)%s\n", what, silence, pings, shown);
    else if (repaint == -2)
        printf("%s: no change where looked, longest silence %7.1f ms (%d pings)%s\n", what, silence, pings, shown);
    else
        printf("%s: to the repaint %7.1f ms, longest silence %7.1f ms (%d pings)%s\n", what, repaint, silence, pings,
               shown);
    fflush(stdout);
}

/* One step of "command" (see above), as given. */
struct CommandStep {
    struct Rect photo, history; /* window coordinates; a history of no width is not looked at */
    const char *label, *look, *prepare, *input, *cleanup, *baseline, *figures;
    int undo;
};

/* See "command" above. */
static int command(Window window, struct CommandStep step)
{
    const struct Pinger pinger = openPingerAt(window);
    Display* display = pinger.display;
    if (!display)
        return 1;
    const struct Rect photo = step.photo;
    const char *baseline = step.baseline, *cleanup = step.cleanup, *label = step.label;
    const struct Rect shown = {pinger.rootX + photo.left, pinger.rootY + photo.top, photo.width, photo.height};
    const struct Rect history = {pinger.rootX + step.history.left, pinger.rootY + step.history.top, step.history.width,
                                 step.history.height};
    if (quiet(window))
        return 1;
    if (access(baseline, F_OK) != 0) {
        XImage* first = grab(display, shown.left, shown.top, shown.width, shown.height);
        if (!first || writeLook(baseline, first))
            return 1;
        XDestroyImage(first);
    }
    if (strcmp(step.prepare, "-") != 0 && sendAll(display, step.prepare, &photo, pinger.rootX, pinger.rootY, 0, window))
        return 1;
    const int same = strncmp(step.input, "same:", 5) == 0;
    struct Input input;
    struct Rect look;
    if (!parseInput(step.input + (same ? 5 : 0), &photo, pinger.rootX, pinger.rootY, 0, &input)
        || !lookPlace(step.look, &pinger, &photo, &input, &look))
        return 1;
    pointAt(display, &input);
    sleepMs(100);
    XImage* before = grab(display, shown.left, shown.top, shown.width, shown.height);
    XImage* historyBefore = history.width > 0 ? grab(display, history.left, history.top, history.width, history.height) : NULL;
    double repaint = -1, undoRepaint = -1, undoSilence = -1;
    int pings = 0;
    const double silence = timeInput(&pinger, window, &input, look, subtleChange, !same, &repaint, &pings);
    if (silence < 0 || !before)
        return 1;
    XImage* after = grab(display, shown.left, shown.top, shown.width, shown.height);
    printTimed(label, repaint, silence, pings,
               after ? 100.0 * changedPixels(before, after, subtleChange) / ((double)shown.width * shown.height) : -1);
    XDestroyImage(before);
    if (after)
        XDestroyImage(after);
    /* A command to be undone made a step of the history (its row is added and chosen): one that
     * made none changed nothing, and an undo would take back the step before it instead. */
    int undo = step.undo;
    if (historyBefore) {
        XImage* historyAfter = grab(display, history.left, history.top, history.width, history.height);
        if (undo && historyAfter && changedPixels(historyBefore, historyAfter, subtleChange) == 0) {
            printf("  the history shows no new step: the command changed nothing, and is not undone\n");
            undo = 0;
        }
        XDestroyImage(historyBefore);
        if (historyAfter)
            XDestroyImage(historyAfter);
    }
    if (undo) {
        if (quiet(window))
            return 1;
        const struct Input key = {'k', 0, 0, 0, "ctrl+z"};
        undoSilence = timeInput(&pinger, window, &key, look, subtleChange, 1, &undoRepaint, &pings);
        if (undoSilence < 0)
            return 1;
        printTimed("  undone", undoRepaint, undoSilence, pings, -1);
    }
    if (strcmp(cleanup, "-") != 0 && sendAll(display, cleanup, &photo, pinger.rootX, pinger.rootY, 0, window))
        return 1;
    if (quiet(window))
        return 1;
    /* What a command undone or cleared away leaves behind is the photo as it was: a command left
     * undone, or undone twice, would have the next ones work on something else. A step whose
     * change is left for the next is not looked at. */
    XImage* now = undo || strcmp(cleanup, "-") != 0 ? grab(display, shown.left, shown.top, shown.width, shown.height) : NULL;
    const long differs = now ? changedFromLook(baseline, now, plainChange) : 0;
    if (now)
        XDestroyImage(now);
    if (differs < 0 || differs > (long)shown.width * shown.height / 100)
        printf("  afterwards the photo on screen is not as it was before the first command (%.1f %% of it "
               "differs)\n",
               differs < 0 ? 100.0 : 100.0 * differs / ((double)shown.width * shown.height));
    char line[400];
    snprintf(line, sizeof line, "%.1f %.1f %.1f %.1f %s\n", repaint, silence, undoRepaint, undoSilence, label);
    XCloseDisplay(display);
    return appendFigures(step.figures, line);
}

/* A file's bytes, in memory the caller frees; null when it cannot be read. */
static unsigned char* readWholeFile(const char* path, size_t* size)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return NULL;
    unsigned char* bytes = NULL;
    size_t used = 0, room = 0;
    for (;;) {
        if (used == room) {
            room = room ? room * 2 : 1 << 20;
            unsigned char* larger = realloc(bytes, room);
            if (!larger) {
                free(bytes);
                fclose(file);
                return NULL;
            }
            bytes = larger;
        }
        const size_t got = fread(bytes + used, 1, room - used, file);
        used += got;
        if (got == 0)
            break;
    }
    fclose(file);
    *size = used;
    return bytes;
}

struct PngSource {
    const unsigned char* bytes;
    size_t size, at;
};

static void readPngBytes(png_structp png, png_bytep out, png_size_t count)
{
    struct PngSource* source = png_get_io_ptr(png);
    if (source->at + count > source->size)
        png_error(png, "the PNG ends early");
    memcpy(out, source->bytes + source->at, count);
    source->at += count;
}

/* A PNG in memory decoded to 8-bit RGBA rows (the caller frees them); null when it cannot be. */
static unsigned char* decodePng(const unsigned char* bytes, size_t size, int* width, int* height)
{
    struct PngSource source = {bytes, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    unsigned char* volatile pixels = NULL;
    if (!info) {
        png_destroy_read_struct(&png, NULL, NULL);
        return NULL;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, NULL);
        free(pixels);
        return NULL;
    }
    png_set_read_fn(png, &source, readPngBytes);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *width = (int)png_get_image_width(png, info);
    *height = (int)png_get_image_height(png, info);
    pixels = malloc((size_t)*width * (size_t)*height * 4);
    png_bytep* rows = pixels ? malloc(sizeof(png_bytep) * (size_t)*height) : NULL;
    if (!rows) {
        png_destroy_read_struct(&png, &info, NULL);
        free(pixels);
        return NULL;
    }
    for (int y = 0; y < *height; ++y)
        rows[y] = pixels + (size_t)y * (size_t)*width * 4;
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, NULL);
    free(rows);
    return pixels;
}

static int base64Value(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A'
        : c >= 'a' && c <= 'z'  ? c - 'a' + 26
        : c >= '0' && c <= '9'  ? c - '0' + 52
        : c == '+'              ? 62
        : c == '/'              ? 63
                                : -1;
}

/* The first layer's pixels of a project package (the PNG of the first "bitmapPNGData" of its
 * project.json, decoded to RGBA; the caller frees them); null when there are none to be read. */
static unsigned char* packageLayer(const char* package, int* width, int* height)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/project.json", package);
    size_t size = 0;
    unsigned char* json = readWholeFile(path, &size);
    if (!json)
        return NULL;
    const char key[] = "\"bitmapPNGData\"";
    unsigned char* at = memmem(json, size, key, sizeof key - 1);
    unsigned char* end = json + size;
    if (at)
        at = memchr(at + sizeof key - 1, '"', (size_t)(end - at - (sizeof key - 1)));
    if (!at) {
        free(json);
        return NULL;
    }
    /* Decoded in place: the PNG is shorter than its text. An escaped slash is a slash. */
    unsigned char* out = json;
    unsigned bits = 0;
    int held = 0;
    for (const unsigned char* c = at + 1; c < end && *c != '"'; ++c) {
        const int value = base64Value(*c);
        if (value < 0)
            continue;
        bits = (bits << 6) | (unsigned)value;
        held += 6;
        if (held >= 8) {
            held -= 8;
            *out++ = (unsigned char)(bits >> held);
        }
    }
    unsigned char* pixels = decodePng(json, (size_t)(out - json), width, height);
    free(json);
    return pixels;
}

/* The share of the pixels of `after` (RGBA) that are the inverse of those of `before`: each colour
 * channel 255 minus the one before (within 1, for rounding), the alpha unchanged. */
static double invertedShare(const unsigned char* before, const unsigned char* after, size_t pixelCount)
{
    size_t inverted = 0;
    for (size_t i = 0; i < pixelCount; ++i) {
        const unsigned char* a = before + 4 * i;
        const unsigned char* b = after + 4 * i;
        int ok = a[3] == b[3];
        for (int c = 0; c < 3 && ok; ++c)
            ok = abs(a[c] + b[c] - 255) <= 1;
        inverted += ok;
    }
    return pixelCount ? (double)inverted / (double)pixelCount : 0;
}

/* The inode of the item at the path, 0 when there is none. */
static unsigned long inodeOf(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0 ? (unsigned long)status.st_ino : 0;
}

/* See "save" above. */
static int saveAfterInvert(Window window, const char* package, struct Rect status, const char* savedLook,
                           const char* figures)
{
    const struct Pinger pinger = openPingerAt(window);
    Display* display = pinger.display;
    if (!display)
        return 1;
    int width = 0, height = 0, laterWidth = 0, laterHeight = 0;
    unsigned char* before = packageLayer(package, &width, &height);
    if (!before) {
        fprintf(stderr, "no layer to be read in %s\n", package);
        return 1;
    }
    const unsigned long inode = inodeOf(package);
    const struct Rect strip = {pinger.rootX + status.left, pinger.rootY + status.top, status.width, status.height};
    const struct Input invert = {'k', 0, 0, 0, "ctrl+shift+i"};
    const struct Input save = {'k', 0, 0, 0, "ctrl+s"};
    double invertAt = 0, keyAt = 0;
    if (sendInput(display, &invert, &invertAt) || sendInput(display, &save, &keyAt))
        return 1;
    double longest = 0, sentAt = 0, replacedAt = -1, saidAt = -1, lastLook = 0;
    long serial = 0;
    int outstanding = 0, pings = 0;
    for (;;) {
        double now = nowMs();
        if (!outstanding) {
            sendPing(display, window, pinger.protocols, pinger.ping, ++serial);
            sentAt = now;
            outstanding = 1;
        }
        if (pingAnswered(display, pinger.ping, serial)) {
            const double trip = nowMs() - sentAt;
            longest = trip > longest ? trip : longest;
            ++pings;
            outstanding = 0;
        }
        now = nowMs();
        if (now - lastLook >= 1) {
            lastLook = now;
            if (replacedAt < 0 && inodeOf(package) != inode)
                replacedAt = now;
            if (saidAt < 0) {
                XImage* seen = grab(display, strip.left, strip.top, strip.width, strip.height);
                if (seen && changedFromLook(savedLook, seen, subtleChange) == 0)
                    saidAt = now;
                if (seen)
                    XDestroyImage(seen);
            }
        }
        const double ended = replacedAt > saidAt ? replacedAt : saidAt;
        if (replacedAt >= 0 && saidAt >= 0 && !outstanding && now >= ended + 1000)
            break;
        if (now - keyAt > 300000) {
            fprintf(stderr, replacedAt < 0 ? "the package was not replaced within five minutes of Ctrl+S\n"
                                            : "the window did not say it saved within five minutes of Ctrl+S\n");
            return 1;
        }
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 1);
    }
    /* Untimed: the layer saved is the inverse of the one saved before. */
    unsigned char* after = packageLayer(package, &laterWidth, &laterHeight);
    const double inverted = after && laterWidth == width && laterHeight == height
        ? invertedShare(before, after, (size_t)width * (size_t)height)
        : 0;
    free(before);
    free(after);
    printf("invert, Ctrl+S %.1f ms after it: to the package replaced %8.1f ms, to the window saying saved %8.1f ms, "
           "longest silence %8.1f ms (%d pings); the layer saved: %.1f %% of its pixels the inverse of the last "
           "save's%s\n",
           keyAt - invertAt, replacedAt - keyAt, saidAt - keyAt, longest, pings, 100 * inverted,
           inverted < 0.99 ? " (NOT the inverted layer)" : "");
    char line[128];
    snprintf(line, sizeof line, "%.1f %.1f %.1f\n", replacedAt - keyAt, saidAt - keyAt, longest);
    XCloseDisplay(display);
    return appendFigures(figures, line);
}

int main(int argc, char** argv)
{
    if (argc == 5 && strcmp(argv[1], "photo") == 0)
        return writePhoto(argv[2], atoi(argv[3]), atoi(argv[4]));
    if ((argc == 3 || argc == 7) && strcmp(argv[1], "shot") == 0) {
        const struct Rect r = argc == 7 ? (struct Rect){atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6])}
                                        : (struct Rect){0, 0, 0, 0};
        return writeScreen(argv[2], r);
    }
    if (argc == 3 && strcmp(argv[1], "quiet") == 0)
        return quiet((Window)strtoul(argv[2], NULL, 0));
    if ((argc == 8 || (argc == 13 && strcmp(argv[8], "tabs") == 0)) && strcmp(argv[1], "strokes") == 0) {
        const struct Rect rects[2] = {
            {atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6])},
            argc == 13 ? (struct Rect){atoi(argv[9]), atoi(argv[10]), atoi(argv[11]), atoi(argv[12])}
                       : (struct Rect){0, 0, 0, 0},
        };
        return strokes((Window)strtoul(argv[2], NULL, 0), rects, atoi(argv[7]), argc == 13);
    }
    if (argc == 8 && strcmp(argv[1], "moves") == 0)
        return moves((Window)strtoul(argv[2], NULL, 0), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]),
                     atoi(argv[7]));
    if (argc == 4 && strcmp(argv[1], "nudges") == 0)
        return nudges((Window)strtoul(argv[2], NULL, 0), atoi(argv[3]));
    if (argc == 14 && strcmp(argv[1], "steps") == 0) {
        const struct Rect photo = {atoi(argv[5]), atoi(argv[6]), atoi(argv[7]), atoi(argv[8])};
        return steps((Window)strtoul(argv[2], NULL, 0), atoi(argv[3]), atoi(argv[4]), photo, atoi(argv[9]), argv[10],
                     strcmp(argv[11], "undo") == 0, argv[12], argv[13]);
    }
    if (argc == 8 && strcmp(argv[1], "close") == 0)
        return closeAfterEdit((Window)strtoul(argv[2], NULL, 0), argv[3], atoi(argv[4]), atoi(argv[5]), atoi(argv[6]),
                              argv[7]);
    if (argc == 10 && strcmp(argv[1], "burst") == 0) {
        const struct Rect photo = {atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6])};
        return burst((Window)strtoul(argv[2], NULL, 0), photo, atoi(argv[7]), atof(argv[8]), argv[9]);
    }
    if (argc == 16 && strcmp(argv[1], "command") == 0) {
        struct CommandStep step = {{atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6])}, {0, 0, 0, 0},
                                   argv[8], argv[9], argv[10], argv[11], argv[13], argv[14], argv[15],
                                   strcmp(argv[12], "undo") == 0};
        struct Rect* h = &step.history;
        if (strcmp(argv[7], "-") != 0 && sscanf(argv[7], "%d,%d,%d,%d", &h->left, &h->top, &h->width, &h->height) != 4) {
            fprintf(stderr, "not a rectangle: %s\n", argv[7]);
            return 2;
        }
        return command((Window)strtoul(argv[2], NULL, 0), step);
    }
    if (argc == 4 && strcmp(argv[1], "memcpy") == 0) {
        const double ms = memcpyMs((size_t)atoi(argv[2]) * (size_t)atoi(argv[3]) * 4);
        if (ms < 0)
            return 1;
        printf("%.2f\n", ms);
        return 0;
    }
    if (argc == 8 && strcmp(argv[1], "look") == 0) {
        const struct Rect r = {atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6])};
        return keepLook((Window)strtoul(argv[2], NULL, 0), r, argv[7]);
    }
    if (argc == 10 && strcmp(argv[1], "save") == 0) {
        const struct Rect status = {atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), atoi(argv[7])};
        return saveAfterInvert((Window)strtoul(argv[2], NULL, 0), argv[3], status, argv[8], argv[9]);
    }
    fprintf(stderr,
            "usage: %s photo FILE WIDTH HEIGHT | shot FILE [X Y WIDTH HEIGHT] | quiet WINDOW | strokes WINDOW X Y WIDTH HEIGHT COUNT [tabs X Y WIDTH "
            "HEIGHT] | moves WINDOW PID X Y WIDTH COUNT | nudges WINDOW COUNT | steps WINDOW LAYER_WIDTH LAYER_HEIGHT X Y "
            "WIDTH HEIGHT COUNT LABEL undo|keep PREPARE|- INPUT | close WINDOW drag|invert X Y WIDTH FIGURES | burst WINDOW X Y "
            "WIDTH HEIGHT COUNT GAP_MS FIGURES | command WINDOW X Y WIDTH HEIGHT HISTORY|- LABEL LOOK PREPARE|- INPUT undo|keep "
            "CLEANUP|- BASELINE FIGURES | memcpy WIDTH HEIGHT | look WINDOW X Y WIDTH HEIGHT FILE | save WINDOW PACKAGE X Y WIDTH HEIGHT LOOK "
            "FIGURES\n",
            argv[0]);
    return 2;
}
