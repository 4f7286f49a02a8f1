#pragma once
// A plain pipe strip for PN_Pipes until the pipe drawing of the pipe page takes its place: the
// pipe between the sensors on the correlation picture's index scale, section borders, and the
// leak marker at the cursor.
#include <QWidget>
#include <functional>

#include "pipe/leak_position.h"

namespace tessaran {

struct PipeStripData {
  bool pipe_valid = false;
  int pipe_start = 0;
  int pipe_span = 0;
  std::vector<int> borders;  // indices of the section borders
  int cursor_index = 0;
  bool show_marker = false;
  IndexWindow window;
  int block_len = 16384;
};

class PipeStrip : public QWidget {
  Q_OBJECT
 public:
  explicit PipeStrip(QWidget* parent = nullptr);
  void set_data(PipeStripData data);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PipeStripData d_;
};

}  // namespace tessaran
