# The tool for IBM Z Linux, built with Debian's g++-s390x-linux-gnu and
# linked statically so that qemu-s390x runs it as it is. The processor is
# big-endian, so the reader's and writer's word-at-a-time paths are left out
# and the morph runs on the integer extended arithmetic.
#   cmake -S . -B build/s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-s390x.cmake \
#         -DTWEENOID_TESTS=OFF -DTWEENOID_TOOLS=OFF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TWEENOID_CROSS_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-static.cmake)
