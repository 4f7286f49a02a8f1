/* A sound card for the tests, inside ALSA: an external capture PCM (ioplug) that runs on the
 * wall clock like a USB card and is scripted by its configuration. Built only with the tests,
 * loaded by ALSA from the configuration the tests write, never installed.
 *
 *   pcm.NAME {
 *     type tessaran_test
 *     rates "48000"            rates offered, blank-separated
 *     formats "S16_LE"         ALSA format names offered (U8 S16_LE S24_3LE S32_LE FLOAT_LE ...)
 *     channels 2               offered channel count (exactly this one)
 *     signal "tones"           "tones": a sine per channel (tone_a, tone_b Hz, level 0..1);
 *                              "sensors": one noise heard by both channels, B delay_us later
 *     speed 1.0                card seconds per wall-clock second
 *     exclusive 1              a second open while one is open is refused with -EBUSY, as hw:
 *     stall_at_ms, stall_ms    one read blocks stall_ms (the reader is held up; the ring overruns)
 *     xrun_at_ms               one overrun (-EPIPE) at that moment
 *     stop_at_ms               the card stops delivering for good
 *     gone_at_ms               the card disappears: -ENODEV now and at every later open
 *     report "PATH"            each hw_params appends "rate R channels C format F" to PATH
 *   }
 *
 * Moments count in wall-clock milliseconds from the first open of NAME in this process, so
 * that a recorder that reopens the card around every block still meets each fault once. */
#define _GNU_SOURCE  /* clock_gettime, timerfd, eventfd, usleep under -std=c11 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <math.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#define MAX_LIST 16
#define MAX_CARDS 32

/* What the process remembers of a card across its opens. */
struct card_state {
  char name[128];
  double first_open;  /* wall-clock seconds */
  int open_count;
  int gone;
  int stalled, overran;  /* each fault happens once */
};

static struct card_state cards[MAX_CARDS];
static pthread_mutex_t cards_lock = PTHREAD_MUTEX_INITIALIZER;

struct test_card {
  snd_pcm_ioplug_t io;
  struct card_state *state;
  unsigned rates[MAX_LIST], n_rates;
  unsigned formats[MAX_LIST], n_formats;
  unsigned channels;
  int sensors;
  double tone_a, tone_b, level, delay_us, speed;
  double stall_at, stall_ms, xrun_at, stop_at, gone_at;  /* ms; < 0: never */
  char report[512];

  int timer_fd;
  double started;            /* wall clock of the latest start */
  double stop_frames;        /* card frames produced when the card stopped; < 0 while it runs */
  snd_pcm_uframes_t consumed; /* frames read since the latest start */
  uint64_t signal_pos;       /* frame index of the signal at the latest start */
};

static double wall_now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static double since_first_open_ms(const struct test_card *c) {
  return (wall_now() - c->state->first_open) * 1000.0;
}

static int reached(double at_ms, const struct test_card *c) {
  return at_ms >= 0 && since_first_open_ms(c) >= at_ms;
}

/* Card frames produced since the latest start, on the card's own clock. */
static double produced(struct test_card *c) {
  if (c->stop_frames >= 0) return c->stop_frames;
  const double frames = (wall_now() - c->started) * c->io.rate * c->speed;
  if (reached(c->stop_at, c)) {
    c->stop_frames = frames;
    struct itimerspec off;
    memset(&off, 0, sizeof off);
    timerfd_settime(c->timer_fd, 0, &off, NULL);  /* no more wake-ups: nothing comes */
  }
  return frames;
}

/* A reproducible noise in -1..1, the same at every call for the same index. */
static double noise(uint64_t n) {
  uint64_t x = n * 0x9E3779B97F4A7C15ull;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return (double)(x >> 11) / (double)(1ull << 52) - 1.0;
}

static double sample(const struct test_card *c, uint64_t n, unsigned ch) {
  if (c->sensors) {
    /* One leak noise reaches sensor B delay_us after sensor A; each sensor adds a little of
     * its own noise. */
    const uint64_t d = (uint64_t)llround(c->delay_us * 1e-6 * c->io.rate);
    const double source = ch == 0 ? noise(n + d) : noise(n);
    return c->level * (0.9 * source + 0.1 * noise((n << 2) + 7 + ch));
  }
  const double f = ch == 0 ? c->tone_a : c->tone_b;
  return c->level * sin(2 * M_PI * f * (double)n / c->io.rate);
}

