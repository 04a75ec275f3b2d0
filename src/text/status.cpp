/*
 * Joins a name and strerror()'s text into a failure's message.
 */
#include "text/status.h"

#include <cstring>

namespace tweenoid {

Status Status::from_errno(const std::string& name, int error_number) {
  return error(name + ": " + std::strerror(error_number));
}

}  // namespace tweenoid
