# Big-endian 32-bit SPARC build: Debian's sparc64 cross compiler in its 32-bit
# mode, linked statically and run under qemu-user. It proves that nothing in the
# board or the application depends on the host's byte order or pointer width.
#
# -m32 goes into the compile flags (and so into every link line CMake writes) and
# into the linker flags, because the target-code binding step reuses
# CMAKE_CXX_FLAGS for its partial link and for -print-file-name.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR sparc)

set(CMAKE_C_COMPILER sparc64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER sparc64-linux-gnu-g++)

set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -static")

set(CMAKE_FIND_ROOT_PATH /usr/sparc64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static executables need no target root: qemu runs them as they are. The
# emulator is an absolute path because the test runner starts it without a
# search of PATH.
find_program(DUOLINK_QEMU_SPARC qemu-sparc32plus REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DUOLINK_QEMU_SPARC})
