#pragma once
// The line of the code that calls a function, taken as a defaulted argument
// (`SourceLine caller = SourceLine::current()`), or where it stands (`SourceLine::current()`).
// Works with every compiler the project builds with, also where the standard library's
// source_location is missing.

namespace tavrin {

struct SourceLine {
  // A line number known otherwise, such as one that a caller passed on.
  constexpr SourceLine(int number) : line(number) {}
  static constexpr SourceLine current(int line = __builtin_LINE()) { return SourceLine{line}; }
  int line;
};

}  // namespace tavrin
