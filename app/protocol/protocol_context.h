#pragma once
// What the protocol page and the file commands read and change of the program's state, as
// references into it. protocol_context(Shell&) takes them from the program's state owner;
// tests build one over plain state of their own.
#include <QString>
#include <filesystem>
#include <functional>

#include "lang/Usprache.h"
#include "dsp/display.h"
#include "files/correlation_file.h"
#include "files/folders.h"
#include "files/settings.h"

namespace tessaran {

class Shell;

struct ProtocolContext {
  CorrelationTargets targets;  // signal, band, statistics, pipe, GPS position, times
  std::filesystem::path& sound_file;  // the recording the play button plays
  CorrelationFiles& files;
  AppSettings& settings;
  const AppFolders& folders;
  const LanguageTable& lang;
  Display& display;
  std::function<void()> reset_all;  // the measurement reset, state and widgets
  std::function<std::string()> len_unit;
  // The play button's state after a file was opened (with or without its recording).
  std::function<void(bool)> set_play_enabled;
};

ProtocolContext protocol_context(Shell& shell);

inline QString lang_text(const LanguageTable& lang, int id) {
  return QString::fromStdString(lang.lang_str(id));
}

inline QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
inline std::filesystem::path fspath(const QString& p) { return std::filesystem::path(p.toStdString()); }

}  // namespace tessaran
