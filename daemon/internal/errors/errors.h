// Errors as values for the daemon's packages: an error is its text, passed up unchanged to the
// command line or the HTTP handler that reports it.
#pragma once

#include <boost/assert/source_location.hpp>
#include <boost/system/result.hpp>
#include <stdexcept>
#include <string>
#include <utility>

namespace errors {

class Error;
Error make(std::string text);

// Built only through make(), so that a Result<std::string> never mistakes a value for an error.
class Error {
 public:
  Error() = default;
  std::string text;

 private:
  struct Tag {};
  Error(Tag, std::string t) : text(std::move(t)) {}
  friend Error make(std::string text);
};

inline Error make(std::string text) {
  return Error(Error::Tag{}, std::move(text));
}

// The result of an operation that fails with an Error. Test with `if (r)` / `r.has_error()`;
// `r.error().text` is the message.
template <class T>
using Result = boost::system::result<T, Error>;

// Only reached when value() is called on a failed Result, which is a programming error.
[[noreturn]] inline void throw_exception_from_error(const Error& e, const boost::source_location&) {
  throw std::runtime_error(e.text);
}

}  // namespace errors
