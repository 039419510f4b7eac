# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread model,
# which std::thread and Qt need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DLN7W_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DLN7W_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DLN7W_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DLN7W_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${DLN7W_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${DLN7W_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# One self-contained .exe: no libgcc_s_seh-1.dll, libstdc++-6.dll or
# libwinpthread-1.dll next to it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Libraries, headers and CMake packages come from the target side only: the
# mingw sysroot and the cross-built Qt (given as DLN7W_QT_PREFIX or as an entry
# of CMAKE_PREFIX_PATH). Programs (moc, uic, rcc, windres) come from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${DLN7W_MINGW_TRIPLET})
if(DLN7W_QT_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${DLN7W_QT_PREFIX}")
endif()
foreach(_dln7w_p IN LISTS CMAKE_PREFIX_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH "${_dln7w_p}")
endforeach()
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# try_compile projects re-read this file; hand them the Qt prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DLN7W_QT_PREFIX)
