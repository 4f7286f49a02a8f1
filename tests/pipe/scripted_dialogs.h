#pragma once
// Dialogs answered from a script, recording what was asked and shown.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "pipe/sections.h"

namespace tessaran::testing {

class ScriptedDialogs : public PipeDialogs {
 public:
  // input_box answers; nothing = cancelled (the box returns its default text).
  std::deque<std::optional<std::string>> box_answers;
  // get_input answers; nothing = cancelled.
  std::deque<std::optional<std::string>> input_answers;
  std::deque<YesNoAnswer> yes_no_answers;

  std::vector<std::string> messages;
  std::vector<YesNoQuestion> questions;
  std::vector<std::string> input_labels;

  std::string input_box(const std::string& caption, const std::string&,
                        const std::string& default_text) override {
    input_labels.push_back(caption);
    auto a = pop(box_answers);
    return a ? *a : default_text;
  }
  std::optional<std::string> get_input(const std::string& label, const std::string&,
                                       const std::string&) override {
    input_labels.push_back(label);
    return pop(input_answers);
  }
  YesNoAnswer ask_yes_no(const YesNoQuestion& q) override {
    questions.push_back(q);
    if (yes_no_answers.empty()) return YesNoAnswer{};
    YesNoAnswer a = yes_no_answers.front();
    yes_no_answers.pop_front();
    return a;
  }
  void show_message(const std::string& text) override { messages.push_back(text); }

 private:
  static std::optional<std::string> pop(std::deque<std::optional<std::string>>& q) {
    if (q.empty()) return std::nullopt;
    auto a = q.front();
    q.pop_front();
    return a;
  }
};

}  // namespace tessaran::testing
