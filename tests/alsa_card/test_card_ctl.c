/* The test sound card's mixer, inside ALSA: an external control plugin (a PCM plugin has no
 * mixer) with the controls of a USB card's capture side:
 *   a selector       enumerated: Mic, Line, CD (one for both channels), "Capture Source" unless
 *                    named otherwise
 *   "Capture Volume"  integer 0..31, two channels
 *   "Capture Switch"  boolean, two channels
 *
 *   ctl.NAME { type tessaran_test source_name "PCM Capture Source" }   (the selector's name)
 *
 * The values belong to NAME in this process, so a second handle (as amixer would be) reads
 * what the program set through the first. */
#define _GNU_SOURCE  /* clock_gettime, timerfd, eventfd, usleep under -std=c11 */
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

/* Slots are never given back, so a ninth distinct mixer name in one process makes the open fail
   with -ENOMEM. */
#define MAX_MIXERS 8

/* Each value is at once the index into element_names, the offset in ctl_elem_list and the key that
   ctl_find_elem returns, so the enum and the table must keep the same order. */
enum { SOURCE, VOLUME, SWITCH, ELEMENTS };
static const char *const element_names[ELEMENTS] = {"Capture Source", "Capture Volume", "Capture Switch"};
static const char *const source_names[] = {"Mic", "Line", "CD"};
#define SOURCES 3u

/* Settings of one named mixer. An empty name marks a free slot; source indexes source_names, and
   volume and on hold one value for each of the two channels. */
struct mixer_values {
  char name[128];
  unsigned source;
  long volume[2];
  long on[2];
};

static struct mixer_values mixers[MAX_MIXERS];
/* Guards the slot table and the values inside it, since handles on the same name share one slot. */
static pthread_mutex_t mixers_lock = PTHREAD_MUTEX_INITIALIZER;

/* One per open handle. It owns its descriptor and its selector name, while values points into the
   shared table and must not be freed with it. */
struct test_ctl {
  snd_ctl_ext_t ext;
  struct mixer_values *values;
  char source_name[64];  /* the selector's control name */
};

static const char *name_of(const struct test_ctl *c, unsigned element) {
  return element == SOURCE ? c->source_name : element_names[element];
}

/* Finds the slot of a name or claims the first free one; NULL means the table is full. The whole
   table is searched for the name before a slot is claimed, and both passes run under one lock, so
   two threads opening the same new name cannot claim two slots. */
static struct mixer_values *values_of(const char *name) {
  struct mixer_values *v = NULL;
  pthread_mutex_lock(&mixers_lock);
  for (int i = 0; i < MAX_MIXERS && v == NULL; ++i)
    if (!strcmp(mixers[i].name, name)) v = &mixers[i];
  for (int i = 0; i < MAX_MIXERS && v == NULL; ++i)
    if (mixers[i].name[0] == '\0') {
      /* A new mixer starts on Mic at volume 20 of 31 with both channels switched on. Later opens
         of the name skip this and find the values as they were left. */
      v = &mixers[i];
      snprintf(v->name, sizeof v->name, "%s", name);
      v->source = 0;
      v->volume[0] = v->volume[1] = 20;
      v->on[0] = v->on[1] = 1;
    }
  pthread_mutex_unlock(&mixers_lock);
  return v;
}

/* Only the handle's own resources go; the slot stays, so closing and reopening a name keeps its
   settings. */
static void ctl_close(snd_ctl_ext_t *ext) {
  struct test_ctl *c = ext->private_data;
  close(ext->poll_fd);
  free(c);
}

static int ctl_elem_count(snd_ctl_ext_t *ext) {
  (void)ext;
  return ELEMENTS;
}

static int ctl_elem_list(snd_ctl_ext_t *ext, unsigned int offset, snd_ctl_elem_id_t *id) {
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, name_of(ext->private_data, offset));
  return 0;
}

