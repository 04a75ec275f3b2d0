// The page's script, compiled in from the file the build bundles
// (TWEENOID_PAGE_SCRIPT), so that the program needs no file beside it and
// an install carries it along.
#include "view/html_page.h"

#ifdef TWEENOID_PAGE_SCRIPT
// The bytes go into read-only data as they are; the assembler reads the
// file, so the compiler never sees half a megabyte of literals.
asm(".section .rodata\n"
    ".global tweenoid_page_script_begin\n"
    "tweenoid_page_script_begin:\n"
    ".incbin \"" TWEENOID_PAGE_SCRIPT
    "\"\n"
    ".global tweenoid_page_script_end\n"
    "tweenoid_page_script_end:\n"
    ".previous\n");
extern "C" const char tweenoid_page_script_begin[];
extern "C" const char tweenoid_page_script_end[];
#endif

namespace tweenoid {

std::string_view page_script() {
#ifdef TWEENOID_PAGE_SCRIPT
  return std::string_view(
      tweenoid_page_script_begin,
      static_cast<size_t>(tweenoid_page_script_end - tweenoid_page_script_begin));
#else
  return {};
#endif
}

}  // namespace tweenoid
