#pragma once
// Drives modal windows from a test: the action runs on the first modal window
// that opens after the watch was set up (one already open does not count).

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

class TModalWatch {
 public:
  explicit TModalWatch(std::function<void(QWidget *)> action)
      : Action(std::move(action)), Before(QApplication::activeModalWidget()) {
    Timer.setInterval(PollMilliseconds);
    QObject::connect(&Timer, &QTimer::timeout, [this] { Poll(); });
    Timer.start();
  }

  bool Seen() const { return Handled; }

 private:
  static constexpr int PollMilliseconds = 5;

  void Poll() {
    QWidget *modal = QApplication::activeModalWidget();
    if (Handled || modal == nullptr || modal == Before) return;
    Handled = true;
    Timer.stop();
    Action(modal);
    // Never leave a window open behind a failed expectation.
    if (modal->isVisible()) modal->close();
  }

  std::function<void(QWidget *)> Action;
  QWidget *Before;
  QTimer Timer;
  bool Handled = false;
};
