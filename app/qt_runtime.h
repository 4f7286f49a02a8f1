#pragma once
// The engine's two links to the event loop: Timer1 as a QTimer, and the audio components'
// requests from their service threads as queued calls into the GUI thread.
#include <QObject>
#include <QTimer>
#include <functional>

#include "audio/post_to_main.h"
#include "engine/measurement.h"

namespace tessaran {

class QtCycleTimer final : public QObject, public CycleTimer {
  Q_OBJECT
 public:
  explicit QtCycleTimer(std::chrono::milliseconds interval, QObject* parent = nullptr);
  // What a tick runs (the engine's Timer1Timer); set once the engine exists.
  void set_tick(std::function<void()> tick) { tick_ = std::move(tick); }
  void set_enabled(bool enabled) override;
  bool enabled() const override { return timer_.isActive(); }
  QTimer& timer() { return timer_; }
  // Runs a tick now, as if the interval had passed (tests with a stepped clock).
  void fire();

 private:
  QTimer timer_;
  std::function<void()> tick_;
};

class QtMainThread final : public QObject, public MainThread {
  Q_OBJECT
 public:
  explicit QtMainThread(QObject* parent = nullptr) : QObject(parent) {}
  void post_to_main(std::function<void()> fn) override;
  bool process_messages(std::chrono::milliseconds max_wait) override;
};

}  // namespace tessaran
