/* A weston module for the end-to-end tests: a seat, and a control pipe.
 *
 * weston's headless backend creates no seat, and SDL 2.26 cannot start on a
 * compositor without one (it crashes in its Wayland mouse set-up). A real
 * desktop always has a seat with a pointer and a keyboard; this module adds
 * one, so the programs meet what they meet on a desktop.
 *
 * It also reads one-line commands from the FIFO named by
 * $TOLVANE_WESTON_CONTROL, for what a user or the compositor would do:
 *
 *   shown PID        count the toplevels of client PID that are on screen
 *                    (in the compositor's list of views)
 *   close PID        ask every toplevel of client PID to close
 *   size PID W H     ask every toplevel of client PID to take the size W x H
 *   key CODE         press and release evdev key CODE on the focused surface
 *   sleep / wake     turn the outputs off (no repaints, no frame callbacks)
 *                    and on again, as weston's idle blanking does
 *
 * Each command is acknowledged in weston's log ("test-seat: done: ...").
 *
 * Usage: weston ... --modules=/path/to/test-seat.so
 */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <libweston/libweston.h>
#include <libweston-desktop/libweston-desktop.h>
#include <libweston/weston-log.h>
#include <wayland-server-core.h>

/* libweston exports these but installs no header that declares them. */
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *ec, const char *seat_name);
int weston_seat_init_pointer(struct weston_seat *seat);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
void weston_seat_release(struct weston_seat *seat);

struct test_seat {
	struct weston_compositor *compositor;
	struct weston_seat seat;
	struct wl_listener destroy_listener;
	struct wl_event_source *control_source;
	int control_fd;
	char line[256];
	size_t line_length;
};

static pid_t
client_pid(struct weston_surface *surface)
{
	struct wl_resource *resource = surface->resource;
	pid_t pid = 0;
	uid_t uid;
	gid_t gid;

	if (resource == NULL)
		return 0;
	wl_client_get_credentials(wl_resource_get_client(resource), &pid, &uid, &gid);
	return pid;
}

/* Calls fn for each desktop surface of client pid; returns how many. */
static int
for_each_toplevel(struct test_seat *ts, pid_t pid,
		  void (*fn)(struct weston_desktop_surface *, int, int), int w, int h)
{
	struct weston_view *view;
	int count = 0;

	wl_list_for_each(view, &ts->compositor->view_list, link) {
		struct weston_desktop_surface *desktop =
			weston_surface_get_desktop_surface(view->surface);

		if (desktop == NULL || client_pid(view->surface) != pid)
			continue;
		fn(desktop, w, h);
		++count;
	}
	return count;
}

static void
close_toplevel(struct weston_desktop_surface *surface, int w, int h)
{
	(void)w;
	(void)h;
	weston_desktop_surface_close(surface);
}

static void
count_toplevel(struct weston_desktop_surface *surface, int w, int h)
{
	(void)surface;
	(void)w;
	(void)h;
}

static void
size_toplevel(struct weston_desktop_surface *surface, int w, int h)
{
	weston_desktop_surface_set_size(surface, w, h);
}

static void
send_key(struct test_seat *ts, uint32_t key)
{
	struct weston_keyboard *keyboard = ts->seat.keyboard_state;
	struct timespec now;

	clock_gettime(CLOCK_MONOTONIC, &now);
	weston_keyboard_send_key(keyboard, &now, key, WL_KEYBOARD_KEY_STATE_PRESSED);
	weston_keyboard_send_key(keyboard, &now, key, WL_KEYBOARD_KEY_STATE_RELEASED);
}

static void
run_command(struct test_seat *ts, const char *command)
{
	int pid = 0, w = 0, h = 0;
	unsigned key = 0;
	int found = -1;

	if (sscanf(command, "shown %d", &pid) == 1) {
		found = for_each_toplevel(ts, pid, count_toplevel, 0, 0);
	} else if (sscanf(command, "close %d", &pid) == 1) {
		found = for_each_toplevel(ts, pid, close_toplevel, 0, 0);
	} else if (sscanf(command, "size %d %d %d", &pid, &w, &h) == 3) {
		found = for_each_toplevel(ts, pid, size_toplevel, w, h);
	} else if (sscanf(command, "key %u", &key) == 1) {
		if (ts->seat.keyboard_state != NULL && ts->seat.keyboard_state->focus != NULL) {
			send_key(ts, key);
			found = 1;
		} else {
			found = 0;
		}
	} else if (strcmp(command, "sleep") == 0) {
		weston_compositor_sleep(ts->compositor);
		found = 1;
	} else if (strcmp(command, "wake") == 0) {
		weston_compositor_wake(ts->compositor);
		weston_compositor_damage_all(ts->compositor);
		found = 1;
	}

	if (found < 0)
		weston_log("test-seat: unknown command: %s\n", command);
	else
		weston_log("test-seat: done: %s (%d)\n", command, found);
}

static int
on_control(int fd, uint32_t mask, void *data)
{
	struct test_seat *ts = data;
	char buffer[256];
	ssize_t n;

	(void)mask;
	while ((n = read(fd, buffer, sizeof buffer)) > 0) {
		for (ssize_t i = 0; i < n; ++i) {
			if (buffer[i] == '\n') {
				ts->line[ts->line_length] = '\0';
				run_command(ts, ts->line);
				ts->line_length = 0;
			} else if (ts->line_length + 1 < sizeof ts->line) {
				ts->line[ts->line_length++] = buffer[i];
			}
		}
	}
	return 0;
}

static void
on_compositor_destroy(struct wl_listener *listener, void *data)
{
	struct test_seat *ts = wl_container_of(listener, ts, destroy_listener);

	(void)data;
	if (ts->control_source != NULL)
		wl_event_source_remove(ts->control_source);
	if (ts->control_fd >= 0)
		close(ts->control_fd);
	weston_seat_release(&ts->seat);
	free(ts);
}

WL_EXPORT int
wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[])
{
	struct test_seat *ts = calloc(1, sizeof *ts);
	const char *control = getenv("TOLVANE_WESTON_CONTROL");

	(void)argc;
	(void)argv;
	if (ts == NULL)
		return -1;
	ts->compositor = compositor;
	ts->control_fd = -1;
	weston_seat_init(&ts->seat, compositor, "seat0");
	if (weston_seat_init_pointer(&ts->seat) < 0 ||
	    weston_seat_init_keyboard(&ts->seat, NULL) < 0) {
		weston_log("test-seat: cannot give the seat a pointer and a keyboard\n");
		weston_seat_release(&ts->seat);
		free(ts);
		return -1;
	}

	if (control != NULL && *control != '\0') {
		/* Opened for writing too, so the pipe never reads end-of-file
		 * when a writer goes away. */
		ts->control_fd = open(control, O_RDWR | O_NONBLOCK | O_CLOEXEC);
		if (ts->control_fd < 0) {
			weston_log("test-seat: cannot open %s: %s\n", control, strerror(errno));
		} else {
			ts->control_source = wl_event_loop_add_fd(
				wl_display_get_event_loop(compositor->wl_display),
				ts->control_fd, WL_EVENT_READABLE, on_control, ts);
		}
	}

	ts->destroy_listener.notify = on_compositor_destroy;
	weston_compositor_add_destroy_listener_once(compositor, &ts->destroy_listener,
						    on_compositor_destroy);
	weston_log("test-seat: seat0 with a pointer and a keyboard%s\n",
		   ts->control_fd >= 0 ? ", control pipe open" : "");
	return 0;
}