static void put(snd_pcm_format_t format, void *at, double v) {
  if (v > 1.0) v = 1.0;
  if (v < -1.0) v = -1.0;
  switch (format) {
    case SND_PCM_FORMAT_U8: *(uint8_t *)at = (uint8_t)lrint(128 + v * 127); break;
    case SND_PCM_FORMAT_S8: *(int8_t *)at = (int8_t)lrint(v * 127); break;
    case SND_PCM_FORMAT_S16_LE: { int16_t s = (int16_t)lrint(v * 32767); memcpy(at, &s, 2); break; }
    case SND_PCM_FORMAT_S32_LE: { int32_t s = (int32_t)llrint(v * 2147483647.0); memcpy(at, &s, 4); break; }
    case SND_PCM_FORMAT_FLOAT_LE: { float s = (float)v; memcpy(at, &s, 4); break; }
    case SND_PCM_FORMAT_S24_3LE: {
      const int32_t s = (int32_t)lrint(v * 8388607);
      uint8_t *b = at;
      b[0] = (uint8_t)(s & 0xFF);
      b[1] = (uint8_t)((s >> 8) & 0xFF);
      b[2] = (uint8_t)((s >> 16) & 0xFF);
      break;
    }
    default: memset(at, 0, (size_t)snd_pcm_format_physical_width(format) / 8); break;
  }
}

static void arm_timer(struct test_card *c) {
  const double period = (double)c->io.period_size / (c->io.rate * c->speed);
  struct itimerspec t;
  t.it_interval.tv_sec = (time_t)period;
  t.it_interval.tv_nsec = (long)((period - (double)(time_t)period) * 1e9);
  if (t.it_interval.tv_sec == 0 && t.it_interval.tv_nsec == 0) t.it_interval.tv_nsec = 1000000;
  t.it_value = t.it_interval;
  timerfd_settime(c->timer_fd, 0, &t, NULL);
}

static int card_start(snd_pcm_ioplug_t *io) {
  struct test_card *c = io->private_data;
  c->started = wall_now();
  c->consumed = 0;
  c->stop_frames = -1;
  arm_timer(c);
  produced(c);  /* a card stopped for good stays stopped */
  return 0;
}

static int card_stop(snd_pcm_ioplug_t *io) {
  struct test_card *c = io->private_data;
  struct itimerspec off;
  memset(&off, 0, sizeof off);
  timerfd_settime(c->timer_fd, 0, &off, NULL);
  c->signal_pos += c->consumed;
  c->consumed = 0;
  return 0;
}

/* Read without the lock by the reading thread while another thread may open the card. */
static int is_gone(const struct test_card *c) { return __atomic_load_n(&c->state->gone, __ATOMIC_ACQUIRE); }

static int disappear(struct test_card *c) {
  __atomic_store_n(&c->state->gone, 1, __ATOMIC_RELEASE);
  snd_pcm_ioplug_set_state(&c->io, SND_PCM_STATE_DISCONNECTED);
  return -ENODEV;
}

static snd_pcm_sframes_t card_pointer(snd_pcm_ioplug_t *io) {
  struct test_card *c = io->private_data;
  if (is_gone(c) || reached(c->gone_at, c)) return disappear(c);
  if (io->state == SND_PCM_STATE_XRUN) return -EPIPE;
  const double frames = produced(c);
  const int forced = !c->state->overran && reached(c->xrun_at, c);
  /* The card's ring holds buffer_size frames; what the reader did not take by then is lost. */
  if (forced || frames - (double)c->consumed > (double)io->buffer_size) {
    if (forced) c->state->overran = 1;
    c->signal_pos += (uint64_t)frames;  /* the signal went on meanwhile */
    c->consumed = 0;
    snd_pcm_ioplug_set_state(io, SND_PCM_STATE_XRUN);
    return -EPIPE;
  }
  return (snd_pcm_sframes_t)((snd_pcm_uframes_t)frames % io->buffer_size);
}

