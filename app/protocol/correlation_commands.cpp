// Saving and opening a correlation from the window: the recording question, the file dialogs,
// the companions and what the window shows of an opened file.
#include <QBuffer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

#include "app/protocol/protocol_page.h"
#include "shell/shell.h"
#include "pipe/sections.h"
#include "sketch/sketch_widgets.h"

namespace tessaran {

namespace {

const QString kCorFilter = "(*.cor)";

// Encodes the picture as BMP in memory. A null image gives an empty string.
std::string bitmap_bytes(const QImage& image) {
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes.toStdString();
}

// An empty memo gives no lines at all; split alone would return one empty line for it.
std::vector<std::string> memo_lines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  const QString text = memo->toPlainText();
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
  return lines;
}

// Looks the widget up by object name. A null window or an unknown name is passed over silently, so
// renaming a widget makes the call do nothing.
void set_enabled_by_name(QWidget* window, const char* name, bool enabled) {
  if (!window) return;
  if (auto* w = window->findChild<QWidget*>(name)) w->setEnabled(enabled);
}

void set_label_by_name(QWidget* window, const char* name, const QString& text) {
  if (!window) return;
  if (auto* l = window->findChild<QLabel*>(name)) l->setText(text);
}

}  // namespace

// Returns false when the user cancels, declines to overwrite or the save as a whole fails. It
// returns true when the save succeeded even if single files of the set did not; those are reported
// one by one.
bool ProtocolPage::save_correlation() {
  // A recording still being written has both header sizes 0 until the recorder closes it: the
  // measurement ends before anything is copied.
  shell_.stop_measurement();
  // Taken before the first dialog opens, so the request carries the sketch as it was when the
  // command was given.
  const std::string sketch_bmp = bitmap_bytes(sketch_->composed());
  YesNoQuestion question;
  question.label = ctx_.lang.lang_str(48);
  question.button1 = ctx_.lang.lang_str(49);
  question.button2 = ctx_.lang.lang_str(50);
  // Any answer other than yes, including closing the question, saves without the recording.
  const bool store_recording = shell_.pipe_dialogs().ask_yes_no(question).modal_result == kModalYes;
  const QString chosen = dialogs_.save_file(this, QString::fromStdString(ctx_.settings.data_dir),
                                            kCorFilter, "cor");
  if (chosen.isEmpty()) return false;
  // The dialog asked at most about the name as typed; "Hauptstr. 5" writes "Hauptstr. 5.cor"
  // and its companions.
  const std::vector<std::filesystem::path> existing = existing_set_files(fspath(chosen));
  if (!existing.empty()) {
    QStringList names;
    for (const auto& p : existing) names << QString::fromStdString(p.filename().string());
    // Without a confirm function the files are overwritten without a question.
    if (dialogs_.confirm && !dialogs_.confirm(this, lang_text(ctx_.lang, 643) + "\n" + names.join('\n'))) return false;
  }

  SaveRequest request;
  request.chosen = fspath(chosen);
  request.store_recording = store_recording;
  request.sound_file = ctx_.sound_file;
  request.comment_lines = memo_lines(Memo1_);
  request.sketch_bmp = sketch_bmp;
  request.docs_dir = ctx_.folders.docs_dir;
  const SaveResult result = tessaran::save_correlation(request, ctx_.targets, ctx_.files);
  if (!result.ok) {
    // A failed save need not name a file; the message then shows the path of the .cor file.
    const auto& file = result.failed.empty() ? result.names.cor : result.failed.front();
    dialogs_.error(this, lang_text(ctx_.lang, 490) + "\n" + qpath(file));
    return false;
  }
  for (const auto& failed : result.failed)
    dialogs_.error(this, lang_text(ctx_.lang, 490) + "\n" + qpath(failed));
  return true;
}

// Asks for a .cor file and opens it. The sketch surface is disabled during the dialog and comes
// back only when Timer2 fires, whether the file was opened, refused or the dialog cancelled.
void ProtocolPage::ld_corr() {
  ScrollBox1->surface()->setEnabled(false);
  const QString chosen = dialogs_.open_file(this, QString::fromStdString(ctx_.settings.data_dir),
                                            kCorFilter);
  // The caption changes only after a successful open, so it keeps naming the result still on
  // display.
  if (!chosen.isEmpty() && open_correlation_file(fspath(chosen)))
    shell_.set_caption(QString(kCaption) + ": " + QString::fromStdString(ctx_.files.opened_name));
  Timer2->start();
}

QString ProtocolPage::read_error_text(const CorReadResult& read) const {
  switch (read.error) {
    case CorReadError::none: return {};
    case CorReadError::unreadable: return lang_text(ctx_.lang, 593);
    case CorReadError::no_data_block: return lang_text(ctx_.lang, 594);
    case CorReadError::no_spec_block: return lang_text(ctx_.lang, 595);
    case CorReadError::short_block: return lang_text(ctx_.lang, 596);
    // The only message with a placeholder: the number of the offending line is put into it.
    case CorReadError::bad_value: return lang_text(ctx_.lang, 597).arg(read.line);
  }
  return {};
}

bool ProtocolPage::open_correlation_file(const std::filesystem::path& chosen) {
  // Stopped before the file is read, so a running measurement ends even if the file turns out to
  // be unreadable.
  shell_.stop_measurement();
  OpenRequest request;
  request.chosen = chosen;
  request.docs_dir = ctx_.folders.docs_dir;
  request.script_prefix = ctx_.settings.script_prefix;
  request.m_unit = ctx_.settings.m_unit;
  // Without a len_unit function, lengths are given in metres.
  request.len_unit = ctx_.len_unit ? ctx_.len_unit() : "m";
  request.reset_all = ctx_.reset_all;
  const OpenResult result = tessaran::open_correlation(request, ctx_.targets, ctx_.files, ctx_.display);
  if (!result.read.data) {
    // Read and checked before anything was reset: the current result stays as it was.
    dialogs_.error(this, lang_text(ctx_.lang, 491) + "\n" + qpath(chosen) + "\n" +
                             read_error_text(result.read));
    return false;
  }
  take_open_result(result);
  return true;
}

// Brings the page and the main window in line with a file that was read successfully: play button,
// duration, length, memo and sketch. open_correlation_file calls it only after the read check.
void ProtocolPage::take_open_result(const OpenResult& result) {
  QWidget* window = shell_.window();
  ctx_.sound_file = result.sound_file;
  ctx_.display.show_duration(result.L_duration);
  // An empty text leaves the label as it is.
  if (!result.total_length_text.empty())
    set_label_by_name(window, "bsSkinStdLabel3", QString::fromStdString(result.total_length_text));
  if (ctx_.set_play_enabled) ctx_.set_play_enabled(result.play_enabled);
  set_enabled_by_name(window, "bsSkinButtonLabel7", result.play_enabled);
  QStringList lines;
  for (const std::string& line : result.comment_lines) lines << QString::fromStdString(line);
  Memo1_->setPlainText(lines.join('\n'));
  // A set without a sketch gets a blank one, never the previous job's.
  if (result.sketch_file) {
    open_sketch(*result.sketch_file);
  } else {
    // Uses the size last set by format_TS_sketch.
    sketch_->clear_sketch(sketch_size_);
    ScrollBox1->fit_to_sketch();
  }
  // Has to follow the sketch change, since the button reflects the sketch's current undo state.
  update_undo_button();
  shell_.refresh_pipe_strip();
  shell_.redraw_measurement();
}

}  // namespace tessaran
