#include "app/qt_runtime.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

namespace tessaran {

QtCycleTimer::QtCycleTimer(std::chrono::milliseconds interval, QObject* parent) : QObject(parent) {
  timer_.setObjectName("Timer1");
  timer_.setInterval(interval);
  connect(&timer_, &QTimer::timeout, this, [this] { fire(); });
}

void QtCycleTimer::set_enabled(bool enabled) {
  // QTimer::start restarts a running timer: enabling always begins a full interval.
  if (enabled) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

void QtCycleTimer::fire() {
  if (tick_) tick_();
}

void QtMainThread::post_to_main(std::function<void()> fn) {
  // Queued into this object's (the GUI) thread; requests keep their order.
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

bool QtMainThread::process_messages(std::chrono::milliseconds max_wait) {
  // The audio components call this while they wait for a device state that a queued request
  // brings; a short sleep keeps that wait from spinning.
  QThread::msleep(static_cast<unsigned long>(std::min<long long>(max_wait.count(), 5)));
  QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(max_wait.count()));
  return true;
}

}  // namespace tessaran
