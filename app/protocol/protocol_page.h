#pragma once
// The protocol page: the site sketch with its tool list, the protocol ribbon row RP_protocoll
// (picture, GPS, undo, start picture, new sketch, colours, pen width, text, font size, "text in
// symbol", comment template), the comment memo, and the window side of saving and opening a
// correlation (the recording question, the file dialogs, companions, caption, play button).
#include <QColor>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/protocol/protocol_context.h"
#include "sketch/sketch.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QLabel;

namespace tessaran {

class Shell;
class SketchBox;

// The questions the page asks, replaceable so that tests answer them.
struct ProtocolDialogs {
  // Open and save dialogs: the chosen file, empty when cancelled. filter as Qt writes it.
  std::function<QString(QWidget*, const QString& folder, const QString& filter)> open_file;
  std::function<QString(QWidget*, const QString& folder, const QString& filter,
                        const QString& suffix)> save_file;
  std::function<std::optional<QColor>(QWidget*, const QColor& initial)> colour;
  // Message box with an OK button; error shows it as an error.
  std::function<void(QWidget*, const QString&)> message;
  std::function<void(QWidget*, const QString&)> error;
  // Yes/no question; true for yes.
  std::function<bool(QWidget*, const QString&)> confirm;
};
ProtocolDialogs standard_protocol_dialogs();

inline constexpr int kTimer2Ms = 2000;  // the drawing surface rests after a file was opened
inline constexpr const char* kCaption = "TessaranPC, 3.33";

class ProtocolPage : public QWidget {
  Q_OBJECT
 public:
  // Over the program's state owner (available once the program has one).
  ProtocolPage(Shell& shell, QWidget* parent);
  ProtocolPage(Shell& shell, ProtocolContext context, QWidget* parent,
               ProtocolDialogs dialogs = standard_protocol_dialogs());
  ~ProtocolPage() override;

  // The ribbon row; the main window may move it into its ribbon.
  QWidget* ribbon() const { return RP_protocoll_; }
  Sketch& sketch() { return *sketch_; }
  QPlainTextEdit* memo() const { return Memo1_; }
  // The map viewer started by the GPS command (default: "kartiva" in the program folder).
  void set_viewer(std::filesystem::path viewer) { viewer_ = std::move(viewer); }
  // Timer2's interval, shorter in tests.
  void set_timer2_interval(int ms);
  // Other answers to the page's questions (tests of the whole window).
  void set_dialogs(ProtocolDialogs dialogs) { dialogs_ = std::move(dialogs); }

  // Start of the program: a blank sheet of the work area's size less the margins, the
  // template in the memo.
  void format_TS_sketch(QSize work_area);
  void load_template();
  // Any change of the ribbon page: the next snapshot becomes the start picture.
  void page_changed();
  void apply_language();

  // Tool list entries (0 "open", 1 … 11 the tools of codes 1 … 6 and 8 … 11).
  void bsSkinCategoryButtons1Click(int entry);
  void ActiveOptions();
  void bsSkinButtonLabel20Click();  // pen colour
  void bsSkinButtonLabel21Click();  // fill colour
  void bsSkinButtonLabel22Click();  // new sketch
  void bsSkinButtonLabel23Click();  // back to the start picture
  void bsSkinButtonLabel24Click();  // undo
  void bsSkinButtonLabel25Click();  // GPS and map viewer
  void bsSkinButtonLabel26Click();  // load picture
  void bsSkinButton6Click();        // save the comment as template
  void open_sketch(const std::filesystem::path& file);

  // Saving and opening a correlation.
  // True when the correlation file was written (false: cancelled or failed).
  bool save_correlation();
  // ld_corr: the surface rests, the file is opened, the caption names it.
  void ld_corr();
  // False when the file could not be read (the message has been shown; nothing changed).
  bool open_correlation_file(const std::filesystem::path& chosen);

 private:
  void build_ribbon();
  void build_body();
  void connect_controls();
  void rest_surface();
  void update_undo_button();
  void refused(int lang_id);
  QString read_error_text(const CorReadResult& read) const;
  void take_open_result(const OpenResult& result);

  Shell& shell_;
  ProtocolContext ctx_;
  ProtocolDialogs dialogs_;
  std::unique_ptr<Sketch> sketch_;
  std::filesystem::path viewer_;
  QSize sketch_size_{800, 600};

  QWidget* RP_protocoll_ = nullptr;
  QPushButton* bsSkinButtonLabel20 = nullptr;
  QPushButton* bsSkinButtonLabel21 = nullptr;
  QPushButton* bsSkinButtonLabel22 = nullptr;
  QPushButton* bsSkinButtonLabel23 = nullptr;
  QPushButton* bsSkinButtonLabel24 = nullptr;
  QPushButton* bsSkinButtonLabel25 = nullptr;
  QPushButton* bsSkinButtonLabel26 = nullptr;
  QPushButton* bsSkinButton6 = nullptr;
  QWidget* Panel5 = nullptr;
  QWidget* Panel6 = nullptr;
  QLabel* bsSkinStdLabel4 = nullptr;
  QLabel* bsSkinStdLabel5 = nullptr;
  QLabel* bsSkinStdLabel6 = nullptr;
  QSpinBox* SE_pen_width = nullptr;
  QSpinBox* SE_font_size = nullptr;
  QLineEdit* bsSkinEdit1 = nullptr;
  QCheckBox* CheckBox5 = nullptr;
  QListWidget* bsSkinCategoryButtons1 = nullptr;
  SketchBox* ScrollBox1 = nullptr;
  QPlainTextEdit* Memo1_ = nullptr;
  QTimer* Timer2 = nullptr;
};

}  // namespace tessaran
