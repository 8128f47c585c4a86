# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for 64-bit Windows with Debian's mingw-w64 (the POSIX
# thread model, which std::thread and std::mutex need). The programs run
# here under wine64. NIMBREL_WINDOWS_PREFIX names the folder where the
# libraries built for Windows (GoogleTest) are installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(nimbrel_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${nimbrel_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${nimbrel_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${nimbrel_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${nimbrel_triplet} $ENV{NIMBREL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ run-times linked in, so a program runs with no DLL beside
# it but the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
