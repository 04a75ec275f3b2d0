# What the toolchain files share: Debian's cross compiler for
# TWEENOID_CROSS_TRIPLE, libraries and headers from its own system root and
# never the build machine's, and a static program (threads included), so
# that qemu user-mode runs it without that processor's libraries.
set(CMAKE_CXX_COMPILER ${TWEENOID_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TWEENOID_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -pthread")