static snd_pcm_sframes_t card_transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                                       snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
  struct test_card *c = io->private_data;
  if (!c->state->stalled && reached(c->stall_at, c)) {
    c->state->stalled = 1;
    usleep((useconds_t)(c->stall_ms * 1000));
  }
  for (snd_pcm_uframes_t i = 0; i < size; ++i) {
    const uint64_t n = c->signal_pos + c->consumed + i;
    for (unsigned ch = 0; ch < io->channels; ++ch) {
      const snd_pcm_channel_area_t *a = &areas[ch];
      char *at = (char *)a->addr + (a->first + a->step * (offset + i)) / 8;
      put(io->format, at, sample(c, n, ch));
    }
  }
  c->consumed += size;
  return (snd_pcm_sframes_t)size;
}

static int card_poll_revents(snd_pcm_ioplug_t *io, struct pollfd *pfd, unsigned int nfds,
                             unsigned short *revents) {
  struct test_card *c = io->private_data;
  uint64_t ticks;
  (void)nfds;
  if (pfd[0].revents & POLLIN) {
    ssize_t r = read(c->timer_fd, &ticks, sizeof ticks);
    (void)r;
  }
  *revents = 0;
  if (is_gone(c) || reached(c->gone_at, c)) disappear(c);
  if (io->state == SND_PCM_STATE_DISCONNECTED || io->state == SND_PCM_STATE_XRUN) {
    *revents = POLLERR;
    return 0;
  }
  if (io->state == SND_PCM_STATE_RUNNING && produced(c) - (double)c->consumed >= (double)io->period_size)
    *revents = POLLIN;
  return 0;
}

static int card_hw_params(snd_pcm_ioplug_t *io, snd_pcm_hw_params_t *params) {
  struct test_card *c = io->private_data;
  (void)params;
  if (c->report[0] != '\0') {
    FILE *f = fopen(c->report, "a");
    if (f != NULL) {
      fprintf(f, "rate %u channels %u format %s\n", io->rate, io->channels, snd_pcm_format_name(io->format));
      fclose(f);
    }
  }
  return 0;
}

static int card_prepare(snd_pcm_ioplug_t *io) {
  struct test_card *c = io->private_data;
  if (is_gone(c)) return -ENODEV;
  c->consumed = 0;
  return 0;
}

static int card_close(snd_pcm_ioplug_t *io) {
  struct test_card *c = io->private_data;
  pthread_mutex_lock(&cards_lock);
  c->state->open_count--;
  pthread_mutex_unlock(&cards_lock);
  close(c->timer_fd);
  free(c);
  return 0;
}

static const snd_pcm_ioplug_callback_t card_callback = {
    .start = card_start,
    .stop = card_stop,
    .pointer = card_pointer,
    .transfer = card_transfer,
    .close = card_close,
    .hw_params = card_hw_params,
    .prepare = card_prepare,
    .poll_revents = card_poll_revents,
};

static unsigned parse_list(const char *text, unsigned *list, int formats) {
  unsigned n = 0;
  char buf[256];
  snprintf(buf, sizeof buf, "%s", text);
  for (char *save = NULL, *tok = strtok_r(buf, " ,", &save); tok != NULL && n < MAX_LIST;
       tok = strtok_r(NULL, " ,", &save)) {
    if (formats) {
      const snd_pcm_format_t f = snd_pcm_format_value(tok);
      if (f != SND_PCM_FORMAT_UNKNOWN) list[n++] = (unsigned)f;
    } else {
      list[n++] = (unsigned)strtoul(tok, NULL, 10);
    }
  }
  return n;
}

static int parse_config(struct test_card *c, snd_config_t *conf) {
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t *n = snd_config_iterator_entry(i);
    const char *id, *text;
    double v;
    long l;
    if (snd_config_get_id(n, &id) < 0) continue;
    if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint")) continue;
    if (snd_config_get_string(n, &text) == 0) {
      if (!strcmp(id, "rates")) c->n_rates = parse_list(text, c->rates, 0);
      else if (!strcmp(id, "formats")) c->n_formats = parse_list(text, c->formats, 1);
      else if (!strcmp(id, "signal")) c->sensors = !strcmp(text, "sensors");
      else if (!strcmp(id, "report")) snprintf(c->report, sizeof c->report, "%s", text);
      else return -EINVAL;
      continue;
    }
    if (snd_config_get_real(n, &v) < 0) {
      if (snd_config_get_integer(n, &l) < 0) return -EINVAL;
      v = (double)l;
    }
    if (!strcmp(id, "channels")) c->channels = (unsigned)v;
    else if (!strcmp(id, "tone_a")) c->tone_a = v;
    else if (!strcmp(id, "tone_b")) c->tone_b = v;
    else if (!strcmp(id, "level")) c->level = v;
    else if (!strcmp(id, "delay_us")) c->delay_us = v;
    else if (!strcmp(id, "speed")) c->speed = v;
    else if (!strcmp(id, "exclusive")) continue;  /* read by the open */
    else if (!strcmp(id, "stall_at_ms")) c->stall_at = v;
    else if (!strcmp(id, "stall_ms")) c->stall_ms = v;
    else if (!strcmp(id, "xrun_at_ms")) c->xrun_at = v;
    else if (!strcmp(id, "stop_at_ms")) c->stop_at = v;
    else if (!strcmp(id, "gone_at_ms")) c->gone_at = v;
    else return -EINVAL;
  }
  return c->n_rates > 0 && c->n_formats > 0 && c->channels > 0 && c->speed > 0 ? 0 : -EINVAL;
}

