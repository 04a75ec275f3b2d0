# The tool for 64-bit Arm Linux, built with Debian's g++-aarch64-linux-gnu
# and linked statically so that qemu-aarch64 runs it as it is. Its long
# double is IEEE quad, so the morph runs on the integer extended arithmetic.
#   cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake \
#         -DTWEENOID_TESTS=OFF -DTWEENOID_TOOLS=OFF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TWEENOID_CROSS_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-static.cmake)
