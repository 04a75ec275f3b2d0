# Fails the build when the bundled script at SCRIPT holds text that would
# end or break the <script> element it is embedded in.
file(READ "${SCRIPT}" text)
string(TOLOWER "${text}" lower)
foreach(bad "</script" "<!--")
  string(FIND "${lower}" "${bad}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${SCRIPT}: holds \"${bad}\" at byte ${at}, which would break the page")
  endif()
endforeach()
