/* Starts a program and prints the microseconds from its start until a window
 * with the given title is mapped and painted on the X server, then kills it.
 * With WAIT_FOR_CHANGE set, it waits further until the window's centre changes
 * after that first paint (a document window opening inside it).
 *   wait_for_map TITLE PROGRAM [ARGUMENTS...] */
#define _GNU_SOURCE
#include <xcb/xcb.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

static int has_title(xcb_connection_t *c, xcb_window_t w, const char *title)
{
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), NULL);
    int match = 0;
    if (r) {
        int len = xcb_get_property_value_length(r);
        match = len == (int)strlen(title) && memcmp(xcb_get_property_value(r), title, len) == 0;
        free(r);
    }
    return match;
}

/* The window's centre pixel; 0 while nothing is painted there. */
static long long centre(xcb_connection_t *c, xcb_window_t w)
{
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), NULL);
    if (!g)
        return 0;
    int x = g->width / 2, y = g->height / 2;
    free(g);
    xcb_get_image_reply_t *img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, x, y, 1, 1, ~0u), NULL);
    if (!img)
        return 0;
    const uint8_t *data = xcb_get_image_data(img);
    int len = xcb_get_image_data_length(img);
    long long pixel = 0;
    for (int i = 0; i < len && i < 7; ++i)
        pixel = (pixel << 8) | data[i];
    free(img);
    return pixel;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: wait_for_map TITLE PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 3;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    long long start = now_us();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    xcb_window_t found = 0;
    while (!found) {
        xcb_generic_event_t *e = xcb_wait_for_event(c);
        if (!e)
            break;
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            xcb_window_t w = ((xcb_map_notify_event_t *)e)->window;
            if (has_title(c, w, argv[1]))
                found = w;
        }
        free(e);
    }
    long long deadline = now_us() + 10000000LL;
    long long first = 0;
    while (found && !(first = centre(c, found)) && now_us() < deadline)
        usleep(500);
    if (found && getenv("WAIT_FOR_CHANGE"))
        while (centre(c, found) == first && now_us() < deadline)
            usleep(500);
    long long elapsed = now_us() - start;
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
    xcb_disconnect(c);
    if (!found)
        return 1;
    printf("%lld\n", elapsed);
    return 0;
}