/* Matches by name alone, and the key is the element's enum value. The selector is compared with
   this handle's own name for it, so "Capture Source" is not found once the selector is called
   something else. */
static snd_ctl_ext_key_t ctl_find_elem(snd_ctl_ext_t *ext, const snd_ctl_elem_id_t *id) {
  const char *name = snd_ctl_elem_id_get_name(id);
  for (unsigned i = 0; i < ELEMENTS; ++i)
    if (!strcmp(name, name_of(ext->private_data, i))) return i;
  return SND_CTL_EXT_KEY_NOT_FOUND;
}

static int ctl_get_attribute(snd_ctl_ext_t *ext, snd_ctl_ext_key_t key, int *type, unsigned int *acc,
                             unsigned int *count) {
  (void)ext;
  *acc = SND_CTL_EXT_ACCESS_READWRITE;
  switch (key) {
    /* One value for the selector, as both channels share the source; volume and switch have one
       per channel, which is why the integer callbacks handle exactly two. */
    case SOURCE: *type = SND_CTL_ELEM_TYPE_ENUMERATED; *count = 1; return 0;
    case VOLUME: *type = SND_CTL_ELEM_TYPE_INTEGER; *count = 2; return 0;
    case SWITCH: *type = SND_CTL_ELEM_TYPE_BOOLEAN; *count = 2; return 0;
    default: return -EINVAL;
  }
}

static int ctl_get_integer_info(snd_ctl_ext_t *ext, snd_ctl_ext_key_t key, long *imin, long *imax, long *istep) {
  (void)ext;
  (void)key;
  *imin = 0;
  *imax = key == VOLUME ? 31 : 1;
  *istep = 1;
  return 0;
}

static int ctl_get_enumerated_info(snd_ctl_ext_t *ext, snd_ctl_ext_key_t key, unsigned int *items) {
  (void)ext;
  (void)key;
  *items = SOURCES;
  return 0;
}

static int ctl_get_enumerated_name(snd_ctl_ext_t *ext, snd_ctl_ext_key_t key, unsigned int item, char *name,
                                   size_t name_max_len) {
  (void)ext;
  (void)key;
  /* Valid items are 0 to 2; anything above would read past source_names. */
  if (item >= SOURCES) return -EINVAL;
  snprintf(name, name_max_len, "%s", source_names[item]);
  return 0;
}

static int ctl_read_integer(snd_ctl_ext_t *ext, snd_ctl_ext_key_t key, long *value) {
  struct test_ctl *c = ext->private_data;
  pthread_mutex_lock(&mixers_lock);
  /* Volume and switch both come through the integer callbacks, as ALSA reads boolean controls that
     way too, so the key picks the array. */
  const long *from = key == VOLUME ? c->values->volume : c->values->on;
  value[0] = from[0];
  value[1] = from[1];
  pthread_mutex_unlock(&mixers_lock);
  return 0;
}

static int ctl_write_integer(snd_ctl_ext_t *ext, snd_ctl_ext_key_t key, long *value) {
  struct test_ctl *c = ext->private_data;
  pthread_mutex_lock(&mixers_lock);
  long *to = key == VOLUME ? c->values->volume : c->values->on;
  /* Compared before the values are overwritten, because the result tells ALSA whether anything
     changed: writing 20, 25 over 20, 20 returns 1, and writing it again returns 0. */
  const int changed = to[0] != value[0] || to[1] != value[1];
  to[0] = value[0];
  to[1] = value[1];
  pthread_mutex_unlock(&mixers_lock);
  return changed;
}

static int ctl_read_enumerated(snd_ctl_ext_t *ext, snd_ctl_ext_key_t key, unsigned int *items) {
  struct test_ctl *c = ext->private_data;
  (void)key;
  pthread_mutex_lock(&mixers_lock);
  items[0] = c->values->source;
  pthread_mutex_unlock(&mixers_lock);
  return 0;
}

