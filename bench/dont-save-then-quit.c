/* Answers the "Save changes?" question "Don't Save" from the keyboard (Tab to the button, Space)
 * and types Ctrl+Q as a quick hand would once the editor window has gone: at a moment drawn at
 * random between its unmapping and WITHIN_MS after it. Prints where the keyboard was when Ctrl+Q
 * was typed (the window, its name and whether the program owns it; "PointerRoot" or "None") and
 * the delay; the caller sees whether the program ended. Used by quit-after-dont-save.sh.
 *
 * Usage: dont-save-then-quit EDITOR_WINDOW WITHIN_MS */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static void key(Display* display, KeySym sym, Bool press)
{
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), press, CurrentTime);
}

static int ignoreErrors(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s EDITOR_WINDOW WITHIN_MS\n", argv[0]);
        return 2;
    }
    const Window editor = strtoul(argv[1], NULL, 0);
    const long withinUs = atol(argv[2]) * 1000;
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    XSetErrorHandler(ignoreErrors);
    srand((unsigned)time(NULL) ^ (unsigned)getpid());
    const long delayUs = withinUs > 0 ? (long)(((double)rand() / RAND_MAX) * withinUs) : 0;
    XSelectInput(display, editor, StructureNotifyMask);
    XSync(display, False);
    key(display, XK_Tab, True);
    key(display, XK_Tab, False);
    key(display, XK_space, True);
    key(display, XK_space, False);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if ((event.type == UnmapNotify || event.type == DestroyNotify) && event.xany.window == editor)
            break;
    }
    if (delayUs > 0)
        usleep((useconds_t)delayUs);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    key(display, XK_Control_L, True);
    key(display, XK_q, True);
    key(display, XK_q, False);
    key(display, XK_Control_L, False);
    XSync(display, False);
    char* name = NULL;
    /* A client's windows share the bits of its resource base: the program's own, or another
     * client's (the window manager's). */
    const unsigned long base = ~0x1fffffUL;
    if (focus == PointerRoot)
        printf("the keyboard at Ctrl+Q: PointerRoot");
    else if (focus == None)
        printf("the keyboard at Ctrl+Q: None");
    else
        printf("the keyboard at Ctrl+Q: 0x%lx \"%s\", %s", (unsigned long)focus,
               XFetchName(display, focus, &name) && name ? name : "",
               (focus & base) == (editor & base) ? "the program's" : "another client's");
    printf(", %ld ms after the editor window went\n", delayUs / 1000);
    if (name)
        XFree(name);
    XCloseDisplay(display);
    return 0;
}
