# Cross-compiling for 64-bit Windows with mingw-w64 (the posix threading
# flavour, whose C++ runtime is complete).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FENWIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FENWIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FENWIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FENWIX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FENWIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without -static every binary needs libwinpthread-1.dll and the C++ runtime
# DLLs beside it, and fails to load inside a foreign process.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
