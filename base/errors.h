#pragma once
// Typed errors of the core. They are thrown where the program "raises" and caught at the GUI or
// command-line boundary, where they are shown with the system's own messages.
#include <stdexcept>
#include <string>

namespace tessaran {

// Arithmetic errors of the numeric code (for example an FFT length with a too-large prime factor).
class EMathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that should hold a number does not (the conversion error of number input and files).
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tessaran
