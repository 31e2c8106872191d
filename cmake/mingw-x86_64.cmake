# The same sources as the deliverable, built for x86_64 only where the machine's kernel runs
# no 32-bit programs: wine64 runs these in the 64-bit prefix without WoW64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VX_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