static int exclusive(snd_config_t *conf) {
  snd_config_t *n;
  long l;
  if (snd_config_search(conf, "exclusive", &n) < 0 || snd_config_get_integer(n, &l) < 0) return 1;
  return l != 0;
}

/* The process's record of the card NAME, made at its first open; NULL if the card is gone or
 * busy (err says which). */
static struct card_state *take_card(const char *name, int only_one, int *err) {
  struct card_state *s = NULL;
  pthread_mutex_lock(&cards_lock);
  for (int i = 0; i < MAX_CARDS && s == NULL; ++i)
    if (!strcmp(cards[i].name, name)) s = &cards[i];
  for (int i = 0; i < MAX_CARDS && s == NULL; ++i)
    if (cards[i].name[0] == '\0') {
      s = &cards[i];
      snprintf(s->name, sizeof s->name, "%s", name);
      s->first_open = wall_now();
    }
  *err = s == NULL                                   ? -ENOMEM
         : __atomic_load_n(&s->gone, __ATOMIC_ACQUIRE) ? -ENODEV
         : only_one && s->open_count > 0               ? -EBUSY
                                                       : 0;
  if (*err == 0) s->open_count++;
  pthread_mutex_unlock(&cards_lock);
  return *err == 0 ? s : NULL;
}

SND_PCM_PLUGIN_DEFINE_FUNC(tessaran_test) {
  (void)root;
  if (stream != SND_PCM_STREAM_CAPTURE) return -EINVAL;  /* a capture card only */
  struct test_card *c = calloc(1, sizeof *c);
  if (c == NULL) return -ENOMEM;
  c->channels = 2;
  c->tone_a = 700;
  c->tone_b = 700;
  c->level = 0.5;
  c->speed = 1.0;
  c->stall_at = c->xrun_at = c->stop_at = c->gone_at = -1;
  int err = parse_config(c, conf);
  if (err < 0) {
    SNDERR("tessaran_test: bad configuration of %s", name);
    free(c);
    return err;
  }
  c->state = take_card(name, exclusive(conf), &err);
  if (c->state == NULL) {
    free(c);
    return err;
  }
  c->timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  c->io.version = SND_PCM_IOPLUG_VERSION;
  c->io.name = "Tessaran test card";
  c->io.callback = &card_callback;
  c->io.private_data = c;
  c->io.poll_fd = c->timer_fd;
  c->io.poll_events = POLLIN;
  c->io.mmap_rw = 0;
  c->io.flags = SND_PCM_IOPLUG_FLAG_MONOTONIC;
  if (c->timer_fd < 0 || (err = snd_pcm_ioplug_create(&c->io, name, stream, mode)) < 0) {
    if (c->timer_fd >= 0) close(c->timer_fd);
    pthread_mutex_lock(&cards_lock);
    c->state->open_count--;
    pthread_mutex_unlock(&cards_lock);
    free(c);
    return err < 0 ? err : -errno;
  }
  static const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED};
  const unsigned channels = c->channels;
  if ((err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_ACCESS, 2, access)) < 0 ||
      (err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_FORMAT, c->n_formats, c->formats)) < 0 ||
      (err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, &channels)) < 0 ||
      (err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_RATE, c->n_rates, c->rates)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 256, 4 << 20)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0) {
    snd_pcm_ioplug_delete(&c->io);  /* runs card_close */
    return err;
  }
  *pcmp = c->io.pcm;
  return 0;
}

SND_PCM_PLUGIN_SYMBOL(tessaran_test)
