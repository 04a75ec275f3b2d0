// The result of a function that can fail, as leveldb's Status is: ok, or
// the message of what went wrong, whole and ready for the program to print
// where it prints its messages: "NAME: what" for a file, "NAME:LINE: what"
// for its content, or what is wrong with a command line. Functions that
// fail say why in their result and never through errno, which any later
// call may change.
#ifndef TWEENOID_TEXT_STATUS_H_
#define TWEENOID_TEXT_STATUS_H_

#include <string>
#include <utility>

namespace tweenoid {

class [[nodiscard]] Status {
 public:
  Status() = default;

  // A failure saying `message`.
  static Status error(std::string message) { return Status(std::move(message)); }

  // A failure of a system call on `name`: "NAME: the system's reason" for
  // the errno value `error_number` ("out.png: No such file or directory").
  static Status from_errno(const std::string& name, int error_number);

  bool ok() const { return !failed_; }

  // What went wrong; empty when ok.
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}

  bool failed_ = false;
  std::string message_;
};

}  // namespace tweenoid

#endif  // TWEENOID_TEXT_STATUS_H_