static int ctl_write_enumerated(snd_ctl_ext_t *ext, snd_ctl_ext_key_t key, unsigned int *items) {
  struct test_ctl *c = ext->private_data;
  (void)key;
  /* Refused before the lock is taken, so a stored source is always a valid index into
     source_names. */
  if (items[0] >= SOURCES) return -EINVAL;
  pthread_mutex_lock(&mixers_lock);
  const int changed = c->values->source != items[0];
  c->values->source = items[0];
  pthread_mutex_unlock(&mixers_lock);
  return changed;
}

static void ctl_subscribe_events(snd_ctl_ext_t *ext, int subscribe) {
  (void)ext;
  (void)subscribe;
}

static int ctl_read_event(snd_ctl_ext_t *ext, snd_ctl_elem_id_t *id, unsigned int *event_mask) {
  (void)ext;
  (void)id;
  (void)event_mask;
  return -EAGAIN;  /* this mixer reports no changes of its own */
}

static const snd_ctl_ext_callback_t ctl_callback = {
    .close = ctl_close,
    .elem_count = ctl_elem_count,
    .elem_list = ctl_elem_list,
    .find_elem = ctl_find_elem,
    .get_attribute = ctl_get_attribute,
    .get_integer_info = ctl_get_integer_info,
    .get_enumerated_info = ctl_get_enumerated_info,
    .get_enumerated_name = ctl_get_enumerated_name,
    .read_integer = ctl_read_integer,
    .read_enumerated = ctl_read_enumerated,
    .write_integer = ctl_write_integer,
    .write_enumerated = ctl_write_enumerated,
    .subscribe_events = ctl_subscribe_events,
    .read_event = ctl_read_event,
};

/* Opens one handle: takes the selector's name from the configuration, attaches the shared values,
   fills in the card's description and registers the callbacks. Each failure frees what was
   acquired up to then and returns a negative error code. */
SND_CTL_PLUGIN_DEFINE_FUNC(tessaran_test) {
  (void)root;
  struct test_ctl *c = calloc(1, sizeof *c);
  if (c == NULL) return -ENOMEM;
  snd_config_t *n;
  const char *source = "Capture Source";
  /* Without the key in the configuration, source keeps its default. The text is copied into the
     handle next, so nothing points into the configuration afterwards. */
  if (snd_config_search(conf, "source_name", &n) == 0) snd_config_get_string(n, &source);
  snprintf(c->source_name, sizeof c->source_name, "%s", source);
  c->values = values_of(name);
  if (c->values == NULL) {
    free(c);
    return -ENOMEM;
  }
  c->ext.version = SND_CTL_EXT_VERSION;
  c->ext.card_idx = 0;
  snprintf(c->ext.id, sizeof c->ext.id, "TestCard");
  snprintf(c->ext.driver, sizeof c->ext.driver, "USB-Audio");
  snprintf(c->ext.name, sizeof c->ext.name, "USB Audio CODEC");
  snprintf(c->ext.longname, sizeof c->ext.longname, "Tessaran test card");
  snprintf(c->ext.mixername, sizeof c->ext.mixername, "USB Mixer");
  c->ext.poll_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);  /* never signalled */
  c->ext.callback = &ctl_callback;
  /* The callbacks get only ext and reach the handle through this pointer, so it must be set before
     the control is created. */
  c->ext.private_data = c;
  /* The control is created only with a valid descriptor; otherwise the errno of eventfd becomes
     the result. */
  int err = c->ext.poll_fd < 0 ? -errno : snd_ctl_ext_create(&c->ext, name, mode);
  if (err < 0) {
    /* A descriptor that was never opened is negative and must not be closed. */
    if (c->ext.poll_fd >= 0) close(c->ext.poll_fd);
    free(c);
    return err;
  }
  *handlep = c->ext.handle;
  return 0;
}

/* Exports the entry symbol ALSA looks up after loading the library; its name must match the type
   in the configuration. */
SND_CTL_PLUGIN_SYMBOL(tessaran_test)
