# Cross build for the 32-bit ARM board (arm-linux-gnueabihf) with Debian's cross
# compiler and the multiarch armhf libraries; the test programs run under
# qemu-user. Use with -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake (see
# scripts/build.sh armhf).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(UI_ARMHF_TRIPLE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER ${UI_ARMHF_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${UI_ARMHF_TRIPLE}-g++)

# 64-bit file offsets and inode numbers: without them readdir and stat fail
# with EOVERFLOW on file systems that hand out 64-bit values (directory
# offsets of a 64-bit host under the emulator, large files on a USB stick).
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")

# The emulator takes the loader and the libraries from the multiarch armhf
# runtime in the real root (libc6:armhf and the armhf library packages, one
# glibc build). The cross toolchain's own copy under /usr/arm-linux-gnueabihf
# is a different glibc build, and mixing the two crashes threaded programs.
# Death tests fork without re-running the test program ("fast" style): the
# re-run would exec an ARM program directly, which the kernel here cannot run.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L / -E GTEST_DEATH_TEST_STYLE=fast)

# Libraries, headers and CMake packages of the target only; programs of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${UI_ARMHF_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_LIBRARY_ARCHITECTURE ${UI_ARMHF_TRIPLE})

# pkg-config reads only the armhf .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${UI_ARMHF_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
