// For tests only: text readers over bytes in memory, so that tests feed
// text directly (split across refills where they like); the programs read
// files.
#ifndef TWEENOID_PLATFORM_TEXT_STREAM_TEST_HELPER_H_
#define TWEENOID_PLATFORM_TEXT_STREAM_TEST_HELPER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text_stream.h"

namespace tweenoid {

// A reader over `bytes`, which must outlive it, delivered `chunk` bytes per
// underlying read (a small chunk splits numbers across refills). `name`
// stands for the file name in messages; its status is a regular file's of
// the bytes' size.
std::unique_ptr<TextReader> reader_from_memory(std::string_view bytes, std::string name = "memory",
                                               size_t chunk = kStreamBlock);

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_TEXT_STREAM_TEST_HELPER_H_
