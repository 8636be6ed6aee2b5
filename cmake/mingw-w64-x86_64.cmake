# Cross-compiles for 64-bit Windows with Debian's mingw-w64. The posix-thread
# variant of the compiler is the one whose libstdc++ has std::thread and
# std::jthread. LKS_MINGW_PREFIX is the prefix the dependencies were built into
# (scripts/build-windows passes it); it is searched before the compiler's own root.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LKS_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LKS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LKS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LKS_MINGW_TRIPLE}-windres)

if(NOT LKS_MINGW_PREFIX AND DEFINED ENV{LKS_MINGW_PREFIX})
  set(LKS_MINGW_PREFIX "$ENV{LKS_MINGW_PREFIX}")
endif()
# try_compile projects read this file again; hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LKS_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${LKS_MINGW_PREFIX} /usr/${LKS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see only the cross-built .pc files, never the host's.
if(LKS_MINGW_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${LKS_MINGW_PREFIX}/lib/pkgconfig:${LKS_MINGW_PREFIX}/share/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Tests built for Windows run under Wine on the build machine.
find_program(LKS_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(LKS_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LKS_WINE64})
endif()
