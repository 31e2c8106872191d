# The deliverable. Its tests run in a 64-bit prefix, which runs the 32-bit programs through
# WoW64, as a 64-bit Windows host does.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VX_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
